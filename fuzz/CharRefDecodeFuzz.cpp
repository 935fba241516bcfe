#include <string>

#include "FuzzSupport.h"
#include "core/text/Codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // A reference of n + 3 or more bytes gives at most n / 5 characters of two bytes.
  FUZZ_CHECK(quillmox::text::CharRefDecode(input).size() <= input.size());
  return 0;
}
