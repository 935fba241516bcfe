#pragma once
// The crossings between UTF-8 and ANSI text a piece at a time, for text read or written in pieces:
// the pieces are cut where no character is, so the result is what the whole-text conversion gives.
#include <memory>
#include <string>
#include <string_view>

#include "core/text/StreamCodec.h"

namespace quillmox::text {

// UTF-8 to ANSI text as DecodeUtf8 and then UnicodeToAnsi take it: a sequence cut at the end of a
// piece is carried over to the next.
class TUtf8ToAnsiPieces {
 public:
  // The ANSI text of the next piece, into `ansi`. False at the first ill-formed sequence, `ansi` then
  // holding the text before it; the pieces after it are not to be given.
  bool Convert(std::string_view utf8, std::string& ansi);
  // The end of the input: false when it ended inside a sequence.
  bool Finish() const { return carry_.empty(); }

 private:
  std::string carry_;  // the start of a sequence whose last bytes have not come
  std::string work_;
  std::u16string unicode_;
};

// AnsiToUtf8 as a streaming codec: a character begun at the end of a piece (a lead byte, the start of
// a four-byte sequence) is carried over to the next.
std::unique_ptr<TStreamCodec> AnsiToUtf8Stream(IByteSink& sink);

}  // namespace quillmox::text
