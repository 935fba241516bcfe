#pragma once
// The texts that options read from a file rather than from the command line: the proxy's
// password, which a process list would show (--proxy-password-file). It takes pipes as well as
// files, since <(cmd) is how such a text comes without a file; it has a cap on its size and a time
// limit, since a named pipe that nobody writes would hold up a send.
#include <chrono>
#include <cstdint>
#include <string>

namespace quillmox::cli {

inline constexpr std::uint64_t kMaxPasswordFileBytes = std::uint64_t{64} << 10;
inline constexpr std::chrono::seconds kPasswordFileTimeLimit{10};

// The first line of --proxy-password-file, without its line end. Throws UsageError naming the
// option when the file is missing, more than the cap, neither a file nor a pipe, or has not come
// to its end within the time limit.
std::string PasswordFileLine(const std::string& path);

}  // namespace quillmox::cli
