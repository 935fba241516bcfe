/*
 * Formats an instant as local date text under a locale object of its own, so the process-wide
 * setlocale state is neither consulted nor changed. localtime_r splits the instant into fields,
 * wcsftime_l writes them as wide characters using the TTimeLocale handle, and ToUtf16 prepares
 * those for UnicodeToAnsi. If the split fails or no locale can be made, the result is empty.
 */
#include "core/text/SystemDateText.h"

#include <locale.h>
#include <wchar.h>

#include <ctime>

#include "core/text/AnsiText.h"

namespace quillmox::text {
namespace {

// The environment's time formats, with its character set to widen them; the C locale when the
// environment names one that is not installed, as setlocale would leave it.
class TTimeLocale {
 public:
  TTimeLocale() : handle_(newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
    if (handle_ == static_cast<locale_t>(nullptr)) {
      handle_ = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    }
  }
  ~TTimeLocale() {
    if (handle_ != static_cast<locale_t>(nullptr)) freelocale(handle_);
  }
  TTimeLocale(const TTimeLocale&) = delete;
  TTimeLocale& operator=(const TTimeLocale&) = delete;
  locale_t Handle() const { return handle_; }

 private:
  locale_t handle_;
};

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

std::string SystemDateTimeText(std::int64_t secondsSinceEpoch) {
  const auto value = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm local{};
  if (::localtime_r(&value, &local) == nullptr) return {};
  const bool midnight = local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0;
  const TTimeLocale locale;
  if (locale.Handle() == static_cast<locale_t>(nullptr)) return {};
  wchar_t buffer[256];
  const std::size_t length =
      wcsftime_l(buffer, sizeof buffer / sizeof buffer[0], midnight ? L"%x" : L"%x %X", &local, locale.Handle());
  // wcsftime_l returns 0 when the text does not fit and leaves the buffer unspecified, so only the
  // returned length may be read.
  return UnicodeToAnsi(ToUtf16(buffer, length));
}

}  // namespace quillmox::text
