/*
 * Collects an input up to its end under a size cap and an optional time limit. Both entry points
 * lead to ReadToEnd, which alternates one wait with one read until read returns 0. The deadline is
 * fixed once before the first wait, so slow writers cannot extend it by sending a little at a
 * time.
 */
#include "core/app/InputFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "core/app/FileDescriptor.h"
#include "core/text/AnsiText.h"

namespace quillmox::app {
namespace {

using Clock = std::chrono::steady_clock;

// Waits until the descriptor has bytes or its end to give. False when the deadline passed first.
bool AwaitReadable(int fd, const std::optional<Clock::time_point>& deadline) {
  for (;;) {
    int timeout = -1;
    if (deadline) {
      // Rounded up, so 0.4 ms left waits 1 ms instead of counting as expired.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      if (left.count() <= 0) return false;
      // The cap keeps the value within int; with 90 s left, poll waits 60 s and the loop then
      // waits the rest.
      timeout = static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 60'000));
    }
    pollfd watched{fd, POLLIN, 0};
    const int ready = ::poll(&watched, 1, timeout);
    // Hang-up and error states count as ready too; the read that follows reports them.
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");
  }
}

// Reads to the end. A read waits only after poll said it will not: a named pipe opened without
// waiting for its writer says "no data yet" (EAGAIN) rather than blocking.
std::string ReadToEnd(int fd, const std::string& name, const TInputLimits& limits) {
  std::optional<Clock::time_point> deadline;
  if (limits.TimeLimit) deadline = Clock::now() + *limits.TimeLimit;
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    if (!AwaitReadable(fd, deadline)) {
      // A false result implies a deadline, so TimeLimit is set here.
      throw EFileRefused(name + " did not come to its end within " + DurationText(*limits.TimeLimit) +
                         " (is anything writing to it?)");
    }
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      throw std::system_error(errno, std::generic_category(), name);
    }
    if (got == 0) return bytes;
    // Checked before appending: with a cap of 10 and 8 bytes held, 3 more are refused and 2 are
    // accepted.
    if (bytes.size() + static_cast<std::uint64_t>(got) > limits.MaxBytes) {
      throw EFileRefused(name + " is larger than " + ByteCountText(limits.MaxBytes));
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

bool ReadInputFile(const std::filesystem::path& path, const TInputLimits& limits, std::string& bytes) {
  bytes.clear();
  struct stat info {};
  const FileDescriptor fd = OpenForReading(path, info);
  if (!fd) return false;
  if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode) && !S_ISCHR(info.st_mode)) {
    throw EFileRefused(QuotedFileName(path) + " is neither a file nor a pipe");
  }
  // Refuses early by the stated size; ReadToEnd still counts, since the file may grow meanwhile.
  if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > limits.MaxBytes) {
    throw LargerThan(path, limits.MaxBytes);
  }
  bytes = ReadToEnd(fd.get(), QuotedFileName(path), limits);
  return true;
}

std::string ReadInputDescriptor(int fd, std::string_view name, const TInputLimits& limits) {
  return ReadToEnd(fd, std::string(name), limits);
}

std::string DurationText(std::chrono::milliseconds duration) {
  // 10000 gives "10 s", 1500 gives "1500 ms".
  if (duration.count() % 1000 == 0) return std::to_string(duration.count() / 1000) + " s";
  return std::to_string(duration.count()) + " ms";
}

}  // namespace quillmox::app
