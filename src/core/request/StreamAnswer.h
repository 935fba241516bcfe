#pragma once
// Stream mode's reading of an answer: inflated when bytes 2 and 3 are 8B 08 (a gzip or zlib header;
// the text ends with the compressed stream), cut at the first NUL, and each line (ended by CR LF,
// CR or LF) followed by CR LF. It works piece by piece as the answer arrives, so that neither the
// answer's bytes nor an inflated copy of them are ever held: the memory a stream-mode send takes is
// the text it makes, which a limit bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/request/MyQQ.h"

namespace quillmox::request {

class TStreamAnswerText : public IAnswerSink {
 public:
  // The text comes after `prefix` (the log entry's marks) in one string, so that the entry needs
  // no copy; the limit counts the text alone. Room for `room` bytes of text (the whole limit when
  // not given) is taken in address space at once and is touched only as the text grows, so that
  // the string does not move, which would hold it twice, while it grows.
  TStreamAnswerText(std::string prefix, std::size_t limit, std::size_t room = SIZE_MAX);
  ~TStreamAnswerText() override;
  TStreamAnswerText(const TStreamAnswerText&) = delete;
  TStreamAnswerText& operator=(const TStreamAnswerText&) = delete;

  void Restart() override;
  // False once the text would pass the limit: the transfer is to stop. A corrupt compressed body
  // is not refused here (the answer is received to its end, as a whole one would be).
  bool Append(std::string_view bytes) override;

  // The prefix and the text once the send has ended; the prefix alone after a failed send.
  // Throws std::runtime_error for a compressed body that is corrupt, cut short or inflates past
  // the limit, whether the send failed or not.
  std::string Finish(bool sendSucceeded);

 private:
  struct TInflater;
  void Decide();
  bool Inflate(std::string_view compressed);
  bool Join(std::string_view bytes);
  void Start();

  std::string prefix_;
  std::size_t limit_;
  std::size_t room_;
  std::string text_;      // prefix_, then the text
  std::string head_;      // the first bytes, until they tell whether the body is compressed
  bool decided_ = false;  // head_ has told
  TInflater* inflater_ = nullptr;
  bool streamEnded_ = false;  // the compressed stream is complete; what follows is ignored
  bool cut_ = false;          // a NUL came; what follows is ignored
  bool pendingCr_ = false;
  bool endsWithBreak_ = true;  // nothing, or a line break, was written last
  bool tooLarge_ = false;
  std::string inflateError_;
};

// The same for a whole answer in memory. Throws std::runtime_error as Finish does, and when the
// text passes the limit.
std::string StreamAnswerText(std::string_view bytes, std::size_t limit = std::size_t{1} << 30);

}  // namespace quillmox::request
