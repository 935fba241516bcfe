#pragma once
// Text in any charset ICU reads, as the program's ANSI text or as UTF-8. Bytes that form no
// character of the charset become U+FFFD, and are counted.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/text/CharsetLabels.h"

struct UConverter;

namespace quillmox::text {

class TCharsetDecoder {
 public:
  // Throws std::runtime_error when ICU has no converter of that name.
  explicit TCharsetDecoder(const TCharset& charset);
  ~TCharsetDecoder();
  TCharsetDecoder(const TCharsetDecoder&) = delete;
  TCharsetDecoder& operator=(const TCharsetDecoder&) = delete;

  // The UTF-16 of the next piece into `unicode`; a character cut at the piece's end is completed by
  // the next one, or replaced at the `last` piece.
  void Decode(std::string_view bytes, bool last, std::u16string& unicode);
  // The bytes replaced by U+FFFD so far.
  std::size_t ReplacedBytes() const { return replaced_; }
  // One byte a character.
  bool IsSingleByte() const;

 private:
  struct TCloser {
    void operator()(UConverter* converter) const;
  };
  std::unique_ptr<UConverter, TCloser> converter_;
  std::size_t replaced_ = 0;  // the converter's callback counts here, so the object never moves
};

// The text past `from`, its first `skip` bytes left out (a byte order mark), replaced by its
// reading in the charset as ANSI text that loses no character (AppendUnicodeAsAnsiKeepingAll), made
// in the room the text takes: beside it only what the ANSI text has grown by so far. The bytes
// before `from` stay as they are. Returns the count of bytes replaced by U+FFFD.
std::size_t DecodeToAnsiInPlace(std::string& text, std::size_t from, std::size_t skip, const TCharset& charset);

// The bytes read in the charset, as UTF-8; `replaced`, when given, gets the count of bytes replaced.
std::string DecodeToUtf8(std::string_view bytes, const TCharset& charset, std::size_t* replaced = nullptr);

// True when every byte of the sample forms a character of the charset; a character cut at the
// sample's end counts as whole.
bool DecodesCleanly(std::string_view sample, const TCharset& charset);

// A charset of one byte a character (windows-1252, KOI8-R, ...). Throws as TCharsetDecoder does.
bool IsSingleByteCharset(const TCharset& charset);

}  // namespace quillmox::text
