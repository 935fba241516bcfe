#pragma once
// Reading what a command line names as its input: a regular file, or a pipe, a named pipe or a
// character device (standard input, a process substitution such as <(pass show proxy), /dev/stdin).
// Unlike ReadRegularFile, pipes are taken, since they carry what no file should hold; a cap on the
// size keeps a device like /dev/zero from filling the memory, and a time limit, where one is
// given, keeps a named pipe that nobody writes from hanging the reader.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/app/RegularFile.h"

namespace quillmox::app {

struct TInputLimits {
  std::uint64_t MaxBytes = 0;
  // How long the input may take to reach its end; none: as long as its writer takes.
  std::optional<std::chrono::milliseconds> TimeLimit;
};

// The whole input of the file at `path`, up to its end. False when it does not exist. Opening a
// named pipe does not wait for its writer; the time limit counts from the open. Throws
// EFileRefused naming the file for a directory, a socket or a block device, for more than
// MaxBytes (a regular file that says it is larger at once) and when the time limit passes before
// the end; std::system_error for other errors.
bool ReadInputFile(const std::filesystem::path& path, const TInputLimits& limits, std::string& bytes);

// The same for a descriptor that is open already, such as standard input, called `name` in the
// messages (ANSI text). Its flags are shared with the processes that handed it over and are left
// as they are.
std::string ReadInputDescriptor(int fd, std::string_view name, const TInputLimits& limits);

// A time limit for messages: "10 s" when it is a whole number of seconds, else "250 ms".
std::string DurationText(std::chrono::milliseconds duration);

}  // namespace quillmox::app
