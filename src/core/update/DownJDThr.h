#pragma once
// The download thread of the update window: one address over FTP or HTTP into the program directory.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace quillmox::update {

// What the thread asks of the window that started it. Every call comes from the download thread;
// the front end carries them over to its own thread and drops them when the window is gone (the
// failure notice excepted).
class IDownloadOwner {
 public:
  virtual ~IDownloadOwner() = default;
  virtual void PostProgress(int percent) = 0;                  // WM_DOWNLOAD_PROGRESS, 0 to 100
  virtual void EnableButton() = 0;                             // after a failure
  virtual void SetSpeedText(const std::string& ansiText) = 0;  // FTP speed; empty clears it
  virtual void ShowFailureNotice(const std::string& ansiText) = 0;
  // The thread has finished and released its clients and connections.
  virtual void Ended() {}
};

// Shared between the download thread and the window.
struct TDownloadState {
  // Set when a download has completed and its file is written, before the final progress message;
  // cleared when a download starts or fails.
  std::atomic<bool> DownloadDone{false};
  // Speed of the current FTP transfer in KB/s (1 KB = 1024 bytes); 0 outside a transfer.
  std::atomic<double> DownloadSpeed{0.0};

  // The detached signature fetched beside the file, empty when there was none.
  void SetSignature(std::string signature);
  std::string Signature() const;

 private:
  mutable std::mutex mutex_;
  std::string signature_;
};
// The one state of the running program.
std::shared_ptr<TDownloadState> ProcessDownloadState();

struct TDownJDThrOptions {
  long FtpPort = 21;  // tests run their FTP server elsewhere
  std::function<std::chrono::steady_clock::time_point()> Now = std::chrono::steady_clock::now;
};

// The text between the first start mark and the first end mark after it; empty when either is missing.
std::string SplitBetween(std::string_view text, std::string_view startMark, std::string_view endMark);

struct TFtpAddress {
  std::string Host;
  std::string UserName;
  std::string Password;
};
TFtpAddress ReadFtpAddress(std::string_view url);
bool IsFtpAddress(std::string_view url);  // "ftp://" anywhere, letter case significant

// Percent of an HTTP transfer, rounded up; 0 when no length is known.
int HttpPercent(std::int64_t bytesSoFar, std::int64_t workMax);
// "下载速度 12.50 KB/s" in ANSI text, whatever the locale.
std::string FormatSpeed(double kilobytesPerSecond);
// Seconds of a duration as the clock parts give them, whole days dropped.
double ElapsedSecondsWithoutDays(std::chrono::steady_clock::duration elapsed);

inline constexpr const char* kDownloadFailedUtf8 = "下载失败，请选择其他线路或到网站去下载。";

class TDownJDThr {
 public:
  // Starts the download on a thread of its own, which frees itself when it ends.
  static void Start(std::string url, std::filesystem::path savePath, std::string upFileName,
                    std::shared_ptr<IDownloadOwner> owner, std::shared_ptr<TDownloadState> state,
                    TDownJDThrOptions options = {});

  TDownJDThr(std::string url, std::filesystem::path savePath, std::string upFileName,
             std::shared_ptr<IDownloadOwner> owner, std::shared_ptr<TDownloadState> state, TDownJDThrOptions options);
  TDownJDThr(const TDownJDThr&) = delete;
  TDownJDThr& operator=(const TDownJDThr&) = delete;
  ~TDownJDThr();

  // The download, on the calling thread; never throws.
  void Execute() noexcept;

  // Progress events of the clients.
  void HttpWorkBegin(std::int64_t expected);
  void HttpWork(std::int64_t bytesSoFar);
  void HttpWorkEnd();
  void FtpWorkBegin();
  void FtpWork(std::int64_t bytesSoFar);
  void FtpWorkEnd();

 private:
  struct TClients;
  void DownloadByFtp();
  void DownloadByHttp();
  void Fail();

  std::string FURL;
  std::filesystem::path FSavePath;
  std::string FUpFileName;
  std::shared_ptr<IDownloadOwner> owner_;
  std::shared_ptr<TDownloadState> state_;
  TDownJDThrOptions options_;
  std::unique_ptr<TClients> clients_;  // FHTTP and FFTP
  std::int64_t FWorkMax = 0;
  std::chrono::steady_clock::time_point FStartTime{};
};

}  // namespace quillmox::update
