#include "core/text/CharsetDecoder.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <stdexcept>

#include "core/text/AnsiText.h"

namespace quillmox::text {
namespace {

// Slices of a long text: the UTF-16 and the ANSI text of one are all that is held beside the text.
constexpr std::size_t kSliceBytes = std::size_t{64} << 10;

// U+FFFD for the bytes, which are counted. Always U+FFFD: ICU's own substitution writes U+001A
// for a byte of a code page whose substitute byte is 0x1A, which no reader would see.
void CountAndSubstitute(const void* context, UConverterToUnicodeArgs* args, const char* /*bytes*/, int32_t length,
                        UConverterCallbackReason reason, UErrorCode* error) {
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  *static_cast<std::size_t*>(const_cast<void*>(context)) += static_cast<std::size_t>(length);
  static constexpr UChar kReplacement = 0xFFFD;
  *error = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, error);
}

void AppendUtf8(std::u16string_view unicode, std::string& utf8) {
  for (std::size_t i = 0; i < unicode.size(); ++i) {
    char32_t value = unicode[i];
    if (value >= 0xD800 && value <= 0xDBFF && i + 1 < unicode.size() && unicode[i + 1] >= 0xDC00 &&
        unicode[i + 1] <= 0xDFFF) {
      value = 0x10000 + ((value - 0xD800) << 10) + (char32_t{unicode[++i]} - 0xDC00);
    } else if (value >= 0xD800 && value <= 0xDFFF) {
      value = 0xFFFD;  // ICU makes no lone surrogate; one would be no UTF-8
    }
    if (value < 0x80) {
      utf8 += static_cast<char>(value);
    } else if (value < 0x800) {
      utf8 += static_cast<char>(0xC0 | (value >> 6));
      utf8 += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
      utf8 += static_cast<char>(0xE0 | (value >> 12));
      utf8 += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (value & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | (value >> 18));
      utf8 += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (value & 0x3F));
    }
  }
}

// Every slice of the bytes read in turn, handed to `take` as UTF-16.
template <class Take>
std::size_t DecodeInSlices(std::string_view bytes, const TCharset& charset, Take take) {
  TCharsetDecoder decoder(charset);
  std::u16string unicode;
  std::size_t at = 0;
  do {
    const std::string_view slice = bytes.substr(at, kSliceBytes);
    at += slice.size();
    decoder.Decode(slice, at >= bytes.size(), unicode);
    take(unicode);
  } while (at < bytes.size());
  return decoder.ReplacedBytes();
}

}  // namespace

void TCharsetDecoder::TCloser::operator()(UConverter* converter) const { ucnv_close(converter); }

TCharsetDecoder::TCharsetDecoder(const TCharset& charset) {
  UErrorCode status = U_ZERO_ERROR;
  converter_.reset(ucnv_open(charset.Decoder.c_str(), &status));
  if (U_FAILURE(status)) throw std::runtime_error("No converter for the charset " + charset.Name);
  ucnv_setToUCallBack(converter_.get(), CountAndSubstitute, &replaced_, nullptr, nullptr, &status);
  if (U_FAILURE(status)) throw std::runtime_error("No converter for the charset " + charset.Name);
}

TCharsetDecoder::~TCharsetDecoder() = default;

void TCharsetDecoder::Decode(std::string_view bytes, bool last, std::u16string& unicode) {
  // A byte gives at most two units (a character of four bytes gives a pair); room for a character
  // carried over from the piece before besides.
  unicode.resize(bytes.size() * 2 + 16);
  const char* source = bytes.data();
  const char* const sourceEnd = source + bytes.size();
  UChar* target = unicode.data();
  for (;;) {
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(converter_.get(), &target, unicode.data() + unicode.size(), &source, sourceEnd, nullptr,
                   static_cast<UBool>(last), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      const std::size_t made = static_cast<std::size_t>(target - unicode.data());
      unicode.resize(unicode.size() * 2);
      target = unicode.data() + made;
      continue;
    }
    if (U_FAILURE(status)) throw std::runtime_error("Charset conversion failed");
    break;
  }
  unicode.resize(static_cast<std::size_t>(target - unicode.data()));
}

std::size_t DecodeToAnsiInPlace(std::string& text, std::size_t from, std::size_t skip, const TCharset& charset) {
  from = std::min(from, text.size());
  const std::size_t end = text.size();
  std::size_t read = std::min(from + skip, end);
  std::size_t written = from;
  TCharsetDecoder decoder(charset);
  std::u16string unicode;
  // The ANSI text of what has been read goes back into the room the read bytes took; what does not
  // fit yet (a charset whose characters take more bytes as ANSI text) waits here. So a text that
  // keeps its size or shrinks, as GBK and UTF-8 do, is never held twice.
  std::string pending;
  std::size_t pendingAt = 0;  // the first byte of `pending` not yet written back
  do {
    const std::size_t stop = std::min(end, read + kSliceBytes);
    decoder.Decode(std::string_view(text).substr(read, stop - read), stop == end, unicode);
    read = stop;
    AppendUnicodeAsAnsiKeepingAll(unicode, pending);
    const std::size_t count = std::min(pending.size() - pendingAt, read - written);
    std::copy_n(pending.data() + pendingAt, count, text.data() + written);
    written += count;
    pendingAt += count;
    if (pendingAt == pending.size()) {
      pending.clear();
      pendingAt = 0;
    } else if (pendingAt > pending.size() / 2) {
      pending.erase(0, pendingAt);
      pendingAt = 0;
    }
  } while (read < end);
  text.resize(written);
  text.append(pending, pendingAt);
  return decoder.ReplacedBytes();
}

std::string DecodeToUtf8(std::string_view bytes, const TCharset& charset, std::size_t* replaced) {
  std::string utf8;
  utf8.reserve(bytes.size() + bytes.size() / 2);
  const std::size_t count =
      DecodeInSlices(bytes, charset, [&utf8](const std::u16string& unicode) { AppendUtf8(unicode, utf8); });
  if (replaced != nullptr) *replaced = count;
  return utf8;
}

bool DecodesCleanly(std::string_view sample, const TCharset& charset) {
  TCharsetDecoder decoder(charset);
  std::u16string unicode;
  decoder.Decode(sample, false, unicode);
  return decoder.ReplacedBytes() == 0;
}

bool TCharsetDecoder::IsSingleByte() const { return ucnv_getMaxCharSize(converter_.get()) == 1; }

bool IsSingleByteCharset(const TCharset& charset) { return TCharsetDecoder(charset).IsSingleByte(); }

}  // namespace quillmox::text
