#pragma once
// Dates in the formats of the system's locale (the environment's LC_TIME).
#include <locale.h>

#include <cstdint>
#include <string>

namespace quillmox::text {

// The environment's date and time formats, read once when it is made: a caller that formats many
// dates (a report of many files) keeps one, since making the locale costs far more than a date.
class TSystemDateFormat {
 public:
  TSystemDateFormat();
  ~TSystemDateFormat();
  TSystemDateFormat(const TSystemDateFormat&) = delete;
  TSystemDateFormat& operator=(const TSystemDateFormat&) = delete;

  // The local date of the instant in the system's date format, then a blank and the system's time
  // format unless the local time is midnight exactly; ANSI text. Empty when the C library cannot
  // represent the instant.
  std::string Text(std::int64_t secondsSinceEpoch) const;

 private:
  locale_t locale_;
};

// TSystemDateFormat's text with a format made for this one date. The one formatter of a file's
// modification date, for the window and the command line alike.
std::string SystemDateTimeText(std::int64_t secondsSinceEpoch);

}  // namespace quillmox::text
