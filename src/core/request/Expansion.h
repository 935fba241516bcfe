#pragma once
// Expansion of the built-in tokens ("#ntime#", "#rd6#", "#md5…#", …) and the user constants in the
// URL and the parameter string of a request, the loop-range reader of "#xhs…##xhe…#", and the
// shared pieces: the case-blind replace-all, the timestamps and the process-wide random digits.
//
// All texts are ANSI text. Nothing here keeps state except the process-wide random generator.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/Constants.h"
#include "core/records/ParamCharset.h"
#include "core/text/LocalTime.h"

namespace quillmox::request {

using text::FromLocalTime;
using text::TLocalTime;
using text::ToLocalTime;
using text::TTimePoint;
// Where "now" comes from; read anew for every time token.
using TClock = std::function<TTimePoint()>;
TTimePoint SystemNow();

// Bounds on what expansion makes of its texts: a "#rd" count and constants that name later
// constants would otherwise grow a text past any memory.
struct TExpansionLimits {
  std::int32_t MaxRandomDigits = 1 << 20;                // what one "#rd" may ask for
  std::size_t MaxExpandedBytes = std::size_t{64} << 20;  // the URL or the parameter string, constants in
};

// Expansion would make more than a limit allows; what() says which (ANSI text).
class EExpansionTooLarge : public std::length_error {
 public:
  using std::length_error::length_error;
};

// Every occurrence of `from` replaced by `to`. ASCII letters compare regardless of case, every other
// byte exactly; a match begins only where a code page 936 character of `text` begins. Matches are
// taken left to right without overlap in the text as it was; inserted text is never searched. An
// empty `from` leaves the text alone. Linear in the sizes of text and result. Throws
// std::length_error, before the result grows past it, when it would be longer than maxBytes.
std::string ReplaceAllNoCase(std::string_view text, std::string_view from, std::string_view to,
                             std::size_t maxBytes = std::string::npos);

// Milliseconds and whole seconds of Unix time, each truncated toward zero, as decimal text.
std::string StampMillis(TTimePoint moment);
std::string StampSeconds(TTimePoint moment);
// The same for a local wall-clock date-time, which is first placed on the time line by the local
// time zone (the system's rules, TZ included), right for every year from 1 to 9999. Throws
// std::invalid_argument when the system cannot place it.
std::string StampMillis(const TLocalTime& local);
std::string StampSeconds(const TLocalTime& local);

// "yyyy-M-d" with a four-digit year from 0001 and one- or two-digit month and day, optionally one space and
// "h:m" or "h:m:s" (one or two digits each, 24-hour clock). Throws std::invalid_argument
// "'<text>' is not a valid date and time" for anything else, an impossible date included.
TLocalTime ParseDateTime(std::string_view text);

// The 32-bit linear congruential generator behind "#rd": state = state * 134775813 + 1, and a draw
// below m is (state * m) >> 32. A draw is one atomic step, so concurrent callers never share a state.
class TRandomGenerator {
 public:
  explicit TRandomGenerator(std::uint32_t state = 0) : state_(state) {}
  std::uint32_t Draw(std::uint32_t below);
  std::uint32_t State() const { return state_.load(); }

 private:
  std::atomic<std::uint32_t> state_;
};
// The one generator of the process; it starts at state 0 and is never seeded, so the n-th draw
// after start is the same in every run.
TRandomGenerator& ProcessRandom();

// n digits that never start with '0'; empty for n <= 0.
std::string RandomDigits(std::int32_t n, TRandomGenerator& generator = ProcessRandom());

// Prefix + f(Inner) + Rest, where Prefix is the text before the first `marker`, Inner the text
// behind it up to its first '#', Rest what follows that '#'. Without a '#' behind the marker Inner
// is empty and Rest is all of it. The text must hold the marker.
std::string ExpandMarker(std::string_view text, std::string_view marker,
                         const std::function<std::string(std::string_view)>& f);

// What applying ExpandMarker as long as the text holds `marker` makes of it, in one pass: each
// step takes the first marker of the text as the step before left it, which may begin in text
// already passed (a marker cut in two by an earlier token's place, "#m" + "d5…"). `f` must never
// yield the marker's first byte, or (as with the repeated steps) there may be no end; an empty
// marker leaves the text alone.
std::string ExpandEveryMarker(std::string_view text, std::string_view marker,
                              const std::function<std::string(std::string_view)>& f);

// The built-in tokens of the URL: the five time tokens, then the first "#rd", every "#zdate" and
// every "#md5". A "#rd" count beyond the limit throws EExpansionTooLarge.
std::string ExpandUrlTokens(std::string text, const TClock& clock, TRandomGenerator& random = ProcessRandom(),
                            const TExpansionLimits& limits = {});
// The built-in tokens of the parameter string: the five time tokens, then the first "#utf8", every
// "#zdate", the first "#rd", every "#url", every "#aurl" and every "#md5".
std::string ExpandParamTokens(std::string text, const TClock& clock, TRandomGenerator& random = ProcessRandom(),
                              const TExpansionLimits& limits = {});
// The same for a request of that 参数编码; with GBK they are the two above. With UTF-8 the texts are
// to go out as UTF-8 (core/request/SentCharset.h), and the tokens take them as UTF-8 text that is
// converted only at the send, so that matching still walks their GBK characters: "#md5" and "#url"
// work on the UTF-8 bytes of their text, "#utf8" leaves its text as it is for that conversion, and
// "#aurl" is what it always is. The bytes "#utf8…#" and "#aurl…#" put on the wire are therefore
// the same with either charset.
std::string ExpandUrlTokensFor(records::TParamCharset charset, std::string text, const TClock& clock,
                               TRandomGenerator& random, const TExpansionLimits& limits);
std::string ExpandParamTokensFor(records::TParamCharset charset, std::string text, const TClock& clock,
                                 TRandomGenerator& random, const TExpansionLimits& limits);
// Each constant in turn, URL first, then the parameter string; values are inserted as they stand.
// Throws EExpansionTooLarge, naming the constant, once either text would grow past the limit.
void SubstituteConstants(std::string& url, std::string& params, const std::vector<records::Constant>& constants,
                         const TExpansionLimits& limits = {});

struct TExpandedRequest {
  std::string Url;
  std::string Params;
};
// The whole expansion of one submission: URL tokens, parameter tokens, then the constants, which
// are read (from Config.ini at every run) only after both texts have their tokens expanded.
// Fails (std::invalid_argument, ANSI text) for an unreadable "#rd" count or "#zdate" date, and
// with EExpansionTooLarge past a limit.
TExpandedRequest ExpandRequest(std::string url, std::string params, const TClock& clock,
                               const std::function<std::vector<records::Constant>()>& readConstants,
                               TRandomGenerator& random = ProcessRandom(), const TExpansionLimits& limits = {});

struct TLoopRange {
  std::string Prefix;
  std::int32_t Start = 0;
  std::int32_t End = 0;
  std::string Suffix;
};
// The loop of a parameter string "…#xhs<first>#…#xhe<last>#…". Without "#xhs" the empty record;
// without "#xhe" behind it End is 0 and Suffix empty. Throws std::invalid_argument for a number
// ParseInteger refuses (a missing closing '#' gives an empty number).
TLoopRange ParseLoopRange(std::string_view params);

}  // namespace quillmox::request
