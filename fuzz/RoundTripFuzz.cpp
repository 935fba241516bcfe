#include <string>

#include "FuzzSupport.h"
#include "core/crypto/AES.h"
#include "core/text/AnsiText.h"
#include "core/text/Codecs.h"

using namespace quillmox;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string x(reinterpret_cast<const char*>(data), size);
  FUZZ_CHECK(text::Base64Decode(text::Base64Encode(x)) == x);
  FUZZ_CHECK(text::UrlDecode(text::UrlEncodeAll(x)) == x);
  FUZZ_CHECK(text::UrlDecode(text::UrlEncodeForm(x)) == x);
  // The key and IV come from the input as well, so every key byte pattern is tried.
  const std::string key = x.substr(0, x.size() % 40);
  const std::string iv = (x + std::string(16, 'v')).substr(0, 16);
  for (const auto keySize : {crypto::aks128, crypto::aks192, crypto::aks256}) {
    const auto encoding = static_cast<crypto::TAESTextEncoding>(size & 1);
    const std::string cipher = crypto::AESEncryptText(x, key, crypto::IVFromText(iv), encoding, keySize);
    FUZZ_CHECK(crypto::AESDecryptText(cipher, key, crypto::IVFromText(iv), encoding, keySize) == x);
  }
  // Valid GBK: text that code page 936 maps to characters and back byte for byte.
  const std::u16string unicode = text::AnsiToUnicode(x);
  if (unicode.find(u'\uFFFD') == std::u16string::npos && text::UnicodeToAnsi(unicode) == x) {
    FUZZ_CHECK(text::Utf8ToAnsi(text::AnsiToUtf8(x)) == x);
  }
  return 0;
}
