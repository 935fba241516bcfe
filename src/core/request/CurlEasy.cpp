#include "core/request/CurlEasy.h"

#include <memory>
#include <mutex>
#include <utility>

#include "core/request/RunControl.h"

namespace quillmox::request {
namespace {

void InitialiseCurlOnce() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  // Never cleaned up: handles may live until the process ends.
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_ALL); });
  if (result != CURLE_OK) throw ECurlError(std::string("curl_global_init: ") + curl_easy_strerror(result));
}

struct TMultiEnd {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// The easy handle inside a multi handle for the length of one transfer.
class TMultiTransfer {
 public:
  explicit TMultiTransfer(CURL* easy) : multi_(curl_multi_init()), easy_(easy) {
    if (!multi_) throw ECurlError("curl_multi_init failed");
    const CURLMcode code = curl_multi_add_handle(multi_.get(), easy_);
    if (code != CURLM_OK) throw ECurlError(std::string("curl_multi_add_handle: ") + curl_multi_strerror(code));
  }
  ~TMultiTransfer() { curl_multi_remove_handle(multi_.get(), easy_); }
  TMultiTransfer(const TMultiTransfer&) = delete;
  TMultiTransfer& operator=(const TMultiTransfer&) = delete;
  CURLM* Multi() const { return multi_.get(); }

 private:
  std::unique_ptr<CURLM, TMultiEnd> multi_;
  CURL* easy_;
};

CURLcode PerformUntilStopped(CURL* easy, TStopSignal& stop) {
  const TMultiTransfer transfer(easy);
  CURLM* multi = transfer.Multi();
  // curl_multi_wakeup may be called from any thread; the guard ends before the multi handle does.
  const TStopSignal::TWakeGuard wake(&stop, [multi] { curl_multi_wakeup(multi); });
  int running = 1;
  while (!stop.Raised()) {
    CURLMcode code = curl_multi_perform(multi, &running);
    if (code != CURLM_OK) return CURLE_FAILED_INIT;
    if (running == 0) {
      int left = 0;
      while (const CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) return message->data.result;
      }
      return CURLE_FAILED_INIT;
    }
    // curl shortens the wait to its own next time-out; the 1 s is only an upper bound.
    code = curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    if (code != CURLM_OK) return CURLE_FAILED_INIT;
  }
  return CURLE_ABORTED_BY_CALLBACK;
}

}  // namespace

TCurlEasy::TCurlEasy() {
  InitialiseCurlOnce();
  handle_ = curl_easy_init();
  if (handle_ == nullptr) throw ECurlError("curl_easy_init failed");
}

TCurlEasy::TCurlEasy(TCurlEasy&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), headers_(std::exchange(other.headers_, nullptr)) {}

TCurlEasy& TCurlEasy::operator=(TCurlEasy&& other) noexcept {
  if (this != &other) {
    Release();
    handle_ = std::exchange(other.handle_, nullptr);
    headers_ = std::exchange(other.headers_, nullptr);
  }
  return *this;
}

TCurlEasy::~TCurlEasy() { Release(); }

void TCurlEasy::Release() noexcept {
  // The handle goes first: it refers to the list until it is cleaned up.
  if (handle_ != nullptr) curl_easy_cleanup(handle_);
  if (headers_ != nullptr) curl_slist_free_all(headers_);
  handle_ = nullptr;
  headers_ = nullptr;
}

void TCurlEasy::AddHeader(const std::string& line) {
  curl_slist* grown = curl_slist_append(headers_, line.c_str());
  if (grown == nullptr) throw ECurlError("curl_slist_append failed");
  headers_ = grown;
}

void TCurlEasy::ApplyHeaders() { Set(CURLOPT_HTTPHEADER, headers_); }

CURLcode TCurlEasy::Perform(TStopSignal* stop) {
  if (stop == nullptr) return curl_easy_perform(handle_);
  return PerformUntilStopped(handle_, *stop);
}

void TCurlEasy::Fail(const char* what, int option, CURLcode code) {
  throw ECurlError(std::string("curl ") + what + " " + std::to_string(option) + ": " + curl_easy_strerror(code));
}

}  // namespace quillmox::request
