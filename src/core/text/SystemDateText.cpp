#include "core/text/SystemDateText.h"

#include <wchar.h>

#include <ctime>

#include "core/text/AnsiText.h"

namespace quillmox::text {
namespace {

std::u16string ToUtf16(const wchar_t* text, std::size_t length) {
  std::u16string out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    const auto c = static_cast<char32_t>(text[i]);
    if (c < 0x10000) {
      out += static_cast<char16_t>(c);
    } else {
      // U+1F600 leaves 0xF600 after the subtraction: its upper bits 0x3D give 0xD83D, its low ten
      // bits 0x200 give 0xDE00.
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

}  // namespace

// The environment's time formats, with its character set to widen them; the C locale when the
// environment names one that is not installed, as setlocale would leave it.
TSystemDateFormat::TSystemDateFormat()
    : locale_(newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
  if (locale_ == static_cast<locale_t>(nullptr)) {
    locale_ = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
  }
}

TSystemDateFormat::~TSystemDateFormat() {
  if (locale_ != static_cast<locale_t>(nullptr)) freelocale(locale_);
}

std::string TSystemDateFormat::Text(std::int64_t secondsSinceEpoch) const {
  const auto value = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm local{};
  if (::localtime_r(&value, &local) == nullptr) return {};
  const bool midnight = local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0;
  if (locale_ == static_cast<locale_t>(nullptr)) return {};
  wchar_t buffer[256];
  const std::size_t length =
      wcsftime_l(buffer, sizeof buffer / sizeof buffer[0], midnight ? L"%x" : L"%x %X", &local, locale_);
  return UnicodeToAnsi(ToUtf16(buffer, length));
}

std::string SystemDateTimeText(std::int64_t secondsSinceEpoch) { return TSystemDateFormat().Text(secondsSinceEpoch); }

}  // namespace quillmox::text
