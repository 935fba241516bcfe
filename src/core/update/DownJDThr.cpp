#include "core/update/DownJDThr.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "core/app/AtomicFile.h"
#include "core/app/FileDescriptor.h"
#include "core/request/CurlEasy.h"
#include "core/text/AnsiText.h"
#include "core/text/Hex.h"
#include "core/update/UpdateInfo.h"

namespace quillmox::update {
namespace {

using request::TCurlEasy;

// A detached signature is 64 bytes; anything much larger is not one.
constexpr std::size_t kMaxSignatureBytes = 4096;
// The update file's clients give up after this long without a byte, as the FTP client's read
// time-out does; the HTTP download uses the same figures.
constexpr long kConnectTimeoutMs = 60000;
constexpr long kSilenceSeconds = 60;

class EDownloadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure with a notice of its own (UTF-8) instead of the general one.
class EDownloadRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

EDownloadRefused TooLarge(std::int64_t maxBytes) {
  constexpr std::int64_t kMiB = 1 << 20;
  const std::string size = maxBytes >= kMiB && maxBytes % kMiB == 0 ? std::to_string(maxBytes / kMiB) + " MiB"
                                                                    : std::to_string(maxBytes) + " 字节";
  std::string notice = kDownloadTooLargeUtf8;
  notice.replace(notice.find("%s"), 2, size);
  return EDownloadRefused(notice);
}

// Where a transfer's bytes go. The callback returns false to stop the transfer.
struct TSink {
  std::function<bool(const char* data, std::size_t size)> Write;
  bool Failed = false;
};

std::size_t OnData(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<TSink*>(user);
  const std::size_t n = size * count;
  try {
    if (sink->Write(data, n)) return n;
  } catch (...) {
    // No exception may cross curl's C frames; the failure is kept in the sink and ends the transfer.
  }
  sink->Failed = true;
  return 0;
}

void CommonOptions(TCurlEasy& easy, char* errorText) {
  easy.Set(CURLOPT_NOSIGNAL, 1L);
  easy.Set(CURLOPT_ERRORBUFFER, errorText);
  easy.Set(CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  easy.Set(CURLOPT_LOW_SPEED_LIMIT, 1L);
  easy.Set(CURLOPT_LOW_SPEED_TIME, kSilenceSeconds);
  easy.Set(CURLOPT_PROXY, "");  // no proxy, not even one from the environment
  easy.Set(CURLOPT_WRITEFUNCTION, OnData);
}

// curl decodes the path of an FTP address into the name it asks for, so every byte of the name
// that is not plainly safe goes in as %XX and arrives as it was.
std::string EncodePathSegment(std::string_view name) {
  std::string out;
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
        b == '_' || b == '~') {
      out += c;
    } else {
      out += '%';
      text::AppendUpperHex(out, b);
    }
  }
  return out;
}

// A host name or address as the FTP client would look it up. Anything else (a port after the host
// included) names no host that can be reached.
bool UsableHost(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    if (host.back() != ']' || host.size() < 3) return false;
    for (const char c : host.substr(1, host.size() - 2)) {
      if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return false;
    }
    return true;
  }
  for (const char c : host) {
    const auto b = static_cast<unsigned char>(c);
    if (!(std::isalnum(b) || b == '.' || b == '-' || b == '_' || b >= 0x80)) return false;
  }
  return true;
}

long ResponseCode(TCurlEasy& easy) {
  long status = 0;
  request::Curl().easy_getinfo(easy.Handle(), CURLINFO_RESPONSE_CODE, &status);
  return status;
}

}  // namespace

void TDownloadState::SetSignature(std::string signature) {
  std::lock_guard lock(mutex_);
  signature_ = std::move(signature);
}

std::string TDownloadState::Signature() const {
  std::lock_guard lock(mutex_);
  return signature_;
}

std::shared_ptr<TDownloadState> ProcessDownloadState() {
  static const auto state = std::make_shared<TDownloadState>();
  return state;
}

std::string SplitBetween(std::string_view text, std::string_view startMark, std::string_view endMark) {
  const std::size_t start = text.find(startMark);
  if (start == std::string_view::npos) return {};
  const std::size_t from = start + startMark.size();
  const std::size_t end = text.find(endMark, from);
  if (end == std::string_view::npos) return {};
  return std::string(text.substr(from, end - from));
}

bool IsFtpAddress(std::string_view url) { return url.find("ftp://") != std::string_view::npos; }

TFtpAddress ReadFtpAddress(std::string_view url) {
  TFtpAddress address;
  address.Host = SplitBetween(url, "@", "/");
  address.UserName = SplitBetween(url, "//", ":");
  // Every "://" goes (it holds no letter, so ignoring case changes nothing); the first ":" left is
  // the one before the password.
  std::string joined;
  for (std::size_t i = 0; i < url.size();) {
    if (url.substr(i, 3) == "://") {
      i += 3;
    } else {
      joined += url[i++];
    }
  }
  address.Password = SplitBetween(joined, ":", "@");
  return address;
}

int HttpPercent(std::int64_t bytesSoFar, std::int64_t workMax) {
  if (workMax == 0) return 0;
  const double exact = static_cast<double>(bytesSoFar) / static_cast<double>(workMax) * 100.0;
  const double up = std::ceil(exact);
  return static_cast<int>(up);
}

std::string FormatSpeed(double kilobytesPerSecond) {
  char number[64];
  const auto result = std::to_chars(number, number + sizeof number, kilobytesPerSecond, std::chars_format::fixed, 2);
  const std::string digits = result.ec == std::errc() ? std::string(number, result.ptr) : std::string("0.00");
  return text::Utf8ToAnsi("下载速度 " + digits + " KB/s");
}

double ElapsedSecondsWithoutDays(std::chrono::steady_clock::duration elapsed) {
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() % 86'400'000;
  return static_cast<double>(millis) / 1000.0;
}

// The thread's two documented client fields, under their documented names.
struct TDownJDThr::TClients {
  TCurlEasy FHTTP;
  TCurlEasy FFTP;
};

void TDownJDThr::Start(std::string url, std::filesystem::path savePath, TAnnouncedRelease release,
                       std::shared_ptr<IDownloadOwner> owner, std::shared_ptr<TDownloadState> state,
                       TDownJDThrOptions options) {
  auto thread = std::make_unique<TDownJDThr>(std::move(url), std::move(savePath), std::move(release), owner,
                                             std::move(state), std::move(options));
  std::thread([thread = std::move(thread), owner = std::move(owner)]() mutable {
    thread->Execute();
    thread.reset();
    try {
      owner->Ended();
    } catch (...) {
      // Nothing may leave a detached thread; the download's outcome is already posted.
    }
  }).detach();
}

TDownJDThr::TDownJDThr(std::string url, std::filesystem::path savePath, TAnnouncedRelease release,
                       std::shared_ptr<IDownloadOwner> owner, std::shared_ptr<TDownloadState> state,
                       TDownJDThrOptions options)
    : FURL(std::move(url)),
      FSavePath(std::move(savePath)),
      FUpFileName(std::move(release.FileName)),
      version_(std::move(release.Version)),
      owner_(std::move(owner)),
      state_(std::move(state)),
      options_(std::move(options)) {
  if (!options_.Now) options_.Now = std::chrono::steady_clock::now;
  // A new download owes nothing to an earlier one: the window must not take its end for this one's.
  state_->DownloadDone.store(false);
  state_->SetSignature({});
}

TDownJDThr::~TDownJDThr() = default;

// The download's own file beside the target, made for it alone (mode 0600, a name no other file
// has), and removed unless it is put in place.
class TDownJDThr::TStagingFile {
 public:
  explicit TStagingFile(const std::filesystem::path& target) {
    std::string pattern = app::TemporaryNamePattern(target);
    fd_ = app::FileDescriptor(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd_) throw std::system_error(errno, std::generic_category(), "staging file");
    path_ = pattern;
  }
  ~TStagingFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TStagingFile(const TStagingFile&) = delete;
  TStagingFile& operator=(const TStagingFile&) = delete;

  bool Write(const char* data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
      const ssize_t n = ::write(fd_.get(), data + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  // The SHA-256 of what was written, read back through the descriptor that wrote it.
  std::string Sha256Hex(std::int64_t maxBytes) const {
    TSha256 sha256;
    char buffer[1 << 16];
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(fd_.get(), buffer, sizeof buffer, at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw std::system_error(errno, std::generic_category(), "staging file");
      if (n == 0) return sha256.FinishHex();
      if (at + n > maxBytes) throw TooLarge(maxBytes);
      sha256.Add(std::string_view(buffer, static_cast<std::size_t>(n)));
      at += n;
    }
  }

  // Executable, on disk, and under the target's name; the old file there goes only now.
  void PlaceAt(const std::filesystem::path& target) {
    if (::fchmod(fd_.get(), 0755) != 0 || ::fsync(fd_.get()) != 0) {
      throw std::system_error(errno, std::generic_category(), "staging file");
    }
    fd_.Reset();
    if (::rename(path_.c_str(), target.c_str()) != 0) throw std::system_error(errno, std::generic_category(), "rename");
    path_.clear();
    const std::filesystem::path directory = target.has_parent_path() ? target.parent_path() : ".";
    const app::FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::fsync(dir.get());
  }

 private:
  app::FileDescriptor fd_;
  std::string path_;
};

void TDownJDThr::Execute() noexcept {
  try {
    if (!IsBareFileName(FUpFileName) || IsProgramFileName(FUpFileName) ||
        IsProgramFileName(FSavePath.filename().string()) || FSavePath.filename() != text::AnsiToUtf8(FUpFileName)) {
      throw EDownloadRefused(kFileNameRefusedUtf8);
    }
    clients_ = std::make_unique<TClients>();
    TStagingFile staging(FSavePath);
    const std::string signature = IsFtpAddress(FURL) ? DownloadByFtp(staging) : DownloadByHttp(staging);
    VerifyAndPlace(staging, signature);
    state_->DownloadDone.store(true);
    owner_->PostProgress(100);
  } catch (const EDownloadRefused& refused) {
    Fail(refused.what());
  } catch (...) {
    Fail(kDownloadFailedUtf8);
  }
}

void TDownJDThr::VerifyAndPlace(TStagingFile& staging, const std::string& signature) {
  if (signature.empty()) throw EDownloadRefused(kNoSignatureUtf8);
  if (!VerifyRelease({version_, FUpFileName}, staging.Sha256Hex(options_.MaxDownloadBytes), signature,
                     options_.PublicKeyHex)) {
    throw EDownloadRefused(kBadSignatureUtf8);
  }
  staging.PlaceAt(FSavePath);
  state_->SetSignature(signature);
}

void TDownJDThr::Fail(const std::string& noticeUtf8) {
  state_->DownloadDone.store(false);
  try {
    owner_->EnableButton();
  } catch (...) {
    // A window that has gone needs no button; the notice below is still tried.
  }
  try {
    owner_->ShowFailureNotice(text::Utf8ToAnsi(noticeUtf8));
  } catch (...) {
    // Called from Execute, which is noexcept: a failure to report a failure is the end of the line.
  }
}

std::string TDownJDThr::DownloadByFtp(TStagingFile& staging) {
  const TFtpAddress address = ReadFtpAddress(FURL);
  if (!UsableHost(address.Host)) throw EDownloadError("no usable FTP host");
  TCurlEasy& ftp = clients_->FFTP;
  char errorText[CURL_ERROR_SIZE] = {};
  CommonOptions(ftp, errorText);
  ftp.Set(CURLOPT_PROTOCOLS_STR, "ftp");
  ftp.Set(CURLOPT_URL, ("ftp://" + address.Host + "/" + EncodePathSegment(FUpFileName)).c_str());
  ftp.Set(CURLOPT_PORT, options_.FtpPort);
  ftp.Set(CURLOPT_USERNAME, address.UserName.c_str());
  ftp.Set(CURLOPT_PASSWORD, address.Password.c_str());
  ftp.Set(CURLOPT_FTPPORT, "-");  // active mode on the address of the control connection
  ftp.Set(CURLOPT_ACCEPTTIMEOUT_MS, kConnectTimeoutMs);
  ftp.Set(CURLOPT_TRANSFERTEXT, 0L);  // image type: byte for byte
  ftp.Set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.MaxDownloadBytes));

  std::int64_t received = 0;
  bool began = false;
  bool tooLarge = false;
  TSink sink{[&](const char* data, std::size_t size) {
    if (!began) {
      began = true;
      FtpWorkBegin();
    }
    if (received + static_cast<std::int64_t>(size) > options_.MaxDownloadBytes) {
      tooLarge = true;
      return false;
    }
    if (!staging.Write(data, size)) return false;
    received += static_cast<std::int64_t>(size);
    FtpWork(received);
    return true;
  }};
  ftp.Set(CURLOPT_WRITEDATA, &sink);
  const CURLcode code = ftp.Perform();
  if (code != CURLE_OK || sink.Failed) {
    if (began) {
      state_->DownloadSpeed.store(0.0);
      owner_->SetSpeedText({});
    }
    if (tooLarge || code == CURLE_FILESIZE_EXCEEDED) throw TooLarge(options_.MaxDownloadBytes);
    throw EDownloadError(std::string("FTP: ") + errorText);
  }
  if (!began) FtpWorkBegin();  // an empty remote file
  FtpWorkEnd();

  // The signature beside it, on the same connection; without one the file is never put in place.
  std::string signature;
  TSink signatureSink{[&](const char* data, std::size_t size) {
    if (signature.size() + size > kMaxSignatureBytes) return false;
    signature.append(data, size);
    return true;
  }};
  ftp.Set(CURLOPT_URL, ("ftp://" + address.Host + "/" + EncodePathSegment(FUpFileName + ".sig")).c_str());
  ftp.Set(CURLOPT_WRITEDATA, &signatureSink);
  if (ftp.Perform() != CURLE_OK || signatureSink.Failed) signature.clear();
  return signature;
}

std::string TDownJDThr::DownloadByHttp(TStagingFile& staging) {
  TCurlEasy& http = clients_->FHTTP;
  char errorText[CURL_ERROR_SIZE] = {};
  CommonOptions(http, errorText);
  http.Set(CURLOPT_PROTOCOLS_STR, "http,https");
  http.Set(CURLOPT_FOLLOWLOCATION, 0L);
  http.Set(CURLOPT_HTTPGET, 1L);
  http.Set(CURLOPT_URL, FURL.c_str());

  std::int64_t received = 0;
  bool began = false;
  bool tooLarge = false;
  const auto success = [&] {
    const long status = ResponseCode(http);
    return status >= 200 && status <= 299;
  };
  TSink sink{[&](const char* data, std::size_t size) {
    if (!began) {
      // An answer that is no success stops at once: its body is an error page.
      if (!success()) return false;
      curl_off_t length = -1;
      request::Curl().easy_getinfo(http.Handle(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      if (length > options_.MaxDownloadBytes) {
        tooLarge = true;
        return false;
      }
      began = true;
      HttpWorkBegin(length > 0 ? length : 0);
    }
    if (received + static_cast<std::int64_t>(size) > options_.MaxDownloadBytes) {
      tooLarge = true;
      return false;
    }
    if (!staging.Write(data, size)) return false;
    received += static_cast<std::int64_t>(size);
    HttpWork(received);
    return true;
  }};
  http.Set(CURLOPT_WRITEDATA, &sink);
  const CURLcode code = http.Perform();
  if (tooLarge) throw TooLarge(options_.MaxDownloadBytes);
  if (code != CURLE_OK || sink.Failed || !success()) {
    throw EDownloadError(std::string("HTTP: ") + errorText + " status " + std::to_string(ResponseCode(http)));
  }
  if (!began) HttpWorkBegin(0);
  HttpWorkEnd();

  // The signature lies beside the file: the same address with ".sig" added.
  TCurlEasy signatureClient;
  char signatureError[CURL_ERROR_SIZE] = {};
  CommonOptions(signatureClient, signatureError);
  signatureClient.Set(CURLOPT_PROTOCOLS_STR, "http,https");
  signatureClient.Set(CURLOPT_FOLLOWLOCATION, 0L);
  signatureClient.Set(CURLOPT_HTTPGET, 1L);
  signatureClient.Set(CURLOPT_URL, (FURL + ".sig").c_str());
  std::string signature;
  TSink signatureSink{[&](const char* data, std::size_t size) {
    const long status = ResponseCode(signatureClient);
    if (status < 200 || status > 299 || signature.size() + size > kMaxSignatureBytes) return false;
    signature.append(data, size);
    return true;
  }};
  signatureClient.Set(CURLOPT_WRITEDATA, &signatureSink);
  const CURLcode signatureCode = signatureClient.Perform();
  const long signatureStatus = ResponseCode(signatureClient);
  if (signatureCode != CURLE_OK || signatureSink.Failed || signatureStatus < 200 || signatureStatus > 299) {
    signature.clear();
  }
  return signature;
}

void TDownJDThr::HttpWorkBegin(std::int64_t expected) { FWorkMax = expected; }

void TDownJDThr::HttpWork(std::int64_t bytesSoFar) {
  if (FWorkMax == 0) return;
  owner_->PostProgress(HttpPercent(bytesSoFar, FWorkMax));
}

void TDownJDThr::HttpWorkEnd() { owner_->PostProgress(100); }

void TDownJDThr::FtpWorkBegin() {
  FStartTime = options_.Now();
  state_->DownloadSpeed.store(0.0);
}

void TDownJDThr::FtpWork(std::int64_t bytesSoFar) {
  const double seconds = ElapsedSecondsWithoutDays(options_.Now() - FStartTime);
  if (seconds > 0) state_->DownloadSpeed.store(static_cast<double>(bytesSoFar) / 1024.0 / seconds);
  owner_->SetSpeedText(FormatSpeed(state_->DownloadSpeed.load()));
}

void TDownJDThr::FtpWorkEnd() {
  state_->DownloadSpeed.store(0.0);
  owner_->PostProgress(100);
  owner_->SetSpeedText({});
}

}  // namespace quillmox::update
