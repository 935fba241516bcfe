#include "core/request/CurlEasy.h"

#include <mutex>
#include <utility>

namespace quillmox::request {
namespace {

void InitialiseCurlOnce() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  // Never cleaned up: handles may live until the process ends.
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_ALL); });
  if (result != CURLE_OK) throw ECurlError(std::string("curl_global_init: ") + curl_easy_strerror(result));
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

CURLcode TCurlEasy::Perform() { return curl_easy_perform(handle_); }

void TCurlEasy::Fail(const char* what, int option, CURLcode code) {
  throw ECurlError(std::string("curl ") + what + " " + std::to_string(option) + ": " + curl_easy_strerror(code));
}

}  // namespace quillmox::request
