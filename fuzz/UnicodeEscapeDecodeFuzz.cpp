#include <string>

#include "FuzzSupport.h"
#include "core/text/Codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // Every escape of two to six bytes becomes at most one two-byte character.
  FUZZ_CHECK(quillmox::text::UnicodeEscapeDecode(input).size() <= input.size());
  return 0;
}
