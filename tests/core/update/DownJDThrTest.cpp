#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <random>

#include "core/text/AnsiText.h"
#include "core/update/DownJDThr.h"
#include "support/FtpServer.h"
#include "support/LocalHttpServer.h"
#include "support/SigningKey.h"
#include "support/TempDir.h"

namespace quillmox::update {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// Records what the thread asks of its window, in order, with the value of DownloadDone at the
// moment of each progress message.
class TRecordingOwner : public IDownloadOwner {
 public:
  explicit TRecordingOwner(std::shared_ptr<TDownloadState> state) : state_(std::move(state)) {}

  struct TProgress {
    int Percent;
    bool Done;
    bool operator==(const TProgress&) const = default;
  };
  std::vector<TProgress> progress;
  std::vector<std::string> speedTexts;  // UTF-8
  std::vector<std::string> notices;     // UTF-8
  int enables = 0;

  void PostProgress(int percent) override {
    std::lock_guard lock(mutex_);
    progress.push_back({percent, state_->DownloadDone.load()});
  }
  void EnableButton() override {
    std::lock_guard lock(mutex_);
    ++enables;
  }
  void SetSpeedText(const std::string& ansiText) override {
    std::lock_guard lock(mutex_);
    speedTexts.push_back(text::AnsiToUtf8(ansiText));
  }
  void ShowFailureNotice(const std::string& ansiText) override {
    std::lock_guard lock(mutex_);
    notices.push_back(text::AnsiToUtf8(ansiText));
  }
  void Ended() override {
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }
  bool WaitEnded() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [this] { return ended_; });
  }

 private:
  std::shared_ptr<TDownloadState> state_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false;
};

std::string RandomBytes(std::size_t size) {
  std::mt19937 generator(42);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator());
  return bytes;
}

// A port on 127.0.0.1 that nothing listens on.
int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

class DownJDThrTest : public ::testing::Test {
 protected:
  // Runs one download on its own thread and waits until the thread has ended: the release of the
  // version `version_` under this name, stored under that name.
  void Download(const std::string& url, long ftpPort = 21, const std::string& name = "Quillmox.bin",
                std::int64_t maxBytes = TDownJDThrOptions{}.MaxDownloadBytes) {
    TDownJDThr::Start(
        url, dir_ / text::AnsiToUtf8(name), TAnnouncedRelease{version_, name}, owner_, state_,
        TDownJDThrOptions{.FtpPort = ftpPort, .PublicKeyHex = key_.PublicKeyHex(), .MaxDownloadBytes = maxBytes});
    ASSERT_TRUE(owner_->WaitEnded());
  }
  // The signature of these bytes published as the version `version_` under this name.
  std::string Sign(std::string_view bytes, const std::string& name = "Quillmox.bin") const {
    return key_.Sign(bytes, version_, name);
  }
  std::string Saved() const { return testing::ReadFileBytes(dir_ / "Quillmox.bin"); }
  // Nothing but these names in the directory: no staging file was left behind.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  void Renew() {
    state_ = std::make_shared<TDownloadState>();
    owner_ = std::make_shared<TRecordingOwner>(state_);
  }
  void ExpectFailure(const char* notice = kDownloadFailedUtf8) const {
    EXPECT_FALSE(state_->DownloadDone.load());
    EXPECT_EQ(owner_->enables, 1);
    EXPECT_EQ(owner_->notices, std::vector<std::string>{notice});
    EXPECT_TRUE(owner_->progress.empty() || owner_->progress.back() != (TRecordingOwner::TProgress{100, true}));
    EXPECT_EQ(state_->Signature(), "");
  }

  testing::TSigningKey key_;
  std::string version_ = "2.2.0";
  TempDir dir_;
  std::shared_ptr<TDownloadState> state_ = std::make_shared<TDownloadState>();
  std::shared_ptr<TRecordingOwner> owner_ = std::make_shared<TRecordingOwner>(state_);
};

TEST_F(DownJDThrTest, HttpDownloadWritesTheBodyAndFetchesTheSignatureBeside) {
  testing::TLocalHttpServer server;
  const std::string file = RandomBytes(std::size_t{300} * 1024);
  server.SetBytes("Quillmox.bin", file);
  const std::string signature = Sign(file);
  server.SetBytes("Quillmox.bin.sig", signature);
  state_->DownloadDone = true;  // left from an earlier download
  testing::WriteFileBytes(dir_ / "Quillmox.bin", "old");

  Download(server.Url("/bytes/Quillmox.bin"));

  EXPECT_EQ(Saved(), file);
  EXPECT_EQ(Names(), std::vector<std::string>{"Quillmox.bin"});
  struct stat info {};
  ASSERT_EQ(::stat((dir_ / "Quillmox.bin").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  EXPECT_TRUE(state_->DownloadDone.load());
  EXPECT_EQ(state_->Signature(), signature);
  EXPECT_TRUE(owner_->notices.empty());
  EXPECT_EQ(owner_->enables, 0);
  // Rounded-up percents while the body arrives, never more than 100, then the end of the transfer
  // (DownloadDone not yet set) and the end of the download.
  const auto& progress = owner_->progress;
  ASSERT_GE(progress.size(), 3u);
  for (std::size_t i = 0; i + 2 < progress.size(); ++i) {
    EXPECT_FALSE(progress[i].Done);
    EXPECT_GT(progress[i].Percent, 0);
    if (i > 0) {
      EXPECT_GE(progress[i].Percent, progress[i - 1].Percent);
    }
  }
  EXPECT_EQ(progress[progress.size() - 3].Percent, 100);
  EXPECT_EQ(progress[progress.size() - 2], (TRecordingOwner::TProgress{100, false}));
  EXPECT_EQ(progress.back(), (TRecordingOwner::TProgress{100, true}));
  EXPECT_TRUE(owner_->speedTexts.empty());

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Target, "/bytes/Quillmox.bin");
  EXPECT_EQ(requests[1].Target, "/bytes/Quillmox.bin.sig");
  EXPECT_FALSE(requests[0].HasHeader("Cookie"));
}

TEST_F(DownJDThrTest, HttpAnswerWithoutLengthPostsNoPercents) {
  testing::TLocalHttpServer server;
  const std::string file = RandomBytes(std::size_t{20} * 1024);
  server.SetBytes("Quillmox.bin", file);
  server.SetBytes("Quillmox.bin.sig", Sign(file));

  Download(server.Url("/chunked/Quillmox.bin"));

  EXPECT_EQ(Saved(), file);
  EXPECT_TRUE(state_->DownloadDone.load());
  EXPECT_EQ(owner_->progress, (std::vector<TRecordingOwner::TProgress>{{100, false}, {100, true}}));
  EXPECT_TRUE(owner_->notices.empty());
}

// Nothing that is not verified lands: the file arrives beside the target under a name of its own,
// and a missing or wrong signature removes it and leaves the old file as it was.
TEST_F(DownJDThrTest, AnUnverifiedDownloadLeavesEveryFileAsItWas) {
  testing::TLocalHttpServer server;
  testing::TFtpServer ftp("updater", "s3cret");
  const std::string file = "#!/bin/sh\necho replaced\n";
  server.SetBytes("Quillmox.bin", file);
  ftp.AddFile("Quillmox.bin", file);
  const struct {
    const char* label;
    std::string signature;  // none when empty
    const char* notice;
  } cases[] = {
      {"no signature", "", kNoSignatureUtf8},
      {"signature of other bytes", Sign("#!/bin/sh\necho genuine\n"), kBadSignatureUtf8},
      {"signature of another key", testing::TSigningKey().Sign(file, version_, "Quillmox.bin"), kBadSignatureUtf8},
      {"not a signature at all", std::string(64, 's'), kBadSignatureUtf8},
  };
  for (const auto& c : cases) {
    for (const bool overFtp : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (overFtp ? " over FTP" : " over HTTP"));
      server.SetBytes("Quillmox.bin.sig", c.signature);  // an empty one is none
      ftp.AddFile("Quillmox.bin.sig", c.signature);
      Renew();
      testing::WriteFileBytes(dir_ / "Quillmox.bin", "old");
      ::chmod((dir_ / "Quillmox.bin").c_str(), 0644);
      if (overFtp) {
        Download("ftp://updater:s3cret@127.0.0.1/", ftp.Port());
      } else {
        Download(server.Url("/bytes/Quillmox.bin"));
      }
      ExpectFailure(c.notice);
      EXPECT_EQ(Saved(), "old");
      EXPECT_EQ(Names(), std::vector<std::string>{"Quillmox.bin"});
    }
  }
}

// Whoever serves the update text and the files (the FTP line is clear text) may offer a genuine
// older program, with its genuine signature, as a newer version or under another name: the
// signature names the version and the name it was published as, and holds for nothing else. An
// older version is still offered, under its own number.
TEST_F(DownJDThrTest, ASignatureHoldsOnlyForTheVersionAndNameItWasMadeFor) {
  testing::TLocalHttpServer server;
  testing::TFtpServer ftp("updater", "s3cret");
  const std::string program = "#!/bin/sh\necho 2.0.0\n";
  const std::string signature = key_.Sign(program, "2.0.0", "Quillmox-2.0.0");
  const struct {
    const char* version;
    const char* name;
    bool accepted;
  } cases[] = {
      {"2.0.0", "Quillmox-2.0.0", true},    // the older version under its own number
      {"2.3.0", "Quillmox-2.0.0", false},   // offered as a newer version
      {"2.0.0", "Quillmox-2.3.0", false},   // under another name
      {"2.3.0", "Quillmox-2.3.0", false},   // both
      {"2.0.0 ", "Quillmox-2.0.0", false},  // a version that only looks the same
  };
  for (const auto& c : cases) {
    for (const bool overFtp : {false, true}) {
      SCOPED_TRACE(std::string(c.version) + " as " + c.name + (overFtp ? " over FTP" : " over HTTP"));
      server.SetBytes(c.name, program);
      server.SetBytes(std::string(c.name) + ".sig", signature);
      ftp.AddFile(c.name, program);
      ftp.AddFile(std::string(c.name) + ".sig", signature);
      Renew();
      version_ = c.version;
      std::filesystem::remove(dir_ / c.name);
      if (overFtp) {
        Download("ftp://updater:s3cret@127.0.0.1/", ftp.Port(), c.name);
      } else {
        Download(server.Url(std::string("/bytes/") + c.name), 21, c.name);
      }
      if (c.accepted) {
        EXPECT_TRUE(owner_->notices.empty());
        EXPECT_TRUE(state_->DownloadDone.load());
        EXPECT_EQ(testing::ReadFileBytes(dir_ / c.name), program);
      } else {
        ExpectFailure(kBadSignatureUtf8);
        EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
      }
    }
  }
}

// The update text may name the program's own files, or a name that a lead byte carries a "/"
// into: nothing is fetched and nothing is written.
TEST_F(DownJDThrTest, TheProgramsOwnFilesAndNamesThatAreNoPlainNameAreRefused) {
  testing::TLocalHttpServer server;
  const std::string script = "#!/bin/sh\necho replaced\n";
  for (const char* name : {"quillmox-cli", "Dve.ini", "Config.ini"}) {
    server.SetBytes(name, script);
    server.SetBytes(std::string(name) + ".sig", Sign(script, name));
    testing::WriteFileBytes(dir_ / name, "original");
  }
  ::chmod((dir_ / "quillmox-cli").c_str(), 0755);
  std::filesystem::create_directory(dir_ / "sub");
  const std::string names[] = {"quillmox-cli", "Dve.ini", "Config.ini", "QUILLMOX-CLI", "\x81/sub/x", "..", ""};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    Renew();
    Download(server.Url("/bytes/" + (name.empty() ? std::string("x") : name)), 21, name);
    ExpectFailure(kFileNameRefusedUtf8);
  }
  // The file is stored under the name its signature names, or not at all.
  Renew();
  TDownJDThr::Start(server.Url("/bytes/quillmox-cli"), dir_ / "Other.bin", {"2.2.0", "Quillmox.bin"}, owner_, state_,
                    TDownJDThrOptions{.PublicKeyHex = key_.PublicKeyHex()});
  ASSERT_TRUE(owner_->WaitEnded());
  ExpectFailure(kFileNameRefusedUtf8);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Other.bin"));
  EXPECT_TRUE(server.Requests().empty());
  for (const char* name : {"quillmox-cli", "Dve.ini", "Config.ini"}) {
    EXPECT_EQ(testing::ReadFileBytes(dir_ / name), "original") << name;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "sub"));
}

// A download past the limit stops and fails with its own notice, whether the server announces
// the length or not, over HTTP and over FTP.
TEST_F(DownJDThrTest, ADownloadPastTheLimitStopsAndFails) {
  testing::TLocalHttpServer server;
  testing::TFtpServer ftp("updater", "s3cret");
  const std::string file = RandomBytes(std::size_t{300} * 1024);
  server.SetBytes("Quillmox.bin", file);
  server.SetBytes("Quillmox.bin.sig", Sign(file));
  ftp.AddFile("Quillmox.bin", file);
  ftp.AddFile("Quillmox.bin.sig", Sign(file));
  const std::string notice = "新版文件超过 100000 字节 的下载上限，下载已停止。请到网站去下载。";
  const std::string urls[] = {server.Url("/bytes/Quillmox.bin"), server.Url("/chunked/Quillmox.bin"),
                              "ftp://updater:s3cret@127.0.0.1/"};
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    Renew();
    testing::WriteFileBytes(dir_ / "Quillmox.bin", "old");
    Download(url, ftp.Port(), "Quillmox.bin", 100000);
    ExpectFailure(notice.c_str());
    EXPECT_EQ(Saved(), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"Quillmox.bin"});
  }
  // Exactly at the limit is no failure.
  Renew();
  Download(urls[0], 21, "Quillmox.bin", static_cast<std::int64_t>(file.size()));
  EXPECT_EQ(Saved(), file);
  EXPECT_EQ(TDownJDThrOptions{}.MaxDownloadBytes, 256 << 20);
}

TEST_F(DownJDThrTest, HttpFailuresLeaveTheOldFileAndShowTheNotice) {
  testing::TLocalHttpServer server;
  server.SetBytes("Quillmox.bin", "new bytes");
  const std::string cases[] = {
      server.Url("/redirect/Quillmox.bin"),
      server.Url("/status/404"),
      server.Url("/status/500"),
      "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/Quillmox.bin",
      "FTP://u:p@127.0.0.1/Quillmox.bin",  // capital letters: no FTP, and HTTP cannot fetch it
      "file:///etc/hostname",
      "",
  };
  for (const std::string& url : cases) {
    SCOPED_TRACE(url);
    state_ = std::make_shared<TDownloadState>();
    owner_ = std::make_shared<TRecordingOwner>(state_);
    testing::WriteFileBytes(dir_ / "Quillmox.bin", "old");
    Download(url);
    ExpectFailure();
    EXPECT_EQ(Saved(), "old");
  }
}

TEST_F(DownJDThrTest, FtpDownloadInActiveModeWithSpeedTextAndSignature) {
  testing::TFtpServer ftp("updater", "s3cret");
  const std::string file = RandomBytes(std::size_t{512} * 1024);
  ftp.AddFile("Quillmox.bin", file);
  ftp.AddFile("Quillmox.bin.sig", Sign(file));
  testing::WriteFileBytes(dir_ / "Quillmox.bin", "old");

  // The path of the address is not used: the file name is.
  Download("ftp://updater:s3cret@127.0.0.1/ignored/path", ftp.Port());

  EXPECT_EQ(Saved(), file);
  EXPECT_EQ(Names(), std::vector<std::string>{"Quillmox.bin"});
  EXPECT_TRUE(state_->DownloadDone.load());
  EXPECT_EQ(state_->Signature(), Sign(file));
  EXPECT_EQ(state_->DownloadSpeed.load(), 0.0);
  EXPECT_TRUE(owner_->notices.empty());
  EXPECT_EQ(owner_->progress, (std::vector<TRecordingOwner::TProgress>{{100, false}, {100, true}}));
  ASSERT_GE(owner_->speedTexts.size(), 2u);
  for (std::size_t i = 0; i + 1 < owner_->speedTexts.size(); ++i) {
    EXPECT_THAT(owner_->speedTexts[i], ::testing::MatchesRegex("下载速度 [0-9]+\\.[0-9]{2} KB/s"));
  }
  EXPECT_EQ(owner_->speedTexts.back(), "");

  const std::string log = ftp.CommandLog();
  EXPECT_THAT(log, ::testing::HasSubstr("USER updater"));
  EXPECT_THAT(log, ::testing::HasSubstr("TYPE I"));
  EXPECT_THAT(log, ::testing::ContainsRegex("(EPRT|PORT) "));
  EXPECT_THAT(log, ::testing::HasSubstr("RETR Quillmox.bin\n"));
  EXPECT_THAT(log, ::testing::HasSubstr("RETR Quillmox.bin.sig"));
  EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("PASV")));
}

TEST_F(DownJDThrTest, FtpFailures) {
  testing::TFtpServer ftp("updater", "s3cret");
  ftp.AddFile("Quillmox.bin", "new bytes");
  const std::string port = std::to_string(ftp.Port());
  const struct {
    const char* label;
    std::string url;
  } cases[] = {
      // A port after the host stays part of the host, which names nothing.
      {"port after the host", "ftp://updater:s3cret@127.0.0.1:" + port + "/Quillmox.bin"},
      {"no slash after the host", "ftp://updater:s3cret@127.0.0.1"},
      {"wrong password", "ftp://updater:wrong@127.0.0.1/Quillmox.bin"},
      {"unknown user", "ftp://nobody:s3cret@127.0.0.1/Quillmox.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    state_ = std::make_shared<TDownloadState>();
    owner_ = std::make_shared<TRecordingOwner>(state_);
    testing::WriteFileBytes(dir_ / "Quillmox.bin", "old");
    Download(c.url, ftp.Port());
    ExpectFailure();
    EXPECT_EQ(Saved(), "old");
  }

  // A remote file that is missing fails too.
  Renew();
  Download("ftp://updater:s3cret@127.0.0.1/", ftp.Port(), "Other.bin");
  ExpectFailure();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Other.bin"));
}

TEST(FtpAddress, SplitBetweenAndTheThreeParts) {
  EXPECT_EQ(SplitBetween("abc[x]d", "[", "]"), "x");
  EXPECT_EQ(SplitBetween("abc", "[", "]"), "");
  EXPECT_EQ(SplitBetween("a[bc", "[", "]"), "");
  EXPECT_EQ(SplitBetween("a]b[c]", "[", "]"), "c");

  const struct {
    std::string url;
    TFtpAddress expected;
  } cases[] = {
      {"ftp://user:pass@host.example/dir/file", {"host.example", "user", "pass"}},
      {"ftp://user:pass@host.example:2121/file", {"host.example:2121", "user", "pass"}},
      {"ftp://user:pass@host.example", {"", "user", "pass"}},
      {"ftp://user@host.example/f", {"host.example", "", ""}},
  };
  for (const auto& c : cases) {
    const TFtpAddress address = ReadFtpAddress(c.url);
    EXPECT_EQ(address.Host, c.expected.Host) << c.url;
    EXPECT_EQ(address.UserName, c.expected.UserName) << c.url;
    EXPECT_EQ(address.Password, c.expected.Password) << c.url;
  }

  EXPECT_TRUE(IsFtpAddress("ftp://u:p@h/f"));
  EXPECT_TRUE(IsFtpAddress("http://h/get?from=ftp://mirror"));
  EXPECT_FALSE(IsFtpAddress("FTP://u:p@h/f"));
  EXPECT_FALSE(IsFtpAddress("http://h/f"));
  EXPECT_EQ(TDownJDThrOptions{}.FtpPort, 21);
}

TEST(ProgressHandlers, PercentsSpeedAndTheirTexts) {
  EXPECT_EQ(HttpPercent(1, 3), 34);
  EXPECT_EQ(HttpPercent(3, 3), 100);
  EXPECT_EQ(HttpPercent(1, 1000), 1);
  EXPECT_EQ(HttpPercent(0, 5), 0);
  EXPECT_EQ(HttpPercent(7, 0), 0);
  EXPECT_EQ(text::AnsiToUtf8(FormatSpeed(12.5)), "下载速度 12.50 KB/s");
  EXPECT_EQ(text::AnsiToUtf8(FormatSpeed(0.004)), "下载速度 0.00 KB/s");
  EXPECT_EQ(ElapsedSecondsWithoutDays(25h + 1500ms), 3601.5);

  auto state = std::make_shared<TDownloadState>();
  auto owner = std::make_shared<TRecordingOwner>(state);
  std::chrono::steady_clock::time_point now{};
  TDownJDThr thread("ftp://u:p@h/f", "unused", {"2.2.0", "f"}, owner, state,
                    TDownJDThrOptions{.Now = [&] { return now; }});
  thread.HttpWork(10);  // no length announced yet: nothing
  thread.HttpWorkBegin(0);
  thread.HttpWork(10);
  thread.HttpWorkBegin(200);
  thread.HttpWork(3);
  thread.HttpWorkEnd();
  EXPECT_EQ(owner->progress, (std::vector<TRecordingOwner::TProgress>{{2, false}, {100, false}}));

  thread.FtpWorkBegin();
  thread.FtpWork(1024);  // no time has passed: the speed keeps its value
  now += 2s;
  thread.FtpWork(5120);
  EXPECT_EQ(state->DownloadSpeed.load(), 2.5);
  thread.FtpWorkEnd();
  EXPECT_EQ(state->DownloadSpeed.load(), 0.0);
  EXPECT_EQ(owner->speedTexts, (std::vector<std::string>{"下载速度 0.00 KB/s", "下载速度 2.50 KB/s", ""}));
}

}  // namespace
}  // namespace quillmox::update
