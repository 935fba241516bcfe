#pragma once
// Where the HTTP session hands an answer's body piece by piece as it arrives, for a caller that
// keeps it in its own way: stream mode only the text it makes of it, the other modes the bytes
// right behind the log entry's marks (TAnswerBuffer).
#include <cstddef>
#include <string_view>

namespace quillmox::request {

class IAnswerSink {
 public:
  virtual ~IAnswerSink() = default;
  // A further hop's body begins: what the one before gave (a redirect's) is dropped.
  virtual void Restart() = 0;
  // False stops the transfer, and the send fails as one over the answer limit does.
  virtual bool Append(std::string_view bytes) = 0;
  // Before the first piece, when the body's length is known ahead (a Content-Length over bytes
  // that arrive as they were sent), at most the answer limit: a sink that keeps the bytes can make
  // room for them once.
  virtual void Expect(std::size_t /*bytes*/) {}
};

}  // namespace quillmox::request
