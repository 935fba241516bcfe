#pragma once
// An answer's body collected as it arrives, at about the cost of its own size. A string that
// doubles as it grows would hold its old and its new buffer at once while it moves: twice the
// body at the worst moment. Here a body of known length goes into room reserved for it once
// (room that costs nothing until it is written). Any other grows in its string alone only while
// small; past that its bytes go into large blocks, joined into one string at the end with a single
// reservation, each block given back to the system as soon as it is copied.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/request/AnswerSink.h"

namespace quillmox::request {

struct TAnswerBufferSizes {
  std::size_t Direct = std::size_t{1} << 20;  // a body grows in its string by itself up to this
  std::size_t Block = std::size_t{8} << 20;   // each block past that
};

class TAnswerBuffer final : public IAnswerSink {
 public:
  // `front` goes ahead of the body in the joined text (a log entry's marks), so that the entry is
  // made without a copy of the body.
  explicit TAnswerBuffer(std::string front = {}, TAnswerBufferSizes sizes = {});
  ~TAnswerBuffer() override;
  TAnswerBuffer(const TAnswerBuffer&) = delete;
  TAnswerBuffer& operator=(const TAnswerBuffer&) = delete;

  // Drops the body; the front stays.
  void Restart() override;
  // Keeps the bytes; always true (the session keeps the answer limit). Throws std::bad_alloc.
  bool Append(std::string_view bytes) override;
  // Makes room for `bytes` more at once, unless the body has gone into blocks already or the room
  // cannot be had.
  void Expect(std::size_t bytes) override;

  std::size_t BodySize() const;
  // The front and the body as one string. The buffer is empty afterwards, the front gone too.
  std::string Take();

 private:
  class TBlock;

  std::string joined_;  // the front, then the body's first bytes
  std::size_t frontSize_;
  TAnswerBufferSizes sizes_;
  std::vector<std::unique_ptr<TBlock>> blocks_;  // the rest of the body, in order
  std::size_t blockBytes_ = 0;
};

}  // namespace quillmox::request
