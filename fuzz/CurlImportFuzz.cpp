#include <stdexcept>
#include <string>

#include "FuzzSupport.h"
#include "core/request/CurlImport.h"

using namespace quillmox;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string command = "curl " + std::string(reinterpret_cast<const char*>(data), size);
  try {
    const request::TCurlImport form = request::ImportCurlCommand(command);
    FUZZ_CHECK(!form.Url.empty());
    FUZZ_CHECK(!form.Method.empty() && !form.ContentType.empty());
  } catch (const std::invalid_argument&) {
    // A command that cannot be read is refused with a message.
  }
  return 0;
}
