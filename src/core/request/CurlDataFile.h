#pragma once
// The files a curl command sends (-d @file, --data-binary @file, --data-urlencode name@file,
// -T file), read as curl reads them, for the import.
#include <cstdint>
#include <string>
#include <string_view>

namespace quillmox::request {

// The most the import reads of one such file; curl would send a larger one, the form takes none.
inline constexpr std::uint64_t kMaxCurlDataFileBytes = std::uint64_t{64} << 20;

struct TCurlDataFile {
  enum class TState { Read, Missing, NotRegular, TooLarge, Unreadable };
  TState State = TState::Missing;
  std::string Bytes;   // the whole file when Read
  std::string Reason;  // what went wrong when Unreadable, ANSI text
};

// The file at the path as the shell gave it (bytes, relative to the current directory): a regular
// file of at most kMaxCurlDataFileBytes.
TCurlDataFile ReadCurlDataFile(const std::string& path);

// What -d and --data-ascii send of a file's bytes: curl reads it in pieces of up to 255 bytes, each
// ending after a line feed if one comes first, and keeps of each piece what comes before its first
// CR, LF or NUL. So CR LF and LF line ends go, and so does the rest of a piece after a lone CR.
std::string CurlAsciiData(std::string_view fileBytes);

}  // namespace quillmox::request
