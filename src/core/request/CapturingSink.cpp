#include "core/request/CapturingSink.h"

#include <exception>

namespace quillmox::request {

void TCapturingSink::Restart() {
  sink_.Restart();
  copy_.Restart();
  copyLost_ = false;
}

bool TCapturingSink::Append(std::string_view bytes) {
  if (!sink_.Append(bytes)) return false;
  if (copyLost_) return true;
  try {
    copy_.Append(bytes);
  } catch (const std::exception&) {
    // The capture goes without its body; the answer itself is whole in the real sink.
    copyLost_ = true;
    copy_.Restart();
  }
  return true;
}

}  // namespace quillmox::request
