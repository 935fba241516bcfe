#pragma once
// Owner of one libcurl easy handle and of the header list it sends. Every option set is checked.
#include <curl/curl.h>

#include <stdexcept>
#include <string>

#include "core/request/CurlLibrary.h"

namespace quillmox::request {

class TStopSignal;

class ECurlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TCurlEasy {
 public:
  // Initialises libcurl once per process on first use.
  TCurlEasy();
  TCurlEasy(TCurlEasy&& other) noexcept;
  TCurlEasy& operator=(TCurlEasy&& other) noexcept;
  TCurlEasy(const TCurlEasy&) = delete;
  TCurlEasy& operator=(const TCurlEasy&) = delete;
  ~TCurlEasy();

  template <typename T>
  void Set(CURLoption option, T value) {
    const CURLcode code = Curl().easy_setopt(handle_, option, value);
    if (code != CURLE_OK) Fail("option", option, code);
  }

  // Appends "Name: value" to the header list; Apply hands the list to the handle.
  void AddHeader(const std::string& line);
  void ApplyHeaders();
  // The address the connection to one host and port goes to ("host:port:address"), as
  // CURLOPT_RESOLVE takes it; the handle owns the list.
  void SetResolve(const std::string& entry);

  // Runs the transfer. With a stop signal it waits in a multi handle that the signal wakes: a raise
  // ends the transfer at once with CURLE_ABORTED_BY_CALLBACK. With `multi` the transfer runs in that
  // multi handle, whose cache keeps the connection for later transfers.
  CURLcode Perform(TStopSignal* stop = nullptr, CURLM* multi = nullptr);
  CURL* Handle() const { return handle_; }

 private:
  [[noreturn]] static void Fail(const char* what, int option, CURLcode code);
  void Release() noexcept;

  CURL* handle_ = nullptr;
  curl_slist* headers_ = nullptr;
  curl_slist* resolve_ = nullptr;
};

}  // namespace quillmox::request
