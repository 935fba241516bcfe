#pragma once
// Bytes that repeat for a seed: test data whose failures can be run again.
#include <cstddef>
#include <random>
#include <string>

namespace quillmox::testing {

inline std::string RandomBytes(std::size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(generator());
  return bytes;
}

}  // namespace quillmox::testing
