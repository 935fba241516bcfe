// The one-pass expansion against the step-by-step one it replaced (SequentialExpansion.h), on
// generated texts and constants tables: the same texts, or the same error, every time. The cases
// come from fixed seeds, so a failure names the seed and the case and comes again on every run.
//
// The generators draw from a few bytes that make the hard cases common: '#' (the first byte of
// most names and of every marker), letters in both cases, lead bytes of GBK alone and before a
// letter (a trail byte that a case-blind compare must not fold), names that share their ends, values
// that hold other names or end in half a character, repeated names, and limits just around the
// texts' sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "SequentialExpansion.h"
#include "core/crypto/md5.h"
#include "core/records/Constants.h"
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

  // ASCII letters flipped in case at random, lead and trail bytes included.
  std::string CaseVariant(std::string text) {
    for (char& c : text) {
      if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && Chance(50)) c = static_cast<char>(c ^ 0x20);
    }
    return text;
  }

  std::string Bytes(const std::vector<std::string>& pieces, std::size_t most) {
    std::string bytes;
    for (std::size_t n = Below(most + 1); n > 0; --n) bytes += OneOf(pieces);
    return bytes;
  }

  // Up to `most` constants, the values of about `emptyPercent` of them empty.
  std::vector<records::Constant> Table(std::size_t most, std::size_t emptyPercent) {
    std::vector<records::Constant> table;
    for (std::size_t n = 1 + Below(most); n > 0; --n) table.push_back({Name(table), ""});
    for (records::Constant& constant : table) constant.Value = Chance(emptyPercent) ? "" : Value(table);
    return table;
  }

  // Names, pieces of names and bytes of kPieces, one after another.
  std::string Text(const std::vector<records::Constant>& table, std::size_t most) {
    std::string text;
    for (std::size_t n = Below(most + 1); n > 0; --n) {
      const std::string& name = table[Below(table.size())].Name;
      const std::size_t kind = Below(10);
      if (kind < 5) {
        text += CaseVariant(name);
      } else if (kind < 7 && !name.empty()) {
        const std::size_t cut = Below(name.size());
        text += Chance(50) ? name.substr(0, cut) : name.substr(cut);
      } else {
        text += OneOf(kPieces);
      }
    }
    return text;
  }

  static inline const std::vector<std::string> kPieces = {
      "#", "#",        "#",        "a",        "A",        "b",    "B",    "k", "1",    "=",    "&",
      " ", "\xB0\xA1", "\x81\x41", "\x81\x61", "\xD6\xD0", "\x81", "\xA1", "@", "\xFF", "\x80",
  };

 private:
  std::string Name(const std::vector<records::Constant>& earlier) {
    if (Chance(3)) return "";
    if (!earlier.empty() && Chance(10)) return CaseVariant(OneOf(earlier).Name);
    const std::string inner = Bytes(kPieces, 3);
    if (Chance(60)) return "#" + inner + "#";
    return inner.empty() ? "a" : inner;
  }

  std::string Value(const std::vector<records::Constant>& table) {
    std::string value = Bytes(kPieces, 3);
    if (Chance(20)) value.insert(Below(value.size() + 1), CaseVariant(OneOf(table).Name));
    if (Chance(5)) value += "\x81";
    return value;
  }

  std::mt19937_64 random_;
};

std::string Described(const std::vector<records::Constant>& table, const std::string& url, const std::string& params,
                      std::size_t maxBytes) {
  std::string text = "url '" + Shown(url) + "' params '" + Shown(params) + "' max " + std::to_string(maxBytes) + "\n";
  for (const records::Constant& constant : table)
    text += "  '" + Shown(constant.Name) + "' = '" + Shown(constant.Value) + "'\n";
  return text;
}

struct TOutcome {
  std::string Url, Params, Error;
  bool operator==(const TOutcome&) const = default;
};

template <class Substitute>
TOutcome Outcome(Substitute substitute, std::string url, std::string params) {
  TOutcome outcome;
  try {
    substitute(url, params);
    outcome.Url = std::move(url);
    outcome.Params = std::move(params);
  } catch (const request::EExpansionTooLarge& error) {
    outcome.Error = error.what();
  }
  return outcome;
}

struct TConstantsRun {
  std::uint64_t Seed;
  int Cases;
  std::size_t Constants;     // at most in a table
  std::size_t Items;         // names and bytes, at most in a text
  std::size_t EmptyPercent;  // of the values
};

void CompareConstants(const TConstantsRun& run) {
  const std::uint64_t seed = run.Seed;
  TCaseMaker make(seed);
  for (int i = 0; i < run.Cases; ++i) {
    const std::vector<records::Constant> table = make.Table(run.Constants, run.EmptyPercent);
    const std::size_t items = run.Items;
    const std::string url = make.Text(table, items / 4);
    const std::string params = make.Text(table, items);
    request::TExpansionLimits limits;
    if (make.Chance(25)) {  // around the texts' sizes, below them too
      limits.MaxExpandedBytes = std::max(url.size(), params.size()) + make.Below(12);
      limits.MaxExpandedBytes -= std::min(limits.MaxExpandedBytes, make.Below(8));
    }
    const TOutcome want = Outcome(
        [&](std::string& u, std::string& p) { sequential::SubstituteConstants(u, p, table, limits); }, url, params);
    const TOutcome got = Outcome(
        [&](std::string& u, std::string& p) { request::SubstituteConstants(u, p, table, limits); }, url, params);
    ASSERT_EQ(got, want) << "seed " << seed << " case " << i << ": "
                         << Described(table, url, params, limits.MaxExpandedBytes) << "want '" << Shown(want.Url)
                         << "' '" << Shown(want.Params) << "' " << want.Error << "\ngot  '" << Shown(got.Url) << "' '"
                         << Shown(got.Params) << "' " << got.Error;
  }
}

TEST(ExpansionEquivalence, ConstantsAsReplacedOneAfterAnother) {
  const TConstantsRun runs[] = {
      {1, 20000, 6, 12, 10},  // small tables, every byte class close together
      {2, 5000, 12, 40, 10},  // names of the table side by side, values full of names
      {3, 300, 60, 400, 10},  // long texts with many replacements next to each other
      {6, 3000, 4, 60, 70},   // runs of names that vanish, so that names form across many of them
  };
  for (const TConstantsRun& run : runs) CompareConstants(run);
}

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
