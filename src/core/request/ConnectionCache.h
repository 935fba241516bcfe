#pragma once
// The connections one session keeps open between its requests when it reuses them. The session's
// requests each have an easy handle of their own (the session follows redirects and keeps cookies
// itself), so the connections are kept by a libcurl multi handle that every request of the session
// runs in, one at a time: its connection cache is libcurl's ordinary one, and a connection left
// open by one request is found by the next one to the same server and proxy. A transfer that can be
// stopped waits in a multi handle anyway (TCurlEasy::Perform).
#include <curl/curl.h>

#include "core/request/ConnectionChoices.h"
#include "core/request/SendResult.h"

namespace quillmox::request {

class TCurlEasy;

class TConnectionCache {
 public:
  // Throws ECurlError when libcurl makes no multi handle.
  TConnectionCache();
  // Closes the connections still open.
  ~TConnectionCache();
  TConnectionCache(const TConnectionCache&) = delete;
  TConnectionCache& operator=(const TConnectionCache&) = delete;

  // What TCurlEasy::Perform runs the session's transfers in. One transfer at a time.
  CURLM* Multi() const { return multi_; }

 private:
  CURLM* multi_ = nullptr;
};

// What one hop sets about its connection: the HTTP version (CurlHttpVersion) and, without a cache,
// a fresh connection that is closed after the answer; with one, a connection the cache keeps.
// libcurl before 8.0 fails the second request on a kept cleartext HTTP/2 connection (prior
// knowledge: "Error in the HTTP2 framing layer", it set up HTTP/2 on the connection once more), so
// with such a libcurl a plain http hop in prior-knowledge HTTP/2 has a fresh connection all the same.
void SetConnectionUse(TCurlEasy& easy, THttpVersion version, bool https, bool toForwardingProxy,
                      const TConnectionCache* cache);

// Into the hop's measures: the answer's HTTP version when HTTP/2 was asked for, and with a cache
// whether the request found its connection open.
void MeasureConnection(CURL* handle, THttpVersion version, bool cached, TSendResult& measured);

}  // namespace quillmox::request
