#pragma once
// The streaming forms (text/StreamCodec.h) of the MD5 codec and of the AES text layer.
#include <memory>
#include <string_view>

#include "core/crypto/AES.h"
#include "core/text/StreamCodec.h"

namespace quillmox::crypto {

// MD5TextHex: the digest of everything written, at the end.
std::unique_ptr<text::TStreamCodec> MD5TextHexStream(text::IByteSink& sink);

// AESEncryptText: whole blocks are encrypted and encoded as they come, the padded last one at the end.
std::unique_ptr<text::TStreamCodec> AESEncryptTextStream(std::string_view keyText, const TAESBlock& iv,
                                                         TAESTextEncoding encoding, TAESKeySize size,
                                                         text::IByteSink& sink);
// AESDecryptText: the cipher text decoded and decrypted as it comes. The last 255 bytes of plain text
// are kept back until the end, since the padding's last byte may take off that many; a cipher text
// that is no whole number of blocks fails there (EAESError), a hex digit that is none as soon as it
// comes.
std::unique_ptr<text::TStreamCodec> AESDecryptTextStream(std::string_view keyText, const TAESBlock& iv,
                                                         TAESTextEncoding encoding, TAESKeySize size,
                                                         text::IByteSink& sink);

}  // namespace quillmox::crypto
