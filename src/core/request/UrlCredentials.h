#pragma once
// User information typed in a URL (http://user:password@host/): sent as Basic credentials, as curl
// sends it, and kept out of every log.
#include <string>
#include <string_view>

#include "core/request/Url.h"

namespace quillmox::request {

// The value of an Authorization header for the URL's user information, each part percent-decoded
// ("pa%20ss" is "pa ss"; a "+" stays a "+"), as curl sends it; empty when the URL has none.
std::string BasicCredentialsOf(const TUrl& url);

// Whether a redirect from `from` to `to` may carry from's credentials: same scheme, host and port,
// as curl decides.
bool SameOrigin(const TUrl& from, const TUrl& to);

// The URL text with the password of its user information hidden, as the log shows it; any other
// text unchanged.
std::string WithoutPassword(std::string_view url);

}  // namespace quillmox::request
