// The charset of hostile answers and their reading: the prescan, the XML declaration and the
// Content-Type reader take any bytes; the text read as ANSI and as UTF-8 says the same, and the
// four-byte sequences of the ANSI text read back as the characters they stand for.
#include <string>

#include "FuzzSupport.h"
#include "core/text/AnsiText.h"
#include "core/text/CharsetDecoder.h"
#include "core/text/CharsetDetect.h"
#include "core/text/HtmlPrescan.h"

using namespace quillmox;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::vector<std::string> parts = fuzz::Parts(data, size, 2);
  const std::string& contentType = parts[0];
  const std::string& body = parts[1];
  text::PrescanHtmlCharset(body);
  text::XmlDeclarationCharset(body);
  const text::TCharsetChoice choice = text::DetectCharset(body, contentType);
  FUZZ_CHECK(choice.BomBytes <= body.size());
  std::string ansi = body;
  std::size_t replacedInAnsi = text::DecodeToAnsiInPlace(ansi, 0, choice.BomBytes, choice.Charset);
  std::size_t replacedInUtf8 = 0;
  const std::string utf8 =
      text::DecodeToUtf8(std::string_view(body).substr(choice.BomBytes), choice.Charset, &replacedInUtf8);
  FUZZ_CHECK(replacedInAnsi == replacedInUtf8);
  FUZZ_CHECK(text::IsValidUtf8(utf8));
  // What the ANSI text shows is the UTF-8 text, but for the few characters that neither code page
  // 936 nor a four-byte sequence holds, which become '?'.
  const std::string shown = text::AnsiToUtf8(ansi);
  FUZZ_CHECK(shown == utf8 || shown.find('?') != std::string::npos);
  return 0;
}
