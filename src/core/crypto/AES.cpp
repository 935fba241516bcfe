/*
 * Turns text into AES CBC ciphertext in hex or Base64 form, and back. Encrypting pads, encrypts
 * and then encodes; decrypting undoes these steps in reverse order. Both directions derive the key
 * bytes the same way and pass the data through memory streams.
 */
#include "core/crypto/AES.h"

#include <algorithm>
#include <cstring>

#include "core/app/Stream.h"
#include "core/text/AnsiText.h"
#include "core/text/Codecs.h"
#include "core/text/Hex.h"
#include "core/text/ParseInteger.h"

namespace quillmox::crypto {

// For a 16-byte key, a 20-byte text loses its last 4 bytes and a 5-byte text gains 11 zero bytes.
std::string KeyBytesFromText(std::string_view keyText, TAESKeySize size) {
  std::string key(AESKeyLength(size), '\0');
  std::memcpy(key.data(), keyText.data(), std::min(keyText.size(), key.size()));
  return key;
}

TAESBlock IVFromText(std::string_view ivText) {
  if (ivText.size() < 16) throw std::invalid_argument("An AES IV needs 16 bytes");
  TAESBlock iv;
  std::memcpy(iv.data(), ivText.data(), 16);
  return iv;
}

std::optional<std::string> AESSettingsProblem(std::string_view keyText, std::string_view ivText) {
  if (keyText.empty()) return text::UnicodeToAnsi(u"错误：AES的密钥设置不能为空！");
  // The same minimum as in IVFromText, so an IV text accepted here does not make that function
  // throw.
  if (ivText.size() < 16) return text::UnicodeToAnsi(u"错误：AES的初始向量长度至少16字节！");
  return std::nullopt;
}

std::string PKCS5Pad(std::string_view bytes) {
  // n runs from 1 to 16: 5 bytes gain 11 bytes of value 11, and 16 bytes gain a whole block of
  // 16s.
  const std::size_t n = 16 - bytes.size() % 16;
  std::string padded(bytes);
  padded.append(n, static_cast<char>(n));
  return padded;
}

std::string PKCS5Unpad(std::string_view bytes) {
  if (bytes.empty()) return {};
  const std::size_t n = static_cast<unsigned char>(bytes.back());
  // Empty text is padded to sixteen bytes of value 16, so n equal to the size gives an empty
  // result.
  if (n >= bytes.size()) return {};
  return std::string(bytes.substr(0, bytes.size() - n));
}

std::string AESHexEncode(std::string_view bytes) { return text::UpperHex(bytes); }

std::string AESHexDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 2 + 1);
  std::string piece = "0x";
  for (std::size_t i = 0; i < text.size(); i += 2) {
    // Cuts back to the "0x" prefix, so the pair "4A" is parsed as "0x4A". A text of odd length
    // ends with a single digit, such as "0x7".
    piece.resize(2);
    piece.append(text.substr(i, 2));
    out.push_back(static_cast<char>(text::ParseInteger(piece) & 0xFF));
  }
  return out;
}

std::string AESEncryptText(std::string_view plainText, std::string_view keyText, const TAESBlock& iv,
                           TAESTextEncoding encoding, TAESKeySize size) {
  app::TMemoryStream source(PKCS5Pad(plainText));
  app::TMemoryStream cipher;
  CbcEncryptStream(source, 0, KeyBytesFromText(keyText, size), size, iv, cipher);
  return encoding == aeHex ? AESHexEncode(cipher.Bytes()) : text::Base64Encode(cipher.Bytes());
}

std::string AESDecryptText(std::string_view cipherText, std::string_view keyText, const TAESBlock& iv,
                           TAESTextEncoding encoding, TAESKeySize size) {
  app::TMemoryStream source(encoding == aeHex ? AESHexDecode(cipherText) : text::Base64Decode(cipherText));
  app::TMemoryStream plain;
  CbcDecryptStream(source, 0, KeyBytesFromText(keyText, size), size, iv, plain);
  return PKCS5Unpad(plain.Bytes());
}

}  // namespace quillmox::crypto
