#pragma once
// The text layer over the AES block cipher: key bytes from a key text, PKCS#7 padding for 16-byte
// blocks ("PKCS5Padding"), and cipher text as Base64 or upper-case hex. Plain texts are ANSI text.
#include <optional>
#include <string>
#include <string_view>

#include "core/crypto/ElAES.h"

namespace quillmox::crypto {

enum TAESTextEncoding : int { aeBase64 = 0, aeHex = 1 };

// The settings' start value of both the key text and the IV text.
inline constexpr std::string_view kDefaultAESKeyText = "7e1c9a4f2b8d6053";
inline constexpr std::string_view kDefaultAESIVText = "7e1c9a4f2b8d6053";

// 16, 24 or 32 bytes: the first bytes of the key text, followed by zero bytes when it is shorter.
std::string KeyBytesFromText(std::string_view keyText, TAESKeySize size);

// The first 16 bytes of an IV text (std::invalid_argument when it is shorter).
TAESBlock IVFromText(std::string_view ivText);

// The settings checks of the encrypt and decrypt commands, key first: the ANSI text of the status
// message, or nothing when key and IV text can be used.
std::optional<std::string> AESSettingsProblem(std::string_view keyText, std::string_view ivText);

// Appends n bytes of value n, n = 16 - length mod 16 (1 to 16).
std::string PKCS5Pad(std::string_view bytes);
// Drops as many bytes as the last byte says (everything when it says the length or more); the
// padding bytes are not examined.
std::string PKCS5Unpad(std::string_view bytes);

// Two upper-case hex digits per byte.
std::string AESHexEncode(std::string_view bytes);
// Two characters at a time read as "0x" + them; a lone last digit gives a byte of its value. A
// character that is no hex digit raises std::invalid_argument "'0x..' is not a valid integer value".
std::string AESHexDecode(std::string_view text);

// Pad, encrypt in CBC with the key bytes of `keyText`, encode.
std::string AESEncryptText(std::string_view plainText, std::string_view keyText, const TAESBlock& iv,
                           TAESTextEncoding encoding, TAESKeySize size);
// Decode, decrypt in CBC (EAESError when the cipher bytes are no whole number of blocks), unpad.
std::string AESDecryptText(std::string_view cipherText, std::string_view keyText, const TAESBlock& iv,
                           TAESTextEncoding encoding, TAESKeySize size);

}  // namespace quillmox::crypto
