#include <algorithm>
#include <stdexcept>
#include <string>

#include "FuzzSupport.h"
#include "core/request/CurlImport.h"
#include "core/request/FormLists.h"

using namespace quillmox;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string command = "curl " + std::string(reinterpret_cast<const char*>(data), size);
  try {
    const request::TCurlImport form = request::ImportCurlCommand(command);
    FUZZ_CHECK(!form.Url.empty());
    FUZZ_CHECK(!form.Method.empty());
    // An upload of -T has no Content-Type, as curl sends it.
    FUZZ_CHECK(form.ContentType.empty() || std::find(request::kContentTypes.begin(), request::kContentTypes.end(),
                                                     form.ContentType) != request::kContentTypes.end());
  } catch (const std::invalid_argument&) {
    // A command that cannot be read is refused with a message.
  }
  return 0;
}
