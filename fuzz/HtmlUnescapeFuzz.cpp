/*
 * Checks that HtmlUnescape does not lengthen its input and leaves no space or control byte at
 * either end.
 */
#include <string>

#include "FuzzSupport.h"
#include "core/text/Codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string output = quillmox::text::HtmlUnescape(input);
  FUZZ_CHECK(output.size() <= input.size());
  // Without the casts, bytes from 0x80 up would compare as negative where char is signed.
  FUZZ_CHECK(output.empty() ||
             (static_cast<unsigned char>(output.front()) > 0x20 && static_cast<unsigned char>(output.back()) > 0x20));
  return 0;
}
