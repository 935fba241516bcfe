// Stream mode's text of hostile answers, with a small limit: the text of the whole equals the
// text made piece by piece, the gzip of a body gives the body's own text, and the text never
// passes the limit.
#include <zlib.h>

#include <stdexcept>
#include <string>

#include "FuzzSupport.h"
#include "core/request/StreamAnswer.h"

using namespace quillmox;

namespace {

constexpr std::size_t kLimit = 1 << 16;

std::string Gzip(const std::string& plain) {
  z_stream stream{};
  FUZZ_CHECK(deflateInit2(&stream, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) == Z_OK);
  std::string out(deflateBound(&stream, plain.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  stream.avail_in = static_cast<uInt>(plain.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  FUZZ_CHECK(deflate(&stream, Z_FINISH) == Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// The text, or "!" and the error.
std::string TextOrError(std::string_view bytes, std::size_t piece) {
  request::TStreamAnswerText text("", kLimit, 1024);
  bool stopped = false;
  for (std::size_t at = 0; at < bytes.size() && !stopped; at += piece) stopped = !text.Append(bytes.substr(at, piece));
  try {
    if (stopped) return "!stopped " + (text.Finish(false), std::string());
    return text.Finish(true);
  } catch (const std::runtime_error& error) {
    return std::string("!") + error.what();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 17;
  std::string whole;
  try {
    whole = request::StreamAnswerText(bytes, kLimit);
    FUZZ_CHECK(whole.size() <= kLimit + 2);
    FUZZ_CHECK(whole.empty() || whole.ends_with("\r\n"));
    FUZZ_CHECK(whole.find('\0') == std::string::npos);
  } catch (const std::runtime_error& error) {
    whole = std::string("!") + error.what();
  }
  const std::string pieces = TextOrError(bytes, piece);
  // A text past the limit stops the pieces early, where the whole reports it at the end.
  if (!pieces.starts_with("!stopped") && !whole.starts_with("!answer text too large")) FUZZ_CHECK(pieces == whole);

  const bool looksCompressed = size >= 3 && data[1] == 0x8B && data[2] == 0x08;
  if (!looksCompressed && !whole.starts_with("!")) {
    FUZZ_CHECK(request::StreamAnswerText(Gzip(bytes), kLimit) == whole);
  }
  return 0;
}
