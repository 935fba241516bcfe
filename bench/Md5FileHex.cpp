// Prints MD5FileHex of each file named, for timing against md5sum (bench/compare.sh).
#include <cstdio>
#include <exception>

#include "core/crypto/MD5Hash.h"

int main(int argc, char** argv) {
  try {
    for (int i = 1; i < argc; ++i) std::printf("%s  %s\n", quillmox::crypto::MD5FileHex(argv[i]).c_str(), argv[i]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
