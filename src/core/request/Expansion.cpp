#include "core/request/Expansion.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <stdexcept>

#include "core/crypto/md5.h"
#include "core/request/ConstantTable.h"
#include "core/text/AnsiText.h"
#include "core/text/AsciiCase.h"
#include "core/text/Codecs.h"
#include "core/text/GbkBytes.h"
#include "core/text/ParseInteger.h"

namespace quillmox::request {
namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Lengths of the longest prefix of `pattern` that is also a proper suffix, per prefix length.
std::vector<std::size_t> FailureTable(std::string_view pattern) {
  // Indexed by prefix length, hence one entry more than the pattern has bytes. For "aab" the table
  // is 0, 0, 1, 0: after matching "aa" and then failing, the search can go on as if one "a" had
  // matched.
  std::vector<std::size_t> table(pattern.size() + 1, 0);
  std::size_t k = 0;
  for (std::size_t i = 1; i < pattern.size(); ++i) {
    while (k > 0 && pattern[i] != pattern[k]) k = table[k];
    if (pattern[i] == pattern[k]) ++k;
    table[i + 1] = k;
  }
  return table;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads 1..maxDigits decimal digits at `pos`; false when there are none or too many.
bool ReadNumber(std::string_view text, std::size_t& pos, std::size_t minDigits, std::size_t maxDigits, int& value) {
  // On failure `pos` may already have moved and `value` may hold a partial number, so a caller
  // must give up rather than try another reading from there.
  const std::size_t start = pos;
  value = 0;
  while (pos < text.size() && IsDigit(text[pos]) && pos - start < maxDigits) value = value * 10 + (text[pos++] - '0');
  // A digit still waiting here means the number is longer than maxDigits. Without this test "123"
  // read with a maximum of 2 would pass as 12 and leave the 3 for the next field.
  if (pos < text.size() && IsDigit(text[pos])) return false;
  return pos - start >= minDigits;
}

// `month` must be 1 to 12, since it indexes the table unchecked; ParseDateTime tests the month
// first. The century rule makes 2000 a leap year and 1900 a common one.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

std::string DateText(const TLocalTime& t) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", t.Year, t.Month, t.Day);
  return buffer;
}

// Turns a date the system cannot place into std::invalid_argument, so both stamps of a local time
// fail in the same way as an unreadable date does.
std::int64_t LocalSeconds(const TLocalTime& local) {
  const std::optional<std::int64_t> seconds = text::LocalToUnixSeconds(local);
  if (!seconds) throw std::invalid_argument("'" + DateText(local) + "' cannot be placed in time");
  return *seconds;
}

TLocalTime StartOfDay(TLocalTime t) {
  t.Hour = t.Minute = t.Second = t.Millisecond = 0;
  return t;
}

// The five time tokens, each with a fresh reading of the clock.
std::string ExpandTimeTokens(std::string text, const TClock& clock) {
  // The closing '#' belongs to the searched text, so "#ntime#" cannot match inside "#ntime13#" and
  // the order of these lines does not matter for that. The clock is read before each search,
  // whether or not the token occurs; repeated uses of one token share a reading, but two different
  // tokens may fall on either side of a second.
  text = ReplaceAllNoCase(text, "#ntime#", StampSeconds(clock()));
  text = ReplaceAllNoCase(text, "#ntime13#", StampMillis(clock()));
  text = ReplaceAllNoCase(text, "#dtime#", StampSeconds(StartOfDay(ToLocalTime(clock()))));
  text = ReplaceAllNoCase(text, "#dtime13#", StampMillis(StartOfDay(ToLocalTime(clock()))));
  text = ReplaceAllNoCase(text, "#date#", DateText(ToLocalTime(clock())));
  return text;
}

using TMarkerFunction = std::function<std::string(std::string_view)>;

// Expands the first marker and leaves further ones in the text. The test spares a copy of the text
// when the marker is absent.
void ExpandOnce(std::string& text, std::string_view marker, const TMarkerFunction& f) {
  if (text.find(marker) != std::string::npos) text = ExpandMarker(text, marker, f);
}

// Every step removes the '#' of the marker and no marker function yields a '#', so this ends.
void ExpandAll(std::string& text, std::string_view marker, const TMarkerFunction& f) {
  if (text.find(marker) != std::string::npos) text = ExpandEveryMarker(text, marker, f);
}

// The text between two steps of ExpandEveryMarker: the output so far (`made_`, where the steps
// took place) followed by the input from `cursor_` on, which no step has reached yet.
class TStepText {
 public:
  explicit TStepText(std::string_view input) : input_(input), lastHash_(input.rfind('#')) {}

  // The first marker that begins at or after `from`: one that begins in the output and reaches on
  // into the input, else the first of the input.
  std::size_t Find(std::string_view marker, std::size_t from) const {
    for (std::size_t i = made_.find(marker[0], from); i != std::string::npos; i = made_.find(marker[0], i + 1)) {
      if (HoldsAt(i, marker)) return i;
    }
    const std::size_t inInput = input_.find(marker, cursor_);
    return inInput == std::string_view::npos ? std::string::npos : made_.size() + (inInput - cursor_);
  }

  // The first '#' at or after `from`, npos when none.
  std::size_t FindHash(std::size_t from) const {
    if (from < made_.size()) {
      const std::size_t inMade = made_.find('#', from);
      if (inMade != std::string::npos) return inMade;
      from = made_.size();
    }
    const std::size_t inInput = cursor_ + (from - made_.size());
    if (lastHash_ == std::string_view::npos || inInput > lastHash_) return std::string::npos;
    return made_.size() + (input_.find('#', inInput) - cursor_);
  }

  std::string Piece(std::size_t begin, std::size_t end) const {
    std::string piece;
    if (begin < made_.size()) piece = made_.substr(begin, std::min(end, made_.size()) - begin);
    if (end > made_.size()) {
      const std::size_t from = std::max(begin, made_.size());
      piece.append(input_.substr(cursor_ + (from - made_.size()), end - from));
    }
    return piece;
  }

  // Puts `with` in place of [begin, end).
  void Replace(std::size_t begin, std::size_t end, const std::string& with) {
    if (begin > made_.size()) {  // the input up to the marker goes over to the output unchanged
      const std::size_t count = begin - made_.size();
      made_.append(input_.substr(cursor_, count));
      cursor_ += count;
    }
    std::string tail;
    if (end < made_.size()) {
      tail = made_.substr(end);
    } else {
      cursor_ += end - made_.size();
    }
    made_.resize(begin);
    made_ += with;
    made_ += tail;
  }

  std::string Finish() && {
    made_.append(input_.substr(cursor_));
    return std::move(made_);
  }

 private:
  bool HoldsAt(std::size_t at, std::string_view marker) const {
    if (made_.size() + (input_.size() - cursor_) - at < marker.size()) return false;
    for (std::size_t i = 0; i < marker.size(); ++i) {
      const std::size_t j = at + i;
      if ((j < made_.size() ? made_[j] : input_[cursor_ + (j - made_.size())]) != marker[i]) return false;
    }
    return true;
  }

  std::string_view input_;
  std::size_t lastHash_;
  std::string made_;
  std::size_t cursor_ = 0;
};

std::string RandomToken(std::string_view inner, TRandomGenerator& random, const TExpansionLimits& limits) {
  // An empty or unreadable count makes ParseInteger throw. A zero or negative count passes the
  // limit and yields no digits.
  const std::int32_t count = text::ParseInteger(inner);
  // Checked before RandomDigits reserves its memory, so a huge count fails with a message instead
  // of a huge allocation.
  if (count > limits.MaxRandomDigits) {
    throw EExpansionTooLarge("#rd" + std::string(inner) + "# asks for " + std::to_string(count) +
                             " random digits; at most " + std::to_string(limits.MaxRandomDigits) + " are made");
  }
  return RandomDigits(count, random);
}

std::string ZdateToken(std::string_view inner) { return StampSeconds(ParseDateTime(inner)); }

std::string Md5Token(std::string_view inner) { return crypto::MD5TextHex(inner); }

// `f` of the bytes a token's text stands for: the GBK bytes as typed, or the UTF-8 they go out as.
template <class F>
std::string OfTokenBytes(records::TParamCharset charset, std::string_view inner, const F& f) {
  return charset == records::TParamCharset::Utf8 ? f(text::AnsiToUtf8(inner)) : f(inner);
}

// The number between `marker` at `at` and the next '#'; `next` is set behind that '#'.
std::int32_t LoopNumber(std::string_view params, std::size_t at, std::size_t markerSize, std::size_t& next) {
  // For "a#xhs1##xhe10#b" and the first marker at 1, the number begins at 5 and closes at 6,
  // giving 1 with `next` at 7.
  const std::size_t begin = at + markerSize;
  const std::size_t close = params.find('#', begin);
  // An unclosed marker is read as an empty number, which ParseInteger refuses, so the caller gets
  // its exception rather than a guessed bound.
  if (close == std::string_view::npos) {
    next = params.size();
    return text::ParseInteger(std::string_view());
  }
  next = close + 1;
  return text::ParseInteger(params.substr(begin, close - begin));
}

}  // namespace

TTimePoint SystemNow() { return std::chrono::system_clock::now(); }

// A Knuth-Morris-Pratt search over folded copies, while the output is cut from the original text,
// so unmatched parts keep their case. Positions are shared between the two, which requires that
// folding keeps the length.
std::string ReplaceAllNoCase(std::string_view text, std::string_view from, std::string_view to, std::size_t maxBytes) {
  if (from.empty() || from.size() > text.size()) {
    if (text.size() > maxBytes) throw std::length_error("the text is longer than its limit");
    return std::string(text);
  }
  const std::string folded = text::LowerAscii(text);
  const std::string pattern = text::LowerAscii(from);
  const std::vector<std::size_t> failure = FailureTable(pattern);

  std::string out;
  out.reserve(std::min(text.size(), maxBytes));
  const auto append = [&](std::string_view piece) {
    // `out` never exceeds maxBytes, so the subtraction cannot wrap; adding the sizes first could
    // overflow when maxBytes is npos.
    if (piece.size() > maxBytes - out.size()) throw std::length_error("the text would grow beyond its limit");
    out.append(piece);
  };
  std::size_t copied = 0;        // text before this is already in `out`
  std::size_t nextBoundary = 0;  // the next position where a character begins
  std::size_t matched = 0;
  for (std::size_t i = 0; i < folded.size(); ++i) {
    while (matched > 0 && folded[i] != pattern[matched]) matched = failure[matched];
    if (folded[i] == pattern[matched]) ++matched;
    // Walk the character boundaries up to the start of a possible match.
    if (matched == pattern.size()) {
      // In a two-byte character the second byte can equal an ASCII letter. With a lead byte at 0
      // and 'a' at 1, a search for "a" matches at 1, but the walk steps from 0 to 2 and the match
      // is refused. `nextBoundary` only moves forward, which keeps the whole pass linear.
      const std::size_t start = i + 1 - pattern.size();
      while (nextBoundary < start) nextBoundary += (text::IsGbkLeadByte(text[nextBoundary]) ? 2 : 1);
      // The second test refuses overlaps: "aa" in "aaa" matches at 0 and sets `copied` to 2, so
      // the match at 1 is dropped and the last "a" is copied unchanged.
      if (start == nextBoundary && start >= copied) {
        append(text.substr(copied, start - copied));
        append(to);
        copied = i + 1;
      }
      // Falls back after refused matches too, so a valid one that overlaps them is still found. It
      // also brings `matched` below the pattern size, which the next comparison relies on.
      matched = failure[matched];
    }
  }
  append(text.substr(copied));
  return out;
}

std::string StampMillis(TTimePoint moment) {
  return std::to_string(duration_cast<milliseconds>(moment.time_since_epoch()).count());
}

std::string StampSeconds(TTimePoint moment) {
  return std::to_string(duration_cast<seconds>(moment.time_since_epoch()).count());
}

// Through whole seconds, not a time point: the dates of "#zdate" reach from year 1 to 9999, far
// beyond the nanoseconds of a time point.
std::string StampSeconds(const TLocalTime& local) { return std::to_string(LocalSeconds(local)); }
// The milliseconds are added to the whole second, also before 1970: second -1 with 250 ms gives
// -750.
std::string StampMillis(const TLocalTime& local) {
  return std::to_string(LocalSeconds(local) * 1000 + local.Millisecond);
}

// Reads strictly from left to right, with `pos` behind the last byte used. Each separator test
// checks the length before it reads and steps over the byte, so text that ends early fails instead
// of being read past its end.
TLocalTime ParseDateTime(std::string_view text) {
  const auto fail = [&]() -> TLocalTime {
    throw std::invalid_argument("'" + std::string(text) + "' is not a valid date and time");
  };
  TLocalTime t;
  std::size_t pos = 0;
  if (!ReadNumber(text, pos, 4, 4, t.Year) || t.Year == 0) return fail();
  if (pos >= text.size() || text[pos++] != '-' || !ReadNumber(text, pos, 1, 2, t.Month)) return fail();
  if (pos >= text.size() || text[pos++] != '-' || !ReadNumber(text, pos, 1, 2, t.Day)) return fail();
  // A date alone is complete, but once anything follows it, hour and minute are both required and
  // only the seconds may be missing.
  if (pos < text.size()) {
    if (text[pos++] != ' ' || !ReadNumber(text, pos, 1, 2, t.Hour)) return fail();
    if (pos >= text.size() || text[pos++] != ':' || !ReadNumber(text, pos, 1, 2, t.Minute)) return fail();
    if (pos < text.size() && (text[pos++] != ':' || !ReadNumber(text, pos, 1, 2, t.Second))) return fail();
    if (pos != text.size()) return fail();
  }
  // The month test must come before DaysInMonth, which indexes by it. "2023-2-29" fails here, as
  // that February has 28 days.
  if (t.Month < 1 || t.Month > 12 || t.Day < 1 || t.Day > DaysInMonth(t.Year, t.Month)) return fail();
  // No lower bounds are needed, because ReadNumber accepts no sign.
  if (t.Hour > 23 || t.Minute > 59 || t.Second > 59) return fail();
  return t;
}

// A failed exchange reloads `state` with the value another thread stored, and the step is computed
// again from it, so each successful draw advances the sequence by one. Relaxed order is enough
// because no other data depends on the state.
std::uint32_t TRandomGenerator::Draw(std::uint32_t below) {
  std::uint32_t state = state_.load(std::memory_order_relaxed);
  std::uint32_t next;
  do {
    next = state * 134775813u + 1u;
  } while (!state_.compare_exchange_weak(state, next, std::memory_order_relaxed));
  // Scales the full 32-bit state to 0..below-1 through a 64-bit product. From state 0 the next
  // state is 1, and Draw(10) gives 10 >> 32 = 0.
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(next) * below) >> 32);
}

TRandomGenerator& ProcessRandom() {
  static TRandomGenerator generator(0);
  return generator;
}

std::string RandomDigits(std::int32_t n, TRandomGenerator& generator) {
  std::string digits;
  if (n <= 0) return digits;
  digits.reserve(static_cast<std::size_t>(n));
  std::uint32_t first = generator.Draw(10);
  // A leading zero is replaced by a second draw from 1 to 9, so n digits cost n or n + 1 draws.
  // From state 0 the first draw is 0 and the second gives 0 + 1, so the first digit is '1'.
  if (first == 0) first = generator.Draw(9) + 1;
  digits.push_back(static_cast<char>('0' + first));
  for (std::int32_t i = 1; i < n; ++i) digits.push_back(static_cast<char>('0' + generator.Draw(10)));
  return digits;
}

// For "a#rd6#b" with marker "#rd", `after` is "6#b", Inner "6" and Rest "b". The result is built
// in a string of its own, so a caller may assign it back to the text that the views point into.
std::string ExpandMarker(std::string_view text, std::string_view marker,
                         const std::function<std::string(std::string_view)>& f) {
  const std::size_t at = text.find(marker);
  if (at == std::string_view::npos) return std::string(text);
  const std::string_view after = text.substr(at + marker.size());
  const std::size_t close = after.find('#');
  const std::string_view inner = close == std::string_view::npos ? std::string_view() : after.substr(0, close);
  const std::string_view rest = close == std::string_view::npos ? after : after.substr(close + 1);
  std::string out(text.substr(0, at));
  out += f(inner);
  out += rest;
  return out;
}

std::string ExpandEveryMarker(std::string_view text, std::string_view marker,
                              const std::function<std::string(std::string_view)>& f) {
  if (marker.empty()) return std::string(text);
  TStepText steps(text);
  // No marker that could still come first begins before `from`: a step changes only what follows
  // its marker's start, and a marker reaches back from there at most its length less one.
  std::size_t from = 0;
  for (std::size_t at = steps.Find(marker, from); at != std::string::npos; at = steps.Find(marker, from)) {
    const std::size_t innerBegin = at + marker.size();
    const std::size_t close = steps.FindHash(innerBegin);
    const std::size_t innerEnd = close == std::string::npos ? innerBegin : close;
    const std::size_t restBegin = close == std::string::npos ? innerBegin : close + 1;
    const std::string expanded = f(steps.Piece(innerBegin, innerEnd));
    steps.Replace(at, restBegin, expanded);
    from = at >= marker.size() - 1 ? at - (marker.size() - 1) : 0;
  }
  return std::move(steps).Finish();
}

std::string ExpandUrlTokens(std::string text, const TClock& clock, TRandomGenerator& random,
                            const TExpansionLimits& limits) {
  return ExpandUrlTokensFor(records::TParamCharset::Gbk, std::move(text), clock, random, limits);
}

std::string ExpandParamTokens(std::string text, const TClock& clock, TRandomGenerator& random,
                              const TExpansionLimits& limits) {
  return ExpandParamTokensFor(records::TParamCharset::Gbk, std::move(text), clock, random, limits);
}

std::string ExpandUrlTokensFor(records::TParamCharset charset, std::string text, const TClock& clock,
                               TRandomGenerator& random, const TExpansionLimits& limits) {
  text = ExpandTimeTokens(std::move(text), clock);
  ExpandOnce(text, "#rd", [&](std::string_view inner) { return RandomToken(inner, random, limits); });
  ExpandAll(text, "#zdate", ZdateToken);
  ExpandAll(text, "#md5", [charset](std::string_view inner) { return OfTokenBytes(charset, inner, Md5Token); });
  return text;
}

std::string ExpandParamTokensFor(records::TParamCharset charset, std::string text, const TClock& clock,
                                 TRandomGenerator& random, const TExpansionLimits& limits) {
  const bool utf8 = charset == records::TParamCharset::Utf8;
  text = ExpandTimeTokens(std::move(text), clock);
  ExpandOnce(text, "#utf8",
             [utf8](std::string_view inner) { return utf8 ? std::string(inner) : text::AnsiToUtf8(inner); });
  ExpandAll(text, "#zdate", ZdateToken);
  ExpandOnce(text, "#rd", [&](std::string_view inner) { return RandomToken(inner, random, limits); });
  ExpandAll(text, "#url",
            [charset](std::string_view inner) { return OfTokenBytes(charset, inner, text::UrlEncodeForm); });
  ExpandAll(text, "#aurl", [](std::string_view inner) { return text::UrlEncodeForm(text::AnsiToUtf8(inner)); });
  ExpandAll(text, "#md5", [charset](std::string_view inner) { return OfTokenBytes(charset, inner, Md5Token); });
  return text;
}

namespace {

EExpansionTooLarge TooLarge(const records::Constant& constant, const char* what, std::size_t maxBytes) {
  return EExpansionTooLarge("the constant " + constant.Name + " makes the " + what + " longer than " +
                            std::to_string(maxBytes) + " bytes");
}

}  // namespace

void SubstituteConstants(std::string& url, std::string& params, const std::vector<records::Constant>& constants,
                         const TExpansionLimits& limits) {
  TConstantTable table(constants);
  const std::size_t maxBytes = limits.MaxExpandedBytes;
  // Constant by constant the URL comes first: a failure in the parameter string counts only when
  // it comes with an earlier constant than the URL's.
  const std::optional<std::size_t> urlFailure = table.Substitute(url, maxBytes);
  const std::optional<std::size_t> paramsFailure =
      table.Substitute(params, maxBytes, urlFailure.value_or(constants.size()));
  if (paramsFailure) throw TooLarge(constants[*paramsFailure], "parameter string", maxBytes);
  if (urlFailure) throw TooLarge(constants[*urlFailure], "URL", maxBytes);
}

// The URL goes first and so takes its random digits from the generator before the parameter string
// does. An unreadable token throws before the constants are read, and an empty `readConstants`
// skips that step.
TExpandedRequest ExpandRequest(std::string url, std::string params, const TClock& clock,
                               const std::function<std::vector<records::Constant>()>& readConstants,
                               TRandomGenerator& random, const TExpansionLimits& limits) {
  TExpandedRequest expanded;
  expanded.Url = ExpandUrlTokens(std::move(url), clock, random, limits);
  expanded.Params = ExpandParamTokens(std::move(params), clock, random, limits);
  if (readConstants) SubstituteConstants(expanded.Url, expanded.Params, readConstants(), limits);
  return expanded;
}

// For "a#xhs1##xhe10#b" the result is Prefix "a", Start 1, End 10 and Suffix "b". Text between the
// first number's '#' and "#xhe" is not kept, and the bounds are not compared with each other.
TLoopRange ParseLoopRange(std::string_view params) {
  TLoopRange range;
  const std::size_t start = params.find("#xhs");
  if (start == std::string_view::npos) return range;
  range.Prefix = std::string(params.substr(0, start));
  std::size_t next = 0;
  range.Start = LoopNumber(params, start, 4, next);
  // Searches from behind the "#xhs" marker, not from `next`, so in "#xhs1#xhe5#" a single '#' both
  // closes the first number and opens the end marker.
  const std::size_t end = params.find("#xhe", start + 4);
  if (end == std::string_view::npos) return range;
  range.End = LoopNumber(params, end, 4, next);
  range.Suffix = std::string(params.substr(next));
  return range;
}

}  // namespace quillmox::request
