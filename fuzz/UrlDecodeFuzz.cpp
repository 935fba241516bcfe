/*
 * Checks that UrlDecode returns no more bytes than it was given, with EUrlDecodeError as the one
 * accepted exception.
 */
#include <string>

#include "FuzzSupport.h"
#include "core/text/Codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  try {
    const std::string decoded = quillmox::text::UrlDecode(input);
    FUZZ_CHECK(decoded.size() <= input.size());
  } catch (const quillmox::text::EUrlDecodeError&) {
  }
  return 0;
}
