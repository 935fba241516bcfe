// Cookie files written by hand or by something else: the reader never fails but by its refusal,
// and what it reads, written as a cookie file and read again, is the same cookies.
#include <string>

#include "FuzzSupport.h"
#include "core/request/CookieFile.h"

using namespace quillmox;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  constexpr std::int64_t kNow = 1545012000;
  const std::string text(reinterpret_cast<const char*>(data), size);
  request::TCookieFileContents read;
  try {
    read = request::ReadCookieFileText(text, kNow, "fuzz");
  } catch (const request::ECookieFileError&) {
    return 0;
  }
  std::vector<std::string> leftOut;
  const std::string written = request::CookieFileText(read.Cookies, kNow, &leftOut);
  FUZZ_CHECK(leftOut.empty());
  const request::TCookieFileContents again = request::ReadCookieFileText(written, kNow, "fuzz");
  FUZZ_CHECK(again.Skipped.empty());
  FUZZ_CHECK(again.Cookies == read.Cookies);
  return 0;
}
