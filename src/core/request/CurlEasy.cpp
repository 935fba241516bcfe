#include "core/request/CurlEasy.h"

#include <memory>
#include <mutex>
#include <utility>

#include "core/request/RunControl.h"

namespace quillmox::request {
namespace {

struct TMultiEnd {
  void operator()(CURLM* multi) const { Curl().multi_cleanup(multi); }
};

// The easy handle inside a multi handle for the length of one transfer: a multi handle of its
// own, or one that outlives the transfer and keeps its connections for the next one.
class TMultiTransfer {
 public:
  TMultiTransfer(CURL* easy, CURLM* kept) : easy_(easy) {
    if (kept == nullptr) {
      own_.reset(Curl().multi_init());
      if (!own_) throw ECurlError("curl_multi_init failed");
    }
    multi_ = kept != nullptr ? kept : own_.get();
    const CURLMcode code = Curl().multi_add_handle(multi_, easy_);
    if (code != CURLM_OK) throw ECurlError(std::string("curl_multi_add_handle: ") + Curl().multi_strerror(code));
  }
  ~TMultiTransfer() { Curl().multi_remove_handle(multi_, easy_); }
  TMultiTransfer(const TMultiTransfer&) = delete;
  TMultiTransfer& operator=(const TMultiTransfer&) = delete;
  CURLM* Multi() const { return multi_; }

 private:
  std::unique_ptr<CURLM, TMultiEnd> own_;
  CURLM* multi_ = nullptr;
  CURL* easy_;
};

CURLcode PerformInMulti(CURL* easy, TStopSignal* stop, CURLM* kept) {
  const TMultiTransfer transfer(easy, kept);
  CURLM* multi = transfer.Multi();
  // curl_multi_wakeup may be called from any thread; the guard ends before the transfer does.
  const TStopSignal::TWakeGuard wake(stop, [multi] { Curl().multi_wakeup(multi); });
  int running = 1;
  while (stop == nullptr || !stop->Raised()) {
    CURLMcode code = Curl().multi_perform(multi, &running);
    if (code != CURLM_OK) return CURLE_FAILED_INIT;
    if (running == 0) {
      int left = 0;
      while (const CURLMsg* message = Curl().multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) return message->data.result;
      }
      return CURLE_FAILED_INIT;
    }
    // curl shortens the wait to its own next time-out; the 1 s is only an upper bound.
    code = Curl().multi_poll(multi, nullptr, 0, 1000, nullptr);
    if (code != CURLM_OK) return CURLE_FAILED_INIT;
  }
  return CURLE_ABORTED_BY_CALLBACK;
}

}  // namespace

TCurlEasy::TCurlEasy() {
  handle_ = Curl().easy_init();
  if (handle_ == nullptr) throw ECurlError("curl_easy_init failed");
}

TCurlEasy::TCurlEasy(TCurlEasy&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      headers_(std::exchange(other.headers_, nullptr)),
      resolve_(std::exchange(other.resolve_, nullptr)) {}

TCurlEasy& TCurlEasy::operator=(TCurlEasy&& other) noexcept {
  if (this != &other) {
    Release();
    handle_ = std::exchange(other.handle_, nullptr);
    headers_ = std::exchange(other.headers_, nullptr);
    resolve_ = std::exchange(other.resolve_, nullptr);
  }
  return *this;
}

TCurlEasy::~TCurlEasy() { Release(); }

void TCurlEasy::Release() noexcept {
  // The handle goes first: it refers to the list until it is cleaned up.
  if (handle_ != nullptr) Curl().easy_cleanup(handle_);
  if (headers_ != nullptr) Curl().slist_free_all(headers_);
  if (resolve_ != nullptr) Curl().slist_free_all(resolve_);
  handle_ = nullptr;
  headers_ = nullptr;
  resolve_ = nullptr;
}

void TCurlEasy::AddHeader(const std::string& line) {
  curl_slist* grown = Curl().slist_append(headers_, line.c_str());
  // A failed append leaves the old list as it was, so headers_ still owns it and Release frees it.
  if (grown == nullptr) throw ECurlError("curl_slist_append failed");
  headers_ = grown;
}

// curl keeps the pointer and does not copy the list, so the list must outlive the transfer.
void TCurlEasy::ApplyHeaders() { Set(CURLOPT_HTTPHEADER, headers_); }

void TCurlEasy::SetResolve(const std::string& entry) {
  curl_slist* list = Curl().slist_append(nullptr, entry.c_str());
  if (list == nullptr) throw ECurlError("curl_slist_append failed");
  if (resolve_ != nullptr) Curl().slist_free_all(resolve_);
  resolve_ = list;
  Set(CURLOPT_RESOLVE, resolve_);
}

CURLcode TCurlEasy::Perform(TStopSignal* stop, CURLM* multi) {
  if (stop == nullptr && multi == nullptr) return Curl().easy_perform(handle_);
  return PerformInMulti(handle_, stop, multi);
}

void TCurlEasy::Fail(const char* what, int option, CURLcode code) {
  throw ECurlError(std::string("curl ") + what + " " + std::to_string(option) + ": " + Curl().easy_strerror(code));
}

}  // namespace quillmox::request
