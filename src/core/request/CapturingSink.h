#pragma once
// An answer sink that hands every piece to the sink the run reads the answer with and keeps a copy
// for the send's capture. Keeping the copy never fails the send: when the copy cannot be written (a
// full disk), the sink goes on without it and says so.
#include <cstddef>
#include <string_view>

#include "core/request/AnswerSink.h"
#include "core/request/CapturedBody.h"

namespace quillmox::request {

class TCapturingSink final : public IAnswerSink {
 public:
  TCapturingSink(IAnswerSink& sink, TCapturedBody::TWriter& copy) : sink_(sink), copy_(copy) {}

  void Restart() override;
  bool Append(std::string_view bytes) override;
  void Expect(std::size_t bytes) override { sink_.Expect(bytes); }

  // The copy could not be kept: what the writer holds is not the whole body.
  bool CopyLost() const { return copyLost_; }

 private:
  IAnswerSink& sink_;
  TCapturedBody::TWriter& copy_;
  bool copyLost_ = false;
};

}  // namespace quillmox::request
