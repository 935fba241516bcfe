// Input named on a command line: regular files, pipes (as a process substitution hands them over),
// named pipes whose writer comes after the open, devices and standard input are read to their end;
// more than the cap, a directory and a named pipe that nobody writes are refused, the last once its
// time limit has passed, so that nothing fills the memory or hangs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

#include "core/app/FileDescriptor.h"
#include "core/app/InputFile.h"
#include "support/TempDir.h"

namespace quillmox::app {
namespace {

using namespace std::chrono_literals;
using quillmox::testing::TempDir;
using quillmox::testing::WriteFileBytes;

// A pipe whose write end a thread fills with `bytes` in pieces and then closes.
class TFedPipe {
 public:
  explicit TFedPipe(std::string bytes) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    read_ = FileDescriptor(ends[0]);
    writer_ = std::thread([write = FileDescriptor(ends[1]), bytes = std::move(bytes)] {
      for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::write(write.get(), bytes.data() + at, std::min<std::size_t>(bytes.size() - at, 1000));
        if (n <= 0) return;
        at += static_cast<std::size_t>(n);
      }
    });
  }
  TFedPipe(const TFedPipe&) = delete;
  TFedPipe& operator=(const TFedPipe&) = delete;
  ~TFedPipe() { writer_.join(); }
  int ReadEnd() const { return read_.get(); }
  // The name bash gives a process substitution.
  std::filesystem::path Path() const { return "/dev/fd/" + std::to_string(read_.get()); }

 private:
  FileDescriptor read_;
  std::thread writer_;
};

TEST(InputFile, FilesPipesAndDevicesAreReadToTheirEnd) {
  TempDir dir;
  const std::string big(std::size_t{300} * 1024, 'p');  // more than one read, and than a pipe's buffer
  WriteFileBytes(dir / "params", big);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const TInputLimits limits{big.size(), 10s};
  const struct {
    const char* what;
    std::function<std::string()> read;
    std::string want;
  } cases[] = {
      {"a regular file of the cap's size",
       [&] {
         std::string bytes;
         EXPECT_TRUE(ReadInputFile(dir / "params", limits, bytes));
         return bytes;
       },
       big},
      {"a pipe by its /dev/fd name",
       [&] {
         const TFedPipe pipe(big);
         std::string bytes;
         EXPECT_TRUE(ReadInputFile(pipe.Path(), limits, bytes));
         return bytes;
       },
       big},
      {"a pipe's descriptor, as standard input",
       [&] {
         const TFedPipe pipe("pw\n");
         return ReadInputDescriptor(pipe.ReadEnd(), "standard input", limits);
       },
       "pw\n"},
      {"a named pipe whose writer opens it after the reader",
       [&] {
         // A writer's open waits for a reader: the reader's open comes first.
         std::thread writer([&] {
           const FileDescriptor fd(::open((dir / "fifo").c_str(), O_WRONLY | O_CLOEXEC));
           ASSERT_TRUE(fd);
           EXPECT_EQ(::write(fd.get(), "s3cret\n", 7), 7);
         });
         std::string bytes;
         EXPECT_TRUE(ReadInputFile(dir / "fifo", limits, bytes));
         // Frees a writer still waiting for a reader when the read ended before it came.
         const FileDescriptor release(::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
         writer.join();
         return bytes;
       },
       "s3cret\n"},
      {"an empty device",
       [&] {
         std::string bytes = "left over";
         EXPECT_TRUE(ReadInputFile("/dev/null", limits, bytes));
         return bytes;
       },
       ""},
  };
  for (const auto& c : cases) {
    const std::string got = c.read();
    EXPECT_EQ(got.size(), c.want.size()) << c.what;
    EXPECT_TRUE(got == c.want) << c.what;
  }
  std::string bytes = "left over";
  EXPECT_FALSE(ReadInputFile(dir / "missing", limits, bytes));
  EXPECT_EQ(bytes, "");
}

TEST(InputFile, TooMuchADirectoryAndANamedPipeNobodyWritesAreRefused) {
  TempDir dir;
  WriteFileBytes(dir / "1001", std::string(1001, 'x'));
  ASSERT_EQ(::mkfifo((dir / "unfed").c_str(), 0600), 0);
  const auto quoted = [&](const char* name) { return "\"" + (dir / name).string() + "\""; };
  const TFedPipe pipe(std::string(1001, 'y'));
  const struct {
    const char* what;
    std::filesystem::path path;
    TInputLimits limits;
    std::string message;
  } cases[] = {
      {"a regular file past the cap", dir / "1001", {1000, {}}, quoted("1001") + " is larger than 1000 bytes"},
      {"an endless device", "/dev/zero", {std::uint64_t{64} << 10, 10s}, "\"/dev/zero\" is larger than 65536 bytes"},
      {"a pipe past the cap", pipe.Path(), {1000, 10s}, "\"" + pipe.Path().string() + "\" is larger than 1000 bytes"},
      {"a directory", dir.path(), {1000, {}}, "\"" + dir.path().string() + "\" is neither a file nor a pipe"},
      {"a named pipe nobody writes",
       dir / "unfed",
       {1000, 200ms},
       quoted("unfed") + " did not come to its end within 200 ms (is anything writing to it?)"},
  };
  for (const auto& c : cases) {
    std::string bytes;
    try {
      ReadInputFile(c.path, c.limits, bytes);
      ADD_FAILURE() << c.what << ": read " << bytes.size() << " bytes";
    } catch (const EFileRefused& error) {
      EXPECT_EQ(std::string(error.what()), c.message) << c.what;
    }
  }
  EXPECT_EQ(DurationText(10s), "10 s");
}

}  // namespace
}  // namespace quillmox::app
