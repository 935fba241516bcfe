#include "core/history/PackedList.h"

#include <charconv>
#include <cstddef>

namespace quillmox::history {

std::string PackList(const std::vector<std::string>& items) {
  std::string packed;
  for (const std::string& item : items) {
    packed += std::to_string(item.size());
    packed += ':';
    packed += item;
  }
  return packed;
}

std::vector<std::string> UnpackList(std::string_view packed) {
  std::vector<std::string> items;
  while (!packed.empty()) {
    const std::size_t colon = packed.find(':');
    if (colon == std::string_view::npos) break;
    std::size_t size = 0;
    const auto [end, error] = std::from_chars(packed.data(), packed.data() + colon, size);
    if (error != std::errc() || end != packed.data() + colon || size > packed.size() - colon - 1) break;
    items.emplace_back(packed.substr(colon + 1, size));
    packed.remove_prefix(colon + 1 + size);
  }
  return items;
}

}  // namespace quillmox::history
