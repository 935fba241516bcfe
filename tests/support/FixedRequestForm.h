#pragma once
// A request form whose answers never change and a log that keeps nothing: for tests that look at
// what a run sends (on a capture server), not at what it shows.
#include <string>
#include <string_view>

#include "core/request/DveThread.h"

namespace quillmox::testing {

class TFixedRequestForm : public request::IRequestForm, public request::IRequestLog {
 public:
  explicit TFixedRequestForm(std::string method, std::string upload = {})
      : method_(std::move(method)), upload_(std::move(upload)) {}
  request::TResultMode ResultMode() override { return request::TResultMode::Raw; }
  std::string Method() override { return method_; }
  std::string UploadPath() override { return upload_; }
  bool ShowResponse() override { return false; }
  void RunEnded() noexcept override {}
  void Append(std::string_view /*entry*/) override {}

 private:
  std::string method_;
  std::string upload_;
};

}  // namespace quillmox::testing
