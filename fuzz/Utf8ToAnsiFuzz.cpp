#include <string>

#include "FuzzSupport.h"
#include "core/text/AnsiText.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string ansi = quillmox::text::Utf8ToAnsi(input);
  std::u16string unicode;
  const bool wellFormed = quillmox::text::DecodeUtf8(input, unicode);
  // Ill-formed input gives an empty result; well-formed input gives one or two bytes per character.
  FUZZ_CHECK(wellFormed || ansi.empty());
  FUZZ_CHECK(ansi.size() <= 2 * unicode.size());
  return 0;
}
