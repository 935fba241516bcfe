#include "core/request/StreamAnswer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "core/text/AnsiText.h"

namespace quillmox::request {
namespace {

// Takes the room in address space; a system that refuses that much at once gets less, and the
// string grows from there.
void Reserve(std::string& text, std::size_t wanted) {
  for (std::size_t room = std::min(wanted, text.max_size()); room > text.capacity(); room /= 2) {
    try {
      text.reserve(room);
      return;
    } catch (const std::bad_alloc&) {
      // Refused: half as much is asked for next; nothing was taken or changed.
    }
  }
}

// Bytes the text gains from these: two for each line break, one for every other byte; a CR held
// from the piece before is a line break of its own, one at the end counts already.
std::size_t JoinedSize(std::string_view bytes, bool pendingCr) {
  std::size_t size = 0;
  for (const char c : bytes) {
    if (pendingCr) {
      size += 2;
      pendingCr = false;
      if (c == '\n') continue;
    }
    if (c == '\r') {
      pendingCr = true;
    } else {
      size += c == '\n' ? 2 : 1;
    }
  }
  return size + (pendingCr ? 2 : 0);
}

}  // namespace

struct TStreamAnswerText::TInflater {
  z_stream Stream{};
  TInflater() {
    // 15 + 32: a gzip or a zlib header, whichever it is.
    if (inflateInit2(&Stream, 47) != Z_OK) throw std::runtime_error("inflateInit2 failed");
  }
  ~TInflater() { inflateEnd(&Stream); }
  TInflater(const TInflater&) = delete;
  TInflater& operator=(const TInflater&) = delete;
};

TStreamAnswerText::TStreamAnswerText(std::string prefix, std::size_t limit, std::size_t room)
    : prefix_(std::move(prefix)), limit_(limit), room_(std::min(room, limit)) {
  Start();
}

TStreamAnswerText::~TStreamAnswerText() { delete inflater_; }

void TStreamAnswerText::Start() {
  delete inflater_;
  inflater_ = nullptr;
  text_.clear();
  // The final CR LF is beyond the limit's count of the text.
  const std::size_t most = std::numeric_limits<std::size_t>::max() - prefix_.size() - 2;
  Reserve(text_, prefix_.size() + std::min(room_, most) + 2);
  text_ = prefix_;
  head_.clear();
  decided_ = streamEnded_ = cut_ = pendingCr_ = tooLarge_ = false;
  endsWithBreak_ = true;
  inflateError_.clear();
}

void TStreamAnswerText::Restart() { Start(); }

bool TStreamAnswerText::Append(std::string_view bytes) {
  if (tooLarge_) return false;
  if (!decided_) {
    const std::size_t take = std::min(bytes.size(), 3 - head_.size());
    head_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (head_.size() < 3) return true;
    Decide();
  }
  if (inflater_ != nullptr) return Inflate(bytes);
  return Join(bytes);
}

void TStreamAnswerText::Decide() {
  decided_ = true;
  const bool compressed =
      head_.size() >= 3 && static_cast<unsigned char>(head_[1]) == 0x8B && static_cast<unsigned char>(head_[2]) == 0x08;
  std::string head;
  head.swap(head_);
  if (compressed) {
    inflater_ = new TInflater;
    Inflate(head);
  } else {
    Join(head);
  }
}

bool TStreamAnswerText::Inflate(std::string_view compressed) {
  if (streamEnded_ || !inflateError_.empty()) return true;  // the rest of the body is ignored
  z_stream& stream = inflater_->Stream;
  char out[64 * 1024];
  while (!compressed.empty()) {
    const std::size_t chunk = std::min<std::size_t>(compressed.size(), 1u << 30);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(chunk);
    for (;;) {
      stream.next_out = reinterpret_cast<Bytef*>(out);
      stream.avail_out = sizeof out;
      const int status = inflate(&stream, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
        inflateError_ = text::Utf8ToAnsi("压缩数据损坏，无法解压");
        return true;
      }
      if (!Join(std::string_view(out, sizeof out - stream.avail_out))) {
        inflateError_ = text::Utf8ToAnsi("解压后的内容超过返回内容的上限");
        return false;
      }
      if (status == Z_STREAM_END) {
        streamEnded_ = true;
        return true;
      }
      // All input taken and the output not full: inflate has given what it can until more comes.
      if (status == Z_BUF_ERROR || (stream.avail_in == 0 && stream.avail_out != 0)) break;
    }
    compressed.remove_prefix(chunk);
  }
  return true;
}

bool TStreamAnswerText::Join(std::string_view bytes) {
  if (cut_) return true;
  const std::size_t nul = bytes.find('\0');
  if (nul != std::string_view::npos) {
    bytes = bytes.substr(0, nul);
    cut_ = true;
  }
  // Two bytes for each byte at most, and two for a CR held from before; the exact count only when
  // that bound would pass the limit.
  const std::size_t made = text_.size() - prefix_.size();
  if (made + 2 * bytes.size() + 2 > limit_ && made + JoinedSize(bytes, pendingCr_) > limit_) {
    tooLarge_ = true;
    return false;
  }
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  if (pendingCr_ && at < end) {
    text_ += "\r\n";
    pendingCr_ = false;
    endsWithBreak_ = true;
    if (*at == '\n') ++at;
  }
  // The next CR and LF, each looked for again only once passed.
  const auto next = [end](const char* from, char c) {
    const void* found = std::memchr(from, c, static_cast<std::size_t>(end - from));
    return found != nullptr ? static_cast<const char*>(found) : end;
  };
  const char* cr = next(at, '\r');
  const char* lf = next(at, '\n');
  while (at < end) {
    if (cr < at) cr = next(at, '\r');
    if (lf < at) lf = next(at, '\n');
    const char* lineEnd = std::min(cr, lf);
    if (lineEnd > at) {
      text_.append(at, static_cast<std::size_t>(lineEnd - at));
      endsWithBreak_ = false;
    }
    if (lineEnd == end) break;
    if (*lineEnd == '\r' && lineEnd + 1 == end) {
      pendingCr_ = true;  // the next piece tells whether an LF belongs to it
      break;
    }
    text_ += "\r\n";
    endsWithBreak_ = true;
    at = lineEnd + (*lineEnd == '\r' && lineEnd[1] == '\n' ? 2 : 1);
  }
  return true;
}

std::string TStreamAnswerText::Finish(bool sendSucceeded) {
  if (!inflateError_.empty()) throw std::runtime_error(inflateError_);
  if (!sendSucceeded) return prefix_;
  if (!decided_) Decide();
  if (!inflateError_.empty()) throw std::runtime_error(inflateError_);
  if (inflater_ != nullptr && !streamEnded_)
    throw std::runtime_error(text::Utf8ToAnsi("压缩数据在结尾之前中断，返回内容不完整"));
  if (tooLarge_) throw std::runtime_error(text::Utf8ToAnsi("返回内容的文本超过上限"));
  if (pendingCr_ || !endsWithBreak_) text_ += "\r\n";
  pendingCr_ = false;
  endsWithBreak_ = true;
  return std::move(text_);
}

std::string StreamAnswerText(std::string_view bytes, std::size_t limit) {
  // Room for the text of plain bytes; an inflated one grows from there.
  TStreamAnswerText text({}, limit, 2 * bytes.size());
  text.Append(bytes);
  return text.Finish(true);
}

}  // namespace quillmox::request
