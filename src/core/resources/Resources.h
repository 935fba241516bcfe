#pragma once
#include <string_view>
#include <vector>

namespace quillmox::resources {

struct EmbeddedResource {
  std::string_view name;
  std::string_view bytes;
};

// Every resource compiled into the program, in a fixed order.
const std::vector<EmbeddedResource>& EmbeddedResources();

// The bytes of the named resource; names are matched without regard to ASCII letter case.
// Throws std::out_of_range for a name that is not compiled in.
std::string_view Resource(std::string_view name);

}  // namespace quillmox::resources
