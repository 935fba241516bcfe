#include "core/request/WireRecord.h"

#include "core/request/CurlEasy.h"

namespace quillmox::request {
namespace {

int OnDebug(CURL* /*handle*/, curl_infotype type, char* data, std::size_t size, void* user) {
  if (type != CURLINFO_HEADER_OUT) return 0;
  auto* head = static_cast<std::string*>(user);
  try {
    // A head that ended (a CONNECT's, or one sent again) gives way to the next one.
    if (head->ends_with("\r\n\r\n")) head->clear();
    head->append(data, size);
  } catch (...) {
    // The head is only kept for the capture; the exchange goes on without it.
    head->clear();
  }
  return 0;
}

}  // namespace

void RecordRequestHead(TCurlEasy& easy, std::string& head) {
  head.clear();
  easy.Set(CURLOPT_DEBUGFUNCTION, OnDebug);
  easy.Set(CURLOPT_DEBUGDATA, &head);
  // curl calls the debug function only in verbose mode; with it set nothing goes to stderr.
  easy.Set(CURLOPT_VERBOSE, 1L);
}

}  // namespace quillmox::request
