/*
 * Checks that AESHexDecode either throws invalid_argument or rounds an odd digit count up, so 3
 * digits give 2 bytes.
 */
#include <cctype>
#include <stdexcept>
#include <string>

#include "FuzzSupport.h"
#include "core/crypto/AES.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  try {
    const std::string bytes = quillmox::crypto::AESHexDecode(input);
    FUZZ_CHECK(bytes.size() == (input.size() + 1) / 2);
    // Encoding gives two digits per byte, so an odd input could not come back unchanged.
    if (input.size() % 2 == 0) {
      std::string upper = input;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      FUZZ_CHECK(quillmox::crypto::AESHexEncode(bytes) == upper);
    }
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
