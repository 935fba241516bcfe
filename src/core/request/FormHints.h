#pragma once
// Hints of the request form that state the session's own values, made from the constants the
// session sends so that the two cannot differ.
#include <string>

namespace quillmox::request {

// The User-Agent field's hint (ANSI text, lines ending CR LF): leaving it empty sends the
// session's default User-Agent, which it names.
std::string UserAgentHint();

}  // namespace quillmox::request
