#include "core/request/ContentDecoder.h"

#include <brotli/decode.h>
#include <zlib.h>

#include <algorithm>
#include <string>

#include "core/text/AsciiCase.h"

namespace quillmox::request {

class TContentDecoder::TStage {
 public:
  virtual ~TStage() = default;
  virtual bool Feed(std::string_view bytes, const TOutput& out) = 0;
  virtual bool Ended() const = 0;
};

namespace {

constexpr std::size_t kOutputPiece = std::size_t{64} * 1024;

// gzip and deflate through zlib. A deflate answer is meant to have the zlib wrapper; servers that
// send raw deflate data are read as curl reads them, by trying again without it.
class TZlibStage final : public TContentDecoder::TStage {
 public:
  explicit TZlibStage(bool gzip) : gzip_(gzip) { Init(gzip ? MAX_WBITS + 32 : MAX_WBITS); }
  ~TZlibStage() override { inflateEnd(&stream_); }
  TZlibStage(const TZlibStage&) = delete;
  TZlibStage& operator=(const TZlibStage&) = delete;

  bool Feed(std::string_view bytes, const TContentDecoder::TOutput& out) override {
    if (ended_) return true;  // what follows the end of the stream is not part of the answer
    if (!gzip_ && !producedOutput_ && !raw_) heldForRetry_.append(bytes);
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream_.avail_in = static_cast<uInt>(bytes.size());
    return Run(out);
  }
  bool Ended() const override { return ended_; }

 private:
  void Init(int windowBits) {
    stream_ = z_stream{};
    if (inflateInit2(&stream_, windowBits) != Z_OK) throw EContentDecodingError("inflateInit2 failed");
  }

  bool Run(const TContentDecoder::TOutput& out) {
    char piece[kOutputPiece];
    for (;;) {
      stream_.next_out = reinterpret_cast<Bytef*>(piece);
      stream_.avail_out = sizeof piece;
      const int status = inflate(&stream_, Z_NO_FLUSH);
      const std::size_t produced = sizeof piece - stream_.avail_out;
      if (status == Z_DATA_ERROR && !gzip_ && !raw_ && !producedOutput_) return RetryRaw(out);
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
        throw EContentDecodingError("corrupt compressed answer");
      }
      if (produced > 0) {
        producedOutput_ = true;
        heldForRetry_.clear();
        if (!out(std::string_view(piece, produced))) return false;
      }
      if (status == Z_STREAM_END) {
        ended_ = true;
        return true;
      }
      if (stream_.avail_in == 0 && stream_.avail_out != 0) return true;
      if (status == Z_BUF_ERROR && produced == 0) return true;
    }
  }

  bool RetryRaw(const TContentDecoder::TOutput& out) {
    inflateEnd(&stream_);
    raw_ = true;
    Init(-MAX_WBITS);
    const std::string held = std::move(heldForRetry_);
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(held.data()));
    stream_.avail_in = static_cast<uInt>(held.size());
    return Run(out);
  }

  z_stream stream_{};
  bool gzip_;
  bool raw_ = false;
  bool ended_ = false;
  bool producedOutput_ = false;
  std::string heldForRetry_;  // deflate input until the first output shows which form it is
};

class TBrotliStage final : public TContentDecoder::TStage {
 public:
  TBrotliStage() : state_(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {
    if (state_ == nullptr) throw EContentDecodingError("BrotliDecoderCreateInstance failed");
  }
  ~TBrotliStage() override { BrotliDecoderDestroyInstance(state_); }
  TBrotliStage(const TBrotliStage&) = delete;
  TBrotliStage& operator=(const TBrotliStage&) = delete;

  bool Feed(std::string_view bytes, const TContentDecoder::TOutput& out) override {
    if (ended_) return true;
    auto next = reinterpret_cast<const uint8_t*>(bytes.data());
    std::size_t available = bytes.size();
    uint8_t piece[kOutputPiece];
    for (;;) {
      uint8_t* outNext = piece;
      std::size_t outAvailable = sizeof piece;
      const BrotliDecoderResult result =
          BrotliDecoderDecompressStream(state_, &available, &next, &outAvailable, &outNext, nullptr);
      const std::size_t produced = sizeof piece - outAvailable;
      if (result == BROTLI_DECODER_RESULT_ERROR) throw EContentDecodingError("corrupt compressed answer");
      if (produced > 0 && !out(std::string_view(reinterpret_cast<const char*>(piece), produced))) return false;
      if (result == BROTLI_DECODER_RESULT_SUCCESS) {
        ended_ = true;
        return true;
      }
      if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return true;
    }
  }
  bool Ended() const override { return ended_; }

 private:
  BrotliDecoderState* state_;
  bool ended_ = false;
};

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::unique_ptr<TContentDecoder::TStage> StageFor(std::string_view coding) {
  if (text::EqualsNoCase(coding, "gzip") || text::EqualsNoCase(coding, "x-gzip")) {
    return std::make_unique<TZlibStage>(true);
  }
  if (text::EqualsNoCase(coding, "deflate")) return std::make_unique<TZlibStage>(false);
  if (text::EqualsNoCase(coding, "br")) return std::make_unique<TBrotliStage>();
  return nullptr;
}

}  // namespace

TContentDecoder::TContentDecoder(std::string_view contentEncoding) {
  // Listed in the order they were applied; undone last first. Once one is unknown, the bytes
  // under it cannot be reached: the answer is handed on as it is from there.
  std::vector<std::string_view> codings;
  for (std::size_t start = 0; start <= contentEncoding.size();) {
    const std::size_t comma = std::min(contentEncoding.find(',', start), contentEncoding.size());
    const std::string_view coding = Trimmed(contentEncoding.substr(start, comma - start));
    if (!coding.empty() && !text::EqualsNoCase(coding, "identity")) codings.push_back(coding);
    start = comma + 1;
  }
  for (auto it = codings.rbegin(); it != codings.rend(); ++it) {
    std::unique_ptr<TStage> stage = StageFor(*it);
    if (!stage) break;
    stages_.push_back(std::move(stage));
  }
}

TContentDecoder::~TContentDecoder() = default;

bool TContentDecoder::Feed(std::string_view bytes, const TOutput& out) {
  if (stages_.empty()) return out(bytes);
  // Each stage hands its output to the next one; the last one's goes out.
  std::function<bool(std::size_t, std::string_view)> through = [&](std::size_t index, std::string_view piece) {
    if (index == stages_.size()) return out(piece);
    return stages_[index]->Feed(piece, [&, index](std::string_view decoded) { return through(index + 1, decoded); });
  };
  return through(0, bytes);
}

bool TContentDecoder::Complete() const {
  return std::all_of(stages_.begin(), stages_.end(),
                     [](const std::unique_ptr<TStage>& stage) { return stage->Ended(); });
}

}  // namespace quillmox::request
