#pragma once
// Undoes an answer's Content-Encoding as its bytes arrive: gzip (x-gzip), deflate (with or without
// its zlib wrapper, as curl reads it), br, identity, or a list of them undone last first. It also
// tells whether every compressed stream reached its end: a stream cut short decodes to a shorter
// answer without any error of the decompressor, so the session checks this itself.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace quillmox::request {

// Compressed data that cannot be decoded.
class EContentDecodingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TContentDecoder {
 public:
  // Takes the decoded bytes; false stops the decoding (the answer limit was reached).
  using TOutput = std::function<bool(std::string_view)>;

  // Codings it does not know pass their bytes on as they are, as curl passes them.
  explicit TContentDecoder(std::string_view contentEncoding);
  ~TContentDecoder();
  TContentDecoder(const TContentDecoder&) = delete;
  TContentDecoder& operator=(const TContentDecoder&) = delete;

  // Whether there is anything to undo.
  bool Decodes() const { return !stages_.empty(); }
  // Decodes the next piece into `out`; false when `out` refused bytes. Throws EContentDecodingError.
  bool Feed(std::string_view bytes, const TOutput& out);
  // Every compressed stream ended (true when there is nothing to undo).
  bool Complete() const;

  class TStage;

 private:
  std::vector<std::unique_ptr<TStage>> stages_;  // in the order they are undone
};

}  // namespace quillmox::request
