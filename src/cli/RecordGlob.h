#pragma once
// The pattern of run --match: * any characters, ? one character, [abc] [a-z] [!a] one of a set,
// \ takes the next character as it is; ASCII letters match in either case, as record names do.
#include <string_view>

namespace quillmox::cli {

// Both texts UTF-8; compared by characters, so ? takes a whole Chinese character.
bool GlobMatches(std::string_view pattern, std::string_view name);

}  // namespace quillmox::cli
