#include "core/text/AnsiStreams.h"

#include "core/text/AnsiText.h"
#include "core/text/GbkBytes.h"

namespace quillmox::text {
namespace {

// The number of bytes of the sequence this byte begins, 0 for a byte that begins none.
std::size_t Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The length of the ANSI text without a last character that later bytes may yet complete: a lead
// byte that waits for its trail byte, or the start of a four-byte sequence (a lead byte and a digit,
// and a lead byte after them). The text starts at a character's start, so it is walked from there.
std::size_t WithoutOpenCharacter(std::string_view ansi) {
  std::size_t at = 0;
  while (at < ansi.size()) {
    const std::size_t length = GbkCharacterLength(ansi, at);
    const std::size_t left = ansi.size() - at;
    if (IsGbkLeadByte(ansi[at]) && left < 4) {
      const bool openFourByte =
          left >= 2 && IsGbFourByteDigit(ansi[at + 1]) && (left == 2 || IsGbkLeadByte(ansi[at + 2]));
      if (left == 1 || openFourByte) return at;
    }
    at += length;
  }
  return ansi.size();
}

class TAnsiToUtf8 final : public TStreamCodec {
 public:
  explicit TAnsiToUtf8(IByteSink& sink) : sink_(sink) {}

  void Write(std::string_view input) override {
    std::string_view text = input;
    if (!carry_.empty()) {
      work_.assign(carry_).append(input);
      text = work_;
    }
    // In slices, so that a long piece is never there three times over as UTF-16 and UTF-8.
    while (text.size() > kSlice) {
      const std::size_t whole = WithoutOpenCharacter(text.substr(0, kSlice));
      sink_.Write(AnsiToUtf8(text.substr(0, whole)));
      text.remove_prefix(whole);
    }
    const std::size_t whole = WithoutOpenCharacter(text);
    const std::string utf8 = AnsiToUtf8(text.substr(0, whole));
    carry_.assign(text.substr(whole));
    sink_.Write(utf8);
  }

  void Finish() override {
    if (carry_.empty()) return;
    const std::string utf8 = AnsiToUtf8(carry_);
    carry_.clear();
    sink_.Write(utf8);
  }

 private:
  static constexpr std::size_t kSlice = std::size_t{64} * 1024;

  IByteSink& sink_;
  std::string carry_;  // a character begun: a lead byte, or up to three bytes of a four-byte sequence
  std::string work_;
};

}  // namespace

bool TUtf8ToAnsiPieces::Convert(std::string_view utf8, std::string& ansi) {
  std::string_view text = utf8;
  if (!carry_.empty()) {
    work_.assign(carry_).append(utf8);
    text = work_;
  }
  const std::size_t good = DecodeUtf8Prefix(text, unicode_);
  const std::string_view rest = text.substr(good);
  // A sequence begun whose last bytes may yet come; whether they fit is seen once they have.
  const bool open = !rest.empty() && rest.size() < Utf8SequenceLength(static_cast<unsigned char>(rest[0]));
  ansi = UnicodeToAnsi(unicode_);
  if (open) {
    carry_.assign(rest);
  } else {
    carry_.clear();
  }
  return rest.empty() || open;
}

std::unique_ptr<TStreamCodec> AnsiToUtf8Stream(IByteSink& sink) { return std::make_unique<TAnsiToUtf8>(sink); }

}  // namespace quillmox::text
