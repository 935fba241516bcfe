/*
 * Finds embedded bytes by scanning the list in its fixed order, so the first entry wins if two
 * names match.
 */
#include "core/resources/Resources.h"

#include <stdexcept>
#include <string>

#include "core/text/AsciiCase.h"

namespace quillmox::resources {

std::string_view Resource(std::string_view name) {
  for (const auto& resource : EmbeddedResources()) {
    if (text::EqualsNoCase(resource.name, name)) return resource.bytes;
  }
  throw std::out_of_range("Resource " + std::string(name) + " not found");
}

}  // namespace quillmox::resources
