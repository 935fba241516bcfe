#pragma once
// Dates in the formats of the system's locale (the environment's LC_TIME).
#include <cstdint>
#include <string>

namespace quillmox::text {

// The local date of the instant in the system's date format, then a blank and the system's time
// format unless the local time is midnight exactly; ANSI text. The one formatter of a file's
// modification date, for the window and the command line alike. Empty when the C library cannot
// represent the instant.
std::string SystemDateTimeText(std::int64_t secondsSinceEpoch);

}  // namespace quillmox::text
