// The "\u" and "&#...;" decoders a piece at a time. The escape decoder keeps back a "\u" until its
// six bytes have come (and a last "\", which may begin one); the reference decoder keeps back a
// reference until its ";" and reads its number as it comes, a byte at a time.
#include <cstdint>
#include <optional>

#include "core/text/CodecStreams.h"
#include "core/text/Codecs.h"
#include "core/text/GbkBytes.h"
#include "core/text/HeldBytes.h"
#include "core/text/Hex.h"

namespace quillmox::text {
namespace {

class TUnicodeEscapeDecoder final : public TStreamCodec {
 public:
  explicit TUnicodeEscapeDecoder(IByteSink& sink) : out_(sink) {}

  void Write(std::string_view input) override {
    std::string_view text = input;
    if (!carry_.empty()) {
      work_.assign(carry_).append(input);
      text = work_;
    }
    carry_.assign(Decode(text, false));
    out_.Drain();
  }

  void Finish() override {
    Decode(carry_, true);
    carry_.clear();
    out_.Drain();
  }

 private:
  static constexpr std::string_view kMarker = "\\u";
  static constexpr std::size_t kChunk = 6;

  // Decodes what the input so far decides; returns the rest, to be kept back.
  std::string_view Decode(std::string_view text, bool atEnd) {
    std::size_t i = 0;
    for (;;) {
      const std::size_t next = text.find(kMarker, i);
      if (next == std::string_view::npos) {
        std::size_t end = text.size();
        if (!atEnd && end > i && text[end - 1] == '\\') --end;
        Put(text.substr(i, end - i));
        return text.substr(end);
      }
      if (!atEnd && text.size() - next < kChunk) {
        Put(text.substr(i, next - i));
        return text.substr(next);
      }
      Put(text.substr(i, next - i));
      const std::string_view chunk = text.substr(next, kChunk);
      if (!pendingLead_) {
        PutEscape(chunk);
      } else {
        Put(chunk);  // "\u" inside a double-byte character of the output: nothing to replace there
      }
      i = next + chunk.size();
    }
  }

  // A chunk that is "\u" and four hex digits once every "\u" in it is taken out gives its character.
  void PutEscape(std::string_view chunk) {
    std::string hex;
    for (std::size_t k = 0; k < chunk.size();) {
      if (chunk.substr(k, 2) == kMarker) {
        k += 2;
      } else {
        hex.push_back(chunk[k++]);
      }
    }
    if (hex.size() != 4) return;
    int value = 0;
    for (const char c : hex) {
      const int digit = HexDigitValue(c);
      if (digit < 0) return;
      value = value * 16 + digit;
    }
    std::string& out = out_.Bytes();
    const std::size_t at = out.size();
    AppendCodeUnitAnsi(out, static_cast<std::uint16_t>(value));
    Track(std::string_view(out).substr(at));
  }

  void Put(std::string_view bytes) {
    out_.Bytes().append(bytes);
    Track(bytes);
  }

  // Whether the output so far ends in a lead byte that waits for its trail byte.
  void Track(std::string_view bytes) {
    for (const char c : bytes) pendingLead_ = (pendingLead_ && IsGbkTrailByte(c)) ? false : IsGbkLeadByte(c);
  }

  TStageOutput out_;
  std::string carry_;
  std::string work_;
  bool pendingLead_ = false;
};

// TryParseInteger's reading of a 32-bit number, fed a byte at a time: leading spaces, one sign, "$",
// "x", "X", "0x" or "0X" for hex digits (at most eight significant ones, taken as a bit pattern), or
// decimal digits within the signed range.
class TIntegerReader {
 public:
  void Feed(char c) {
    switch (step_) {
      case Step::Spaces:
        if (c == ' ') return;
        step_ = Step::Prefix;
        if (c == '+' || c == '-') {
          negative_ = c == '-';
          return;
        }
        Feed(c);
        return;
      case Step::Prefix:
        if (c == '$' || c == 'x' || c == 'X') {
          step_ = Step::HexStart;
        } else if (c == '0') {
          step_ = Step::Zero;
        } else {
          step_ = Step::Decimal;
          DecimalDigit(c);
        }
        return;
      case Step::Zero:
        if (c == 'x' || c == 'X') {
          step_ = Step::HexStart;
        } else {
          step_ = Step::Decimal;
          DecimalDigit('0');
          DecimalDigit(c);
        }
        return;
      case Step::HexStart:
      case Step::Hex:
        step_ = Step::Hex;
        HexDigit(c);
        return;
      case Step::Decimal:
        DecimalDigit(c);
        return;
      case Step::Failed:
        return;
    }
  }

  std::optional<std::int32_t> Value() const {
    switch (step_) {
      case Step::Zero:
        return 0;
      case Step::Hex:
      case Step::Decimal:
        return static_cast<std::int32_t>(negative_ ? 0U - magnitude_ : magnitude_);
      default:
        return std::nullopt;  // no digit, or a byte that does not read
    }
  }

 private:
  enum class Step { Spaces, Prefix, Zero, HexStart, Hex, Decimal, Failed };

  void HexDigit(char c) {
    const int digit = HexDigitValue(c);
    if (significant_ > 0 || digit > 0) ++significant_;
    if (digit < 0 || significant_ > 8) {
      step_ = Step::Failed;
      return;
    }
    magnitude_ = (magnitude_ << 4) | static_cast<std::uint32_t>(digit);
  }

  void DecimalDigit(char c) {
    if (c < '0' || c > '9') {
      step_ = Step::Failed;
      return;
    }
    const auto digit = static_cast<std::uint32_t>(c - '0');
    const std::uint32_t limit = negative_ ? 0x80000000U : 0x7FFFFFFFU;
    if (magnitude_ > (limit - digit) / 10) {
      step_ = Step::Failed;
      return;
    }
    magnitude_ = magnitude_ * 10 + digit;
  }

  Step step_ = Step::Spaces;
  bool negative_ = false;
  std::uint32_t magnitude_ = 0;
  int significant_ = 0;
};

class TCharRefDecoder final : public TStreamCodec {
 public:
  explicit TCharRefDecoder(IByteSink& sink) : sink_(sink), out_(sink) {}

  void Write(std::string_view text) override {
    if (pendingAmpersand_ && !text.empty()) {
      pendingAmpersand_ = false;
      if (text[0] == '#') {
        Open();
        text.remove_prefix(1);
      } else {
        out_.Push('&');
      }
    }
    while (!text.empty()) text = inReference_ ? ReadReference(text) : ReadText(text);
    out_.Drain();
  }

  // A reference without its ";" stays as it was written, with everything after it.
  void Finish() override {
    if (pendingAmpersand_) out_.Push('&');
    pendingAmpersand_ = false;
    out_.Drain();
    if (inReference_) raw_.MoveTo(sink_);
    inReference_ = false;
  }

 private:
  static constexpr std::string_view kMarker = "&#";

  std::string_view ReadText(std::string_view text) {
    const std::size_t next = text.find(kMarker);
    if (next == std::string_view::npos) {
      pendingAmpersand_ = text.back() == '&';
      out_.Append(text.substr(0, text.size() - (pendingAmpersand_ ? 1 : 0)));
      return {};
    }
    out_.Append(text.substr(0, next));
    Open();
    return text.substr(next + kMarker.size());
  }

  void Open() {
    inReference_ = true;
    raw_.Append(kMarker);
    number_ = TIntegerReader();
    numberLength_ = 0;
    numberAmpersand_ = false;
  }

  // The number's bytes up to the ";", without the "&#" in them.
  std::string_view ReadReference(std::string_view text) {
    const std::size_t end = text.find(';');
    const std::string_view part = text.substr(0, end);
    raw_.Append(part);
    for (const char c : part) {
      if (numberAmpersand_) {
        numberAmpersand_ = false;
        if (c == '#') continue;
        FeedNumber('&');
      }
      if (c == '&') {
        numberAmpersand_ = true;
      } else {
        FeedNumber(c);
      }
    }
    if (end == std::string_view::npos) return {};
    if (numberAmpersand_) FeedNumber('&');
    Close();
    return text.substr(end + 1);
  }

  void FeedNumber(char c) {
    ++numberLength_;
    number_.Feed(c);
  }

  // A number of n bytes gives its character n / 5 times.
  void Close() {
    inReference_ = false;
    raw_.Clear();
    const std::uint64_t repeat = numberLength_ / 5;
    const std::optional<std::int32_t> value = repeat > 0 ? number_.Value() : std::nullopt;
    if (!value || *value < 0 || *value > 0x10FFFF) return;
    std::string character;
    if (*value <= 0xFFFF) {
      AppendCodeUnitAnsi(character, static_cast<std::uint16_t>(*value));
    } else {
      character = "?";
    }
    for (std::uint64_t k = 0; k < repeat; ++k) out_.Append(character);
  }

  IByteSink& sink_;
  TStageOutput out_;
  THeldBytes raw_;  // the reference's text from its "&#", for when no ";" comes
  bool inReference_ = false;
  bool pendingAmpersand_ = false;  // the text so far ends in a "&" outside a reference
  TIntegerReader number_;
  std::uint64_t numberLength_ = 0;
  bool numberAmpersand_ = false;  // the number so far ends in a "&" that a "#" would take out
};

}  // namespace

std::unique_ptr<TStreamCodec> UnicodeEscapeDecodeStream(IByteSink& sink) {
  return std::make_unique<TUnicodeEscapeDecoder>(sink);
}
std::unique_ptr<TStreamCodec> CharRefDecodeStream(IByteSink& sink) { return std::make_unique<TCharRefDecoder>(sink); }

}  // namespace quillmox::text
