#include "core/request/ConnectionCache.h"

#include "core/request/CurlEasy.h"
#include "core/request/CurlLibrary.h"

namespace quillmox::request {

TConnectionCache::TConnectionCache() : multi_(Curl().multi_init()) {
  if (multi_ == nullptr) throw ECurlError("curl_multi_init failed");
}

TConnectionCache::~TConnectionCache() { Curl().multi_cleanup(multi_); }

namespace {

bool KeepsCleartextHttp2() {
  constexpr unsigned kFixedIn = 0x080000;  // 8.0.0
  return Curl().version_info(CURLVERSION_NOW)->version_num >= kFixedIn;
}

}  // namespace

void SetConnectionUse(TCurlEasy& easy, THttpVersion version, bool https, bool toForwardingProxy,
                      const TConnectionCache* cache) {
  const long asked = CurlHttpVersion(version, toForwardingProxy);
  easy.Set(CURLOPT_HTTP_VERSION, asked);
  const bool cleartextHttp2 = asked == CURL_HTTP_VERSION_2_PRIOR_KNOWLEDGE && !https;
  if (cache != nullptr && (!cleartextHttp2 || KeepsCleartextHttp2())) return;
  easy.Set(CURLOPT_FRESH_CONNECT, 1L);
  easy.Set(CURLOPT_FORBID_REUSE, 1L);
}

void MeasureConnection(CURL* handle, THttpVersion version, bool cached, TSendResult& measured) {
  if (version != THttpVersion::Http11) {
    long used = 0;
    if (Curl().easy_getinfo(handle, CURLINFO_HTTP_VERSION, &used) == CURLE_OK) measured.Protocol = ProtocolName(used);
  }
  if (cached) {
    // The connections the transfer had to make: none when it found one open.
    long made = 0;
    Curl().easy_getinfo(handle, CURLINFO_NUM_CONNECTS, &made);
    measured.Connection = made == 0 ? TConnectionUse::Reused : TConnectionUse::New;
  }
}

}  // namespace quillmox::request
