#include "core/crypto/CodecTable.h"

#include "core/crypto/CryptoStreams.h"
#include "core/crypto/md5.h"
#include "core/text/AnsiStreams.h"
#include "core/text/AnsiText.h"
#include "core/text/CodecStreams.h"
#include "core/text/Codecs.h"

namespace quillmox::crypto {
namespace {

// A codec that needs nothing but its input.
template <std::string (*Codec)(std::string_view)>
std::string Plain(std::string_view input, const TCodecKey&) {
  // Codec is a template argument, not a captured value, so each instantiation is an ordinary
  // function whose address can stand in the table.
  return Codec(input);
}

template <std::unique_ptr<text::TStreamCodec> (*Make)(text::IByteSink&)>
std::unique_ptr<text::TStreamCodec> PlainStream(const TCodecKey&, text::IByteSink& sink) {
  return Make(sink);
}

std::string Encrypt(std::string_view input, const TCodecKey& key) {
  // The key text is passed on as text, but the IV must already be a 16-byte block when the row is
  // run.
  return AESEncryptText(input, key.KeyText, key.Iv, key.Encoding, key.Size);
}

std::string Decrypt(std::string_view input, const TCodecKey& key) {
  // Gives the plain text back only with the key text, IV, size and encoding used to encrypt.
  return AESDecryptText(input, key.KeyText, key.Iv, key.Encoding, key.Size);
}

std::unique_ptr<text::TStreamCodec> EncryptStream(const TCodecKey& key, text::IByteSink& sink) {
  return AESEncryptTextStream(key.KeyText, key.Iv, key.Encoding, key.Size, sink);
}

std::unique_ptr<text::TStreamCodec> DecryptStream(const TCodecKey& key, text::IByteSink& sink) {
  return AESDecryptTextStream(key.KeyText, key.Iv, key.Encoding, key.Size, sink);
}

// clang-format off
constexpr TCodec kCodecs[] = {
    // Name                  CLI name           CLI help line
    //                       menu item          menu caption       key    function
    //                       streaming form
    {"AnsiToUtf8",          "ansi-to-utf8",    "GBK text to UTF-8 bytes",
                            "N7",              " →AnsiToUtf8",    false, Plain<text::AnsiToUtf8>,
                            PlainStream<text::AnsiToUtf8Stream>},
    {"Utf8ToAnsi",          "utf8-to-ansi",    "UTF-8 bytes to GBK text (empty for malformed UTF-8)",
                            "Utf8ToAnsi1",     " →Utf8ToAnsi",    false, Plain<text::Utf8ToAnsi>,
                            nullptr},
    {"UrlEncodeAll",        "url-encode",      "%XX for every byte",
                            "URLEncode21",     " →URL编码",       false, Plain<text::UrlEncodeAll>,
                            PlainStream<text::UrlEncodeAllStream>},
    {"UrlEncodeForm",       "url-encode-form", "form encoding: space as '+', letters, digits and ( ) kept",
                            "Utf8ToAnsi2",     " →URL编码2",      false, Plain<text::UrlEncodeForm>,
                            PlainStream<text::UrlEncodeFormStream>},
    {"UrlDecode",           "url-decode",      "'+' and %XX decoded",
                            "URLdecode1",      " →URL解码",       false, Plain<text::UrlDecode>,
                            PlainStream<text::UrlDecodeStream>},
    {"CharRefDecode",       "charref-decode",  "&#20013; and &#x4E2D; references decoded",
                            "Utf8ToAnsi3",     " →UniCodeToGB",   false, Plain<text::CharRefDecode>,
                            PlainStream<text::CharRefDecodeStream>},
    {"UnicodeEscapeDecode", "unicode-decode",  "\\u4e2d escapes decoded",
                            "Utf8ToAnsi4",     " →UniCodeToCN",   false, Plain<text::UnicodeEscapeDecode>,
                            PlainStream<text::UnicodeEscapeDecodeStream>},
    {"Base64Encode",        "base64-encode",   "Base64",
                            "Base641",         " →Base64加密",    false, Plain<text::Base64Encode>,
                            PlainStream<text::Base64EncodeStream>},
    {"Base64Decode",        "base64-decode",   "lenient Base64 decoding",
                            "Base642",         " →Base64解密",    false, Plain<text::Base64Decode>,
                            PlainStream<text::Base64DecodeStream>},
    {"AESEncryptText",      "aes-encrypt",     "AES-CBC with PKCS#7 padding, Base64 or hex out",
                            "AES1",            " →AES加密",       true,  Encrypt,
                            EncryptStream},
    {"AESDecryptText",      "aes-decrypt",     "the reverse",
                            "AES2",            " →AES解密",       true,  Decrypt,
                            DecryptStream},
    {"HtmlUnescape",        "html-unescape",   "&amp; &nbsp; &apos; &lt; &gt; &quot; and \\n, then trimmed",
                            "H1",              " →HTML转义",      false, Plain<text::HtmlUnescape>,
                            PlainStream<text::HtmlUnescapeStream>},
    {"MD5TextHex",          "md5",             "MD5 of the bytes as 32 lower-case hex digits",
                            "",                "",                false, Plain<MD5TextHex>,
                            PlainStream<MD5TextHexStream>},
};
// clang-format on

}  // namespace

std::span<const TCodec> CodecTable() { return kCodecs; }

// The comparison is exact and case-sensitive: "md5" finds its row, "MD5" gives null.
const TCodec* FindCodecByCliName(std::string_view name) {
  for (const TCodec& codec : kCodecs) {
    if (codec.CliName == name) return &codec;
  }
  return nullptr;
}

const TCodec* FindCodecByMenuItem(std::string_view item) {
  // The md5 row has an empty MenuItem, so without this test an empty item would find that row
  // instead of null.
  if (item.empty()) return nullptr;
  for (const TCodec& codec : kCodecs) {
    if (codec.MenuItem == item) return &codec;
  }
  return nullptr;
}

}  // namespace quillmox::crypto
