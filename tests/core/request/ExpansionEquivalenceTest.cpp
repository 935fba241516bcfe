// The one-pass expansion against the step-by-step one it replaced (SequentialExpansion.h), on
// generated texts: the same texts, or the same error, every time. The cases come from fixed seeds,
// so a failure names the case and comes again on every run.
//
// The generators draw from pieces that make the hard cases common: '#' (the first byte of every
// marker), markers cut in two, and results that complete a marker before them.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "SequentialExpansion.h"
#include "core/crypto/md5.h"
#include "core/request/Expansion.h"

using namespace quillmox;
namespace sequential = quillmox::testing::sequential;

namespace {

// The bytes of a case with every byte outside printable ASCII as \xHH.
std::string Shown(std::string_view bytes) {
  std::string shown;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && c != '\\') {
      shown.push_back(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
      shown += escaped;
    }
  }
  return shown;
}

class TCaseMaker {
 public:
  explicit TCaseMaker(std::uint64_t seed) : random_(seed) {}

  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(random_() % n); }
  bool Chance(std::size_t percent) { return Below(100) < percent; }
  template <class T>
  const T& OneOf(const std::vector<T>& items) {
    return items[Below(items.size())];
  }

  std::string Bytes(const std::vector<std::string>& pieces, std::size_t most) {
    std::string bytes;
    for (std::size_t n = Below(most + 1); n > 0; --n) bytes += OneOf(pieces);
    return bytes;
  }

 private:
  std::mt19937_64 random_;
};

TEST(ExpansionEquivalence, MarkersAsExpandedFromTheStartEachTime) {
  const std::vector<std::string> markers = {"#", "#m", "#md5", "#url", "#aurl"};
  // None yields a '#', as no marker function of the program does; some yield the rest of a marker.
  const std::vector<std::function<std::string(std::string_view)>> functions = {
      [](std::string_view inner) { return "d5" + std::string(inner); },
      [](std::string_view) { return std::string(); },
      [](std::string_view inner) { return "md5" + std::string(inner); },
      [](std::string_view inner) { return std::string(inner) + "rl"; },
      [](std::string_view inner) { return crypto::MD5TextHex(inner); },
      [](std::string_view inner) { return std::string(inner.rbegin(), inner.rend()); },
  };
  const std::vector<std::string> pieces = {"#", "#",   "#", "#m", "#md5", "#url", "#aurl", "m",  "d5",
                                           "5", "md5", "u", "rl", "url",  "a",    "x",     "5#", "\xB0\xA1"};
  TCaseMaker make(4);
  for (int i = 0; i < 20000; ++i) {
    const std::string& marker = make.OneOf(markers);
    const std::size_t function = make.Below(functions.size());
    const std::string text = make.Bytes(pieces, 16);
    ASSERT_EQ(request::ExpandEveryMarker(text, marker, functions[function]),
              sequential::ExpandEveryMarker(text, marker, functions[function]))
        << "case " << i << ": marker " << marker << ", function " << function << ", text '" << Shown(text) << "'";
  }
}

TEST(ExpansionEquivalence, TokensOfTheUrlAndTheParameters) {
  const std::vector<std::string> pieces = {
      "#ntime#",  "#NTime13#", "#dtime#", "#dtime13#", "#date#",   "#rd3#", "#rd", "#zdate2018-12-17#",
      "#zdate",   "#md5",      "#MD5",    "#url",      "#aurl",    "#utf8", "#",   "#",
      "2018-1-2", " 3:04",     "abc",     "\xD6\xD0",  "\xB0\xA1", "=",     "&",   "m",
      "d5",       "url",       "5",
  };
  const request::TClock clock = [] { return request::TTimePoint(std::chrono::milliseconds(1545013230456LL)); };
  const request::TExpansionLimits limits{.MaxRandomDigits = 4};
  const auto outcome = [&](auto expand, const std::string& text) {
    request::TRandomGenerator fresh;
    try {
      return expand(text, clock, fresh, limits);
    } catch (const std::exception& error) {  // an unreadable date or count, or a count past the limit
      return "error: " + std::string(error.what());
    }
  };
  TCaseMaker make(5);
  for (int i = 0; i < 5000; ++i) {
    const std::string text = make.Bytes(pieces, 10);
    ASSERT_EQ(outcome(request::ExpandUrlTokens, text), outcome(sequential::ExpandUrlTokens, text))
        << "case " << i << ": '" << Shown(text) << "'";
    ASSERT_EQ(outcome(request::ExpandParamTokens, text), outcome(sequential::ExpandParamTokens, text))
        << "case " << i << ": '" << Shown(text) << "'";
  }
}

}  // namespace
