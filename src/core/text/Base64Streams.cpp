// Base64 a piece at a time. Encoding keeps back the bytes of an unfinished group of three; decoding
// keeps back the last two characters as well, which may be the final "=" that the decoder drops.
#include <array>
#include <cstdint>
#include <cstring>

#include "core/text/CodecStreams.h"

namespace quillmox::text {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two characters of every 12 bits, so that a group of three bytes takes two look-ups.
constexpr std::array<std::array<char, 2>, 4096> MakePairs() {
  std::array<std::array<char, 2>, 4096> pairs{};
  for (std::size_t v = 0; v < 4096; ++v) pairs[v] = {kAlphabet[v >> 6], kAlphabet[v & 63]};
  return pairs;
}
constexpr auto kPairs = MakePairs();

// The decoder's values as 32-bit words: -1 (all bits set) for every byte outside the alphabet.
constexpr std::array<std::uint32_t, 256> MakeValues() {
  std::array<std::uint32_t, 256> values{};
  for (auto& v : values) v = 0xFFFFFFFFU;
  for (std::uint32_t i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = i;
  return values;
}
constexpr auto kValues = MakeValues();

class TBase64Encoder final : public TStreamCodec {
 public:
  explicit TBase64Encoder(IByteSink& sink) : out_(sink) {}

  void Write(std::string_view bytes) override {
    ForWholeGroups<3, 0>(carry_, bytes, [this](std::string_view groups) { Encode(groups); });
    out_.Drain();
  }

  void Finish() override {
    const auto* p = reinterpret_cast<const unsigned char*>(carry_.data());
    if (carry_.size() == 1) {
      const char group[4] = {kAlphabet[p[0] >> 2], kAlphabet[(p[0] & 3) << 4], '=', '='};
      out_.Append(std::string_view(group, 4));
    } else if (carry_.size() == 2) {
      const char group[4] = {kAlphabet[p[0] >> 2], kAlphabet[((p[0] & 3) << 4) | (p[1] >> 4)],
                             kAlphabet[(p[1] & 15) << 2], '='};
      out_.Append(std::string_view(group, 4));
    }
    carry_.clear();
    out_.Drain();
  }

 private:
  void Encode(std::string_view groups) {
    std::string& out = out_.Bytes();
    const std::size_t at = out.size();
    out.resize(at + groups.size() / 3 * 4);
    char* q = out.data() + at;
    const auto* p = reinterpret_cast<const unsigned char*>(groups.data());
    for (std::size_t i = 0; i < groups.size(); i += 3, q += 4) {
      const std::uint32_t v = (std::uint32_t{p[i]} << 16) | (std::uint32_t{p[i + 1]} << 8) | p[i + 2];
      std::memcpy(q, kPairs[v >> 12].data(), 2);
      std::memcpy(q + 2, kPairs[v & 0xFFF].data(), 2);
    }
  }

  TStageOutput out_;
  std::string carry_;
};

// The three bytes of a group, each formula as Base64Decode has it (a value of -1 sets every bit).
inline char First(std::uint32_t a, std::uint32_t b) { return static_cast<char>(((a * 4) & 0xFC) | ((b >> 4) & 3)); }
inline char Second(std::uint32_t b, std::uint32_t c) {
  return static_cast<char>(((b * 16) & 0xF0) | ((c >> 2) & 0x0F));
}
inline char Third(std::uint32_t c, std::uint32_t d) { return static_cast<char>((((c * 64) & 0xC0) | d) & 0xFF); }

class TBase64Decoder final : public TStreamCodec {
 public:
  explicit TBase64Decoder(IByteSink& sink) : out_(sink) {}

  void Write(std::string_view text) override {
    ForWholeGroups<4, 2>(carry_, text, [this](std::string_view groups) { Decode(groups); });
    out_.Drain();
  }

  void Finish() override {
    std::string_view rest = carry_;
    if (!rest.empty() && rest.back() == '=') {
      rest.remove_suffix(1);
      if (!rest.empty() && rest.back() == '=') rest.remove_suffix(1);
    }
    const std::size_t whole = rest.size() / 4 * 4;
    Decode(rest.substr(0, whole));
    const std::string_view last = rest.substr(whole);
    auto value = [&](std::size_t k) { return kValues[static_cast<unsigned char>(last[k])]; };
    if (last.size() == 2) {
      out_.Push(First(value(0), value(1)));
    } else if (last.size() == 3) {
      out_.Push(First(value(0), value(1)));
      out_.Push(Second(value(1), value(2)));
    }
    carry_.clear();
    out_.Drain();
  }

 private:
  void Decode(std::string_view groups) {
    std::string& out = out_.Bytes();
    const std::size_t at = out.size();
    out.resize(at + groups.size() / 4 * 3);
    char* q = out.data() + at;
    const auto* p = reinterpret_cast<const unsigned char*>(groups.data());
    for (std::size_t i = 0; i < groups.size(); i += 4, q += 3) {
      const std::uint32_t a = kValues[p[i]], b = kValues[p[i + 1]], c = kValues[p[i + 2]], d = kValues[p[i + 3]];
      q[0] = First(a, b);
      q[1] = Second(b, c);
      q[2] = Third(c, d);
    }
  }

  TStageOutput out_;
  std::string carry_;
};

}  // namespace

std::unique_ptr<TStreamCodec> Base64EncodeStream(IByteSink& sink) { return std::make_unique<TBase64Encoder>(sink); }
std::unique_ptr<TStreamCodec> Base64DecodeStream(IByteSink& sink) { return std::make_unique<TBase64Decoder>(sink); }

}  // namespace quillmox::text
