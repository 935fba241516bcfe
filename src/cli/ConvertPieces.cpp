#include "cli/ConvertPieces.h"

#include <exception>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "core/text/AnsiStreams.h"

namespace quillmox::cli {
namespace {

constexpr std::size_t kReadSize = std::size_t{256} * 1024;

// Standard output, held back until kHold bytes are ready and written as they come from then on.
class TStandardOutput final : public text::IByteSink {
 public:
  static constexpr std::size_t kHold = std::size_t{1} << 20;

  void Write(std::string_view bytes) override {
    if (!begun_ && pending_.size() + bytes.size() < kHold) {
      pending_.append(bytes);
      return;
    }
    begun_ = true;
    Put(pending_);
    pending_ = std::string();
    Put(bytes);
  }

  // The end of the run: what is held goes out after a success, or after a fault once output has begun.
  void End(bool succeeded) {
    if (succeeded || begun_) Put(pending_);
    pending_.clear();
  }

  // Whether writing failed: then nothing more is to be read or converted.
  bool Failed() const { return failed_; }

 private:
  void Put(std::string_view bytes) {
    try {
      WriteStandardOutput(bytes);
    } catch (...) {
      failed_ = true;
      throw;
    }
  }

  std::string pending_;
  bool begun_ = false;
  bool failed_ = false;
};

}  // namespace

bool ConvertInPieces(const crypto::TCodec& codec, const crypto::TCodecKey& key, bool rawBytes) {
  TStandardOutput output;
  const std::unique_ptr<text::TStreamCodec> toUtf8 = rawBytes ? nullptr : text::AnsiToUtf8Stream(output);
  const std::unique_ptr<text::TStreamCodec> converter =
      codec.Stream(key, toUtf8 ? static_cast<text::IByteSink&>(*toUtf8) : output);
  text::TUtf8ToAnsiPieces fromUtf8;
  std::vector<char> buffer(kReadSize);
  std::string ansi;
  bool wellFormed = true;
  std::exception_ptr codecError;
  const auto run = [&](auto&& step) {
    try {
      step();
    } catch (...) {
      if (output.Failed()) throw;
      codecError = std::current_exception();
    }
  };
  // After a fault the rest is still read: ill-formed UTF-8 after a codec error is what gets reported.
  while (const std::size_t n = ReadStandardInputPiece(buffer.data(), buffer.size())) {
    std::string_view piece(buffer.data(), n);
    if (!rawBytes) {
      if (!wellFormed) continue;
      wellFormed = fromUtf8.Convert(piece, ansi);
      piece = ansi;  // the text before an ill-formed sequence still goes through the codec
    }
    if (!codecError) run([&] { converter->Write(piece); });
  }
  if (!rawBytes && wellFormed) wellFormed = fromUtf8.Finish();
  if (wellFormed && !codecError) {
    run([&] {
      converter->Finish();
      if (toUtf8) toUtf8->Finish();
    });
  }
  output.End(wellFormed && !codecError);
  if (wellFormed && codecError) std::rethrow_exception(codecError);
  return wellFormed;
}

}  // namespace quillmox::cli
