#pragma once
// Lists of byte strings in one column: each item as its decimal length, a colon and its bytes, so
// that any byte (a CR LF in a note, a colon in a header value) comes back as it went in.
#include <string>
#include <string_view>
#include <vector>

namespace quillmox::history {

std::string PackList(const std::vector<std::string>& items);
// What PackList made; a damaged text gives the items before the damage.
std::vector<std::string> UnpackList(std::string_view packed);

}  // namespace quillmox::history
