#include <stdexcept>
#include <string>

#include "FuzzSupport.h"
#include "core/text/ParseInteger.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto value = quillmox::text::TryParseInteger(input);
  const auto value64 = quillmox::text::TryParseInteger64(input);
  // Whatever reads as 32 bits reads as 64 bits too (hex patterns aside, with the same low half).
  if (value) FUZZ_CHECK(value64 && static_cast<std::uint32_t>(*value) == static_cast<std::uint32_t>(*value64));
  // The throwing forms agree with the others and throw exactly when those find no value.
  try {
    const std::int32_t read = quillmox::text::ParseInteger(input);
    FUZZ_CHECK(value && read == *value);
  } catch (const std::invalid_argument&) {
    FUZZ_CHECK(!value);
  }
  try {
    const std::int64_t read = quillmox::text::ParseInteger64(input);
    FUZZ_CHECK(value64 && read == *value64);
  } catch (const std::invalid_argument&) {
    FUZZ_CHECK(!value64);
  }
  return 0;
}
