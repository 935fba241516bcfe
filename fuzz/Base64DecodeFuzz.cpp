/*
 * Checks that Base64Decode takes arbitrary bytes and stays within a size bound, 5 bytes for 7
 * characters.
 */
#include <string>

#include "FuzzSupport.h"
#include "core/text/Codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  FUZZ_CHECK(quillmox::text::Base64Decode(input).size() <= input.size() / 4 * 3 + 2);
  return 0;
}
