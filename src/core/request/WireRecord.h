#pragma once
// What a send put on the wire, for a caller that keeps the send whole (SendCapture.h): the hops it
// went through and the request head of the last one as curl wrote it. The session fills it only
// while one is set, so a run that keeps nothing pays nothing for it.
#include <string>
#include <vector>

namespace quillmox::request {

class TCurlEasy;

struct TWireHop {
  std::string Url;  // as the session sent it, the first one as the caller gave it
  long Status = 0;  // 0 when no answer came
};

struct TWireRecord {
  std::vector<TWireHop> Hops;  // every exchange of the latest send, the last one included
  // The request line and header lines of the latest exchange as they went out, each ending in CR LF,
  // the empty line included; with a CONNECT tunnel, the request inside it.
  std::string RequestHead;
};

// Has curl hand the exchange's outgoing head to `head` (replaced by each new head it writes).
void RecordRequestHead(TCurlEasy& easy, std::string& head);

}  // namespace quillmox::request
