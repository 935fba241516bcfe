#pragma once
// Line ends of the program's texts: CR LF, as a typed multi-line text has them.
#include <string>
#include <string_view>

namespace quillmox::text {

// The text with every line end (CR LF, a lone LF, a lone CR) written as CR LF. Neither CR nor LF
// is ever a byte of a double-byte character, so GBK text is safe.
std::string WithCrLfLineEnds(std::string_view text);

}  // namespace quillmox::text
