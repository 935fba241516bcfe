// Token expansion of hostile form texts and constants, with small limits: it ends with the
// texts or with one of its two errors (EExpansionTooLarge past a limit, std::invalid_argument for an
// unreadable "#rd" count or "#zdate" date), never bigger than the tokens and limits allow; every
// date ParseDateTime accepts is placed in time.
#include <stdexcept>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "core/request/Expansion.h"

using namespace quillmox;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  static const bool zone = [] {
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    return true;
  }();
  (void)zone;
  const auto parts = fuzz::Parts(data, size, 4);
  const std::string& url = parts[0];
  const std::string& params = parts[1];

  try {
    const request::TLocalTime local = request::ParseDateTime(parts[2]);
    FUZZ_CHECK(local.Year >= 1 && local.Year <= 9999);
    FUZZ_CHECK(!request::StampSeconds(local).empty());
    FUZZ_CHECK(!request::StampMillis(local).empty());
  } catch (const std::invalid_argument&) {
  }

  // Constants "name=value" from the fourth part's lines.
  std::vector<records::Constant> constants;
  for (std::size_t start = 0; start < parts[3].size() && constants.size() < 8;) {
    const std::size_t end = std::min(parts[3].find('\n', start), parts[3].size());
    const std::string line = parts[3].substr(start, end - start);
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) constants.push_back({line.substr(0, equals), line.substr(equals + 1)});
    start = end + 1;
  }

  const request::TExpansionLimits limits{.MaxRandomDigits = 100, .MaxExpandedBytes = 1 << 16};
  const request::TClock clock = [] { return request::TTimePoint(std::chrono::milliseconds(1545013230456LL)); };
  request::TRandomGenerator random;
  try {
    const auto expanded = request::ExpandRequest(
        url, params, clock, [&] { return constants; }, random, limits);
    // Each token's text is bounded by its input (#aurl makes at most nine bytes of one, a stamp
    // or a digest at most 32 of a short marker), #rd by its limit, the constants by theirs.
    const std::size_t tokenBound = 32 * (url.size() + params.size()) + limits.MaxRandomDigits;
    const std::size_t bound = std::max<std::size_t>(tokenBound, limits.MaxExpandedBytes);
    FUZZ_CHECK(expanded.Url.size() <= bound);
    FUZZ_CHECK(expanded.Params.size() <= bound);
  } catch (const request::EExpansionTooLarge&) {
  } catch (const std::invalid_argument&) {
    // An unreadable "#rd" count or "#zdate" date.
  }
  return 0;
}
