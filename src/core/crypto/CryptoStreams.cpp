#include "core/crypto/CryptoStreams.h"

#include <algorithm>
#include <cstring>

#include "core/crypto/md5.h"
#include "core/text/CodecStreams.h"
#include "core/text/Hex.h"
#include "core/text/ParseInteger.h"

namespace quillmox::crypto {
namespace {

class TMD5Hex final : public text::TStreamCodec {
 public:
  explicit TMD5Hex(text::IByteSink& sink) : sink_(sink) { MD5Init(context_); }

  void Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const std::size_t piece = std::min<std::size_t>(bytes.size(), std::size_t{1} << 30);
      MD5Update(context_, bytes.data(), static_cast<std::uint32_t>(piece));
      bytes.remove_prefix(piece);
    }
  }

  void Finish() override { sink_.Write(DigestToLowerHex(MD5Final(context_))); }

 private:
  text::IByteSink& sink_;
  TMD5Context context_{};
};

// AESHexEncode: two upper-case hex digits a byte.
class THexEncoder final : public text::TStreamCodec {
 public:
  explicit THexEncoder(text::IByteSink& sink) : out_(sink) {}

  void Write(std::string_view bytes) override {
    std::string& out = out_.Bytes();
    for (const char c : bytes) text::AppendUpperHex(out, static_cast<unsigned char>(c));
    out_.Drain();
  }
  void Finish() override {}

 private:
  text::TStageOutput out_;
};

// AESHexDecode: two characters at a time read as "0x" and them, a lone last one alone.
class THexDecoder final : public text::TStreamCodec {
 public:
  explicit THexDecoder(text::IByteSink& sink) : out_(sink) {}

  void Write(std::string_view hex) override {
    text::ForWholeGroups<2, 0>(carry_, hex, [this](std::string_view pairs) {
      std::string& out = out_.Bytes();
      for (std::size_t i = 0; i < pairs.size(); i += 2) {
        const int high = text::HexDigitValue(pairs[i]);
        const int low = text::HexDigitValue(pairs[i + 1]);
        if (high < 0 || low < 0) Fail(pairs.substr(i, 2));
        out.push_back(static_cast<char>(high * 16 + low));
      }
    });
    out_.Drain();
  }

  void Finish() override {
    if (!carry_.empty()) {
      const int value = text::HexDigitValue(carry_[0]);
      if (value < 0) Fail(carry_);
      out_.Push(static_cast<char>(value));
      carry_.clear();
    }
    out_.Drain();
  }

 private:
  // The error ParseInteger raises for the piece, after what came before it.
  [[noreturn]] void Fail(std::string_view piece) {
    out_.Drain();
    text::ParseInteger("0x" + std::string(piece));
    throw std::logic_error("a hex piece that ParseInteger reads");
  }

  text::TStageOutput out_;
  std::string carry_;
};

std::unique_ptr<text::TStreamCodec> Encoder(TAESTextEncoding encoding, text::IByteSink& sink) {
  if (encoding == aeHex) return std::make_unique<THexEncoder>(sink);
  return text::Base64EncodeStream(sink);
}

class TAESEncryptor final : public text::TStreamCodec {
 public:
  TAESEncryptor(std::string_view keyText, const TAESBlock& iv, TAESTextEncoding encoding, TAESKeySize size,
                text::IByteSink& sink)
      : key_(ExpandEncryptionKey(KeyBytesFromText(keyText, size), size)),
        chain_(iv),
        encoder_(Encoder(encoding, sink)) {}

  void Write(std::string_view plain) override {
    text::ForWholeGroups<16, 0>(carry_, plain, [this](std::string_view blocks) { Encrypt(blocks); });
    encoder_->Write(cipher_);
    cipher_.clear();
  }

  // PKCS5Pad: n bytes of value n make the last block whole, a block of 16 after a whole one.
  void Finish() override {
    const std::size_t n = 16 - carry_.size();
    carry_.append(n, static_cast<char>(n));
    Encrypt(carry_);
    carry_.clear();
    encoder_->Write(cipher_);
    cipher_.clear();
    encoder_->Finish();
  }

 private:
  void Encrypt(std::string_view blocks) {
    const std::size_t at = cipher_.size();
    cipher_.append(blocks);
    auto* block = reinterpret_cast<std::uint8_t*>(cipher_.data() + at);
    for (std::size_t k = 0; k < blocks.size(); k += 16, block += 16) {
      for (int i = 0; i < 16; ++i) block[i] ^= chain_[i];
      EncryptBlock(block, block, key_);
      std::memcpy(chain_.data(), block, 16);
    }
  }

  TAESExpandedKey key_;
  TAESBlock chain_;
  std::unique_ptr<text::TStreamCodec> encoder_;
  std::string carry_;
  std::string cipher_;
};

// The decrypting stage behind the decoder of the cipher text.
class TAESDecryptor final : public text::TStreamCodec {
 public:
  TAESDecryptor(std::string_view keyText, const TAESBlock& iv, TAESKeySize size, text::IByteSink& sink)
      : key_(ExpandDecryptionKey(KeyBytesFromText(keyText, size), size)), chain_(iv), sink_(sink) {}

  void Write(std::string_view cipher) override {
    text::ForWholeGroups<16, 0>(carry_, cipher, [this](std::string_view blocks) { Decrypt(blocks); });
    if (plain_.size() > kKeptBack) {
      const std::size_t ready = plain_.size() - kKeptBack;
      sink_.Write(std::string_view(plain_).substr(0, ready));
      plain_.erase(0, ready);
    }
  }

  // PKCS5Unpad over the whole plain text: as many bytes off as the last says, all of them when it
  // says the length or more.
  void Finish() override {
    if (!carry_.empty()) throw EAESError("Invalid buffer size for decryption");
    if (total_ == 0) return;
    const std::size_t n = static_cast<unsigned char>(plain_.back());
    if (n >= total_) return;
    sink_.Write(std::string_view(plain_).substr(0, plain_.size() - n));
  }

 private:
  static constexpr std::size_t kKeptBack = 255;

  void Decrypt(std::string_view blocks) {
    const std::size_t at = plain_.size();
    plain_.append(blocks);
    total_ += blocks.size();
    auto* block = reinterpret_cast<std::uint8_t*>(plain_.data() + at);
    for (std::size_t k = 0; k < blocks.size(); k += 16, block += 16) {
      std::uint8_t cipher[16];
      std::memcpy(cipher, block, 16);
      DecryptBlock(block, block, key_);
      for (int i = 0; i < 16; ++i) block[i] ^= chain_[i];
      std::memcpy(chain_.data(), cipher, 16);
    }
  }

  TAESExpandedKey key_;
  TAESBlock chain_;
  text::IByteSink& sink_;
  std::string carry_;
  std::string plain_;  // decrypted, not yet written: the last kKeptBack bytes at most between calls
  std::uint64_t total_ = 0;
};

class TAESDecryptText final : public text::TStreamCodec {
 public:
  TAESDecryptText(std::string_view keyText, const TAESBlock& iv, TAESTextEncoding encoding, TAESKeySize size,
                  text::IByteSink& sink)
      : decryptor_(keyText, iv, size, sink),
        decoder_(encoding == aeHex ? std::unique_ptr<text::TStreamCodec>(std::make_unique<THexDecoder>(decryptor_))
                                   : text::Base64DecodeStream(decryptor_)) {}

  void Write(std::string_view text) override { decoder_->Write(text); }
  void Finish() override {
    decoder_->Finish();
    decryptor_.Finish();
  }

 private:
  TAESDecryptor decryptor_;
  std::unique_ptr<text::TStreamCodec> decoder_;
};

}  // namespace

std::unique_ptr<text::TStreamCodec> MD5TextHexStream(text::IByteSink& sink) { return std::make_unique<TMD5Hex>(sink); }

std::unique_ptr<text::TStreamCodec> AESEncryptTextStream(std::string_view keyText, const TAESBlock& iv,
                                                         TAESTextEncoding encoding, TAESKeySize size,
                                                         text::IByteSink& sink) {
  return std::make_unique<TAESEncryptor>(keyText, iv, encoding, size, sink);
}

std::unique_ptr<text::TStreamCodec> AESDecryptTextStream(std::string_view keyText, const TAESBlock& iv,
                                                         TAESTextEncoding encoding, TAESKeySize size,
                                                         text::IByteSink& sink) {
  return std::make_unique<TAESDecryptText>(keyText, iv, encoding, size, sink);
}

}  // namespace quillmox::crypto
