// URL encoding and decoding a piece at a time. The encoders keep nothing back; the decoder keeps a
// "%" and what has come of its two hex digits.
#include "core/text/CodecStreams.h"
#include "core/text/Codecs.h"
#include "core/text/Hex.h"

namespace quillmox::text {
namespace {

// What UrlEncodeForm leaves as it is.
constexpr bool IsFormPlain(unsigned char b) {
  return b == '(' || b == ')' || (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

template <bool Form>
class TUrlEncoder final : public TStreamCodec {
 public:
  explicit TUrlEncoder(IByteSink& sink) : out_(sink) {}

  void Write(std::string_view bytes) override {
    std::string& out = out_.Bytes();
    const std::size_t at = out.size();
    out.resize(at + bytes.size() * 3);
    char* q = out.data() + at;
    for (const char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      if (Form && b == ' ') {
        *q++ = '+';
      } else if (Form && IsFormPlain(b)) {
        *q++ = c;
      } else {
        q[0] = '%';
        q[1] = kUpperHexDigits[b >> 4];
        q[2] = kUpperHexDigits[b & 15];
        q += 3;
      }
    }
    out.resize(static_cast<std::size_t>(q - out.data()));
    out_.Drain();
  }
  void Finish() override {}

 private:
  TStageOutput out_;
};

class TUrlDecoder final : public TStreamCodec {
 public:
  explicit TUrlDecoder(IByteSink& sink) : out_(sink) {}

  void Write(std::string_view text) override {
    if (!escape_.empty()) {
      // Complete the escape begun in an earlier piece.
      const std::size_t taken = std::min(text.size(), 3 - escape_.size());
      escape_.append(text.substr(0, taken));
      text.remove_prefix(taken);
      if (escape_.size() < 3) return;
      PutEscape(escape_);
      escape_.clear();
    }
    std::string& out = out_.Bytes();
    out.reserve(out.size() + text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '+') {
        out.push_back(' ');
      } else if (c != '%') {
        out.push_back(c);
      } else if (i + 2 < text.size()) {
        PutEscape(text.substr(i, 3));
        i += 2;
      } else {
        escape_.assign(text.substr(i));
        break;
      }
    }
    out_.Drain();
  }

  // A "%" with fewer than two bytes after it at the end fails, as in UrlDecode.
  void Finish() override {
    if (escape_.empty()) return;
    out_.Drain();
    throw EUrlDecodeError();
  }

 private:
  // "%" and two bytes.
  void PutEscape(std::string_view escape) {
    const int high = HexDigitValue(escape[1]);
    const int low = HexDigitValue(escape[2]);
    if (high < 0 || low < 0) {
      out_.Drain();
      throw EUrlDecodeError();
    }
    out_.Bytes().push_back(static_cast<char>(high * 16 + low));
  }

  TStageOutput out_;
  std::string escape_;  // a "%" and at most one byte after it
};

}  // namespace

std::unique_ptr<TStreamCodec> UrlEncodeAllStream(IByteSink& sink) { return std::make_unique<TUrlEncoder<false>>(sink); }
std::unique_ptr<TStreamCodec> UrlEncodeFormStream(IByteSink& sink) { return std::make_unique<TUrlEncoder<true>>(sink); }
std::unique_ptr<TStreamCodec> UrlDecodeStream(IByteSink& sink) { return std::make_unique<TUrlDecoder>(sink); }

}  // namespace quillmox::text
