#pragma once
// The texts that options read from a file rather than from the command line: a parameter string
// past the kernel's 128 KiB limit of one argument (--params-file) and the proxy's password, which
// a process list would show (--proxy-password-file). Both take pipes as well as files, since
// standard input and <(cmd) are how such texts come without a file; each has a cap on its size,
// and the password a time limit, since a named pipe that nobody writes would hold up a send.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillmox::cli {

inline constexpr std::uint64_t kMaxParamsFileBytes = std::uint64_t{64} << 20;
inline constexpr std::uint64_t kMaxPasswordFileBytes = std::uint64_t{64} << 10;
inline constexpr std::chrono::seconds kPasswordFileTimeLimit{10};

// The bytes of --params-file: the file, or standard input for "-", to their end. No time limit:
// a pipe may come from a program that takes its time. Throws UsageError naming the option when
// the file is missing, more than the cap or neither a file nor a pipe.
std::string ParamsFileBytes(const std::string& path);

// The bytes of --data: the file, or standard input for "-", at most 64 MiB as --params-file.
std::string DataFileBytes(const std::string& path);

// The first line of --proxy-password-file, without its line end. Throws UsageError naming the
// option when the file is missing, more than the cap, neither a file nor a pipe, or has not come
// to its end within the time limit.
std::string PasswordFileLine(const std::string& path);
// The same for a password file of another option, which the messages name.
std::string PasswordFileLine(std::string_view option, const std::string& path);

}  // namespace quillmox::cli
