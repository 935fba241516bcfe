#pragma once
// Shared by the fuzz targets: a property that must hold, checked in every build type, and the
// input cut into parts.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#define FUZZ_CHECK(condition)                                                                \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      std::fprintf(stderr, "property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      std::abort();                                                                          \
    }                                                                                        \
  } while (0)

namespace quillmox::fuzz {

// The input cut at every 0xFF byte into at least `count` parts (missing ones empty), so that one
// input gives a target several texts.
inline std::vector<std::string> Parts(const unsigned char* data, std::size_t size, std::size_t count) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF) {
      parts.emplace_back();
    } else {
      parts.back() += static_cast<char>(data[i]);
    }
  }
  if (parts.size() < count) parts.resize(count);
  return parts;
}

// A directory of the process's own for targets that need files, in memory (/dev/shm) where there
// is one, so that a million runs cost no disk; removed when the process ends.
inline const std::filesystem::path& ScratchDirectory() {
  static const std::filesystem::path directory = [] {
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = (base / "quillmox-fuzz.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScratchDirectory(), ignored);
    });
    return std::filesystem::path(pattern);
  }();
  return directory;
}

}  // namespace quillmox::fuzz
