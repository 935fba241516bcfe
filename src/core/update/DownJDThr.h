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

#include "core/update/UpdateSignature.h"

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
  // The Ed25519 public key (64 hex digits) the download must be signed with; the file is put in
  // place only when its signature for the announced release verifies against it.
  std::string PublicKeyHex = {};
  // A download longer than this stops and fails.
  std::int64_t MaxDownloadBytes = std::int64_t{256} << 20;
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
// The further failure notices: a file name the update may not use, a download past the limit, a
// signature that is missing or does not verify. Nothing is put in place after any of them.
inline constexpr const char* kFileNameRefusedUtf8 = "更新信息给出的文件名不能使用，新版未下载。";
inline constexpr const char* kDownloadTooLargeUtf8 = "新版文件超过 %s 的下载上限，下载已停止。请到网站去下载。";
inline constexpr const char* kNoSignatureUtf8 = "未能取得新版的数字签名，无法确认其来源，新版未保存。";
inline constexpr const char* kBadSignatureUtf8 = "新版文件的数字签名校验未通过（文件可能已被篡改），新版未保存。";

// The download thread. The file arrives in a staging file beside FSavePath (never under the final
// name); only when its signature verifies for the release the update text announced is it made
// executable and renamed into place, so a failure of any kind leaves every existing file as it
// was. The file is stored under the announced name (FSavePath must end in it), the name its
// signature was made for.
class TDownJDThr {
 public:
  // Starts the download on a thread of its own, which frees itself when it ends.
  static void Start(std::string url, std::filesystem::path savePath, TAnnouncedRelease release,
                    std::shared_ptr<IDownloadOwner> owner, std::shared_ptr<TDownloadState> state,
                    TDownJDThrOptions options = {});

  TDownJDThr(std::string url, std::filesystem::path savePath, TAnnouncedRelease release,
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
  class TStagingFile;
  // Each fills the staging file and gives the signature fetched beside it, empty when none came.
  std::string DownloadByFtp(TStagingFile& staging);
  std::string DownloadByHttp(TStagingFile& staging);
  void VerifyAndPlace(TStagingFile& staging, const std::string& signature);
  void Fail(const std::string& noticeUtf8);

  // The F fields are the thread's documented fields under their documented names (F for field, as
  // that class layout writes them); the members beside them follow the name_ convention, owner_
  // standing where the layout has the update window's handle.
  std::string FURL;
  std::filesystem::path FSavePath;
  std::string FUpFileName;
  std::string version_;  // the version the update text announced, which the signature must name
  std::shared_ptr<IDownloadOwner> owner_;
  std::shared_ptr<TDownloadState> state_;
  TDownJDThrOptions options_;
  std::unique_ptr<TClients> clients_;  // FHTTP and FFTP
  std::int64_t FWorkMax = 0;
  std::chrono::steady_clock::time_point FStartTime{};
};

}  // namespace quillmox::update
