#include "core/text/AnsiText.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "core/text/GbkBytes.h"

namespace quillmox::text {
namespace {

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// ICU converters keep state and are not shareable between threads; one per thread keeps every
// conversion reentrant without a lock.
UConverter& Cp936Converter() {
  // Opened on the thread's first call; if the lambda throws, the variable stays uninitialized and
  // the next call tries again.
  thread_local ConverterPtr converter = [] {
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr opened(ucnv_open("windows-936-2000", &status));
    if (U_FAILURE(status)) throw std::runtime_error("Code page 936 converter unavailable");
    // The substitute must be a single byte, because UnicodeToAnsi sizes its buffer at two bytes
    // per unit.
    ucnv_setSubstChars(opened.get(), "?", 1, &status);
    if (U_FAILURE(status)) throw std::runtime_error("Code page 936 converter unavailable");
    return opened;
  }();
  ucnv_reset(converter.get());
  return *converter;
}

// GB18030, whose four-byte sequences stand in ANSI text for the characters code page 936 lacks.
// It stops at what it cannot map, so that an unassigned sequence is told from U+FFFD itself.
UConverter& Gb18030Converter() {
  thread_local ConverterPtr converter = [] {
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr opened(ucnv_open("gb18030", &status));
    if (U_SUCCESS(status)) {
      ucnv_setToUCallBack(opened.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
      ucnv_setFromUCallBack(opened.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    }
    if (U_FAILURE(status)) throw std::runtime_error("GB18030 converter unavailable");
    return opened;
  }();
  ucnv_reset(converter.get());
  return *converter;
}

// The UTF-16 units of the character a four-byte sequence stands for; 0 when GB18030 assigns none.
int32_t FourByteCharacter(std::string_view four, UChar (&units)[2]) {
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = ucnv_toUChars(&Gb18030Converter(), units, 2, four.data(), 4, &status);
  if (U_FAILURE(status)) return 0;
  return length;
}

// The four-byte sequence of a character, or 0 when GB18030 gives it none (two bytes, or none at all).
int32_t FourByteForm(const UChar* units, int32_t length, char (&bytes)[4]) {
  UErrorCode status = U_ZERO_ERROR;
  const int32_t written = ucnv_fromUChars(&Gb18030Converter(), bytes, 4, units, length, &status);
  if (U_FAILURE(status) || written != 4 || !IsGbFourByteSequence(std::string_view(bytes, 4), 0)) return 0;
  return 4;
}

// The substitute of the converter that keeps every character: a four-byte sequence where GB18030
// has one, '?' otherwise (as UnicodeToAnsi writes).
void WriteFourByteForm(const void* /*context*/, UConverterFromUnicodeArgs* args, const UChar* units, int32_t length,
                       UChar32 /*codePoint*/, UConverterCallbackReason reason, UErrorCode* error) {
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  char bytes[4];
  const int32_t written = reason == UCNV_UNASSIGNED ? FourByteForm(units, length, bytes) : 0;
  *error = U_ZERO_ERROR;
  if (written == 4) {
    ucnv_cbFromUWriteBytes(args, bytes, 4, 0, error);
  } else {
    ucnv_cbFromUWriteBytes(args, "?", 1, 0, error);
  }
}

UConverter& Cp936KeepingAllConverter() {
  thread_local ConverterPtr converter = [] {
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr opened(ucnv_open("windows-936-2000", &status));
    if (U_SUCCESS(status)) {
      ucnv_setFromUCallBack(opened.get(), WriteFourByteForm, nullptr, nullptr, nullptr, &status);
    }
    if (U_FAILURE(status)) throw std::runtime_error("Code page 936 converter unavailable");
    return opened;
  }();
  ucnv_reset(converter.get());
  return *converter;
}

void AppendUtf8(std::string& out, char32_t value) {
  if (value < 0x80) {
    out.push_back(static_cast<char>(value));
  } else if (value < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (value >> 6)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else if (value < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (value >> 12)));
    out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (value >> 18)));
    out.push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  }
}

// Code page 936 alone, into `target`, which has room for one unit a byte.
std::size_t Cp936ToUnicode(std::string_view ansi, char16_t* target) {
  if (ansi.empty()) return 0;
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = ucnv_toUChars(&Cp936Converter(), target, static_cast<int32_t>(ansi.size()), ansi.data(),
                                       static_cast<int32_t>(ansi.size()), &status);
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) {
    throw std::runtime_error("Code page 936 conversion failed");
  }
  return static_cast<std::size_t>(length);
}

// A lead byte before a digit somewhere: the quick test before the text is walked character by character.
bool MayHoldFourByteSequence(std::string_view ansi) {
  for (std::size_t i = 1; i < ansi.size(); ++i) {
    if (IsGbFourByteDigit(ansi[i]) && IsGbkLeadByte(ansi[i - 1])) return true;
  }
  return false;
}

}  // namespace

std::u16string AnsiToUnicode(std::string_view ansi) {
  if (ansi.empty()) return {};
  // Code page 936 never yields more UTF-16 units than it has bytes, nor a four-byte sequence more
  // than two.
  std::u16string out(ansi.size(), u'\0');
  std::size_t written = 0;
  std::size_t run = 0;  // the start of the text code page 936 reads
  if (MayHoldFourByteSequence(ansi)) {
    // Characters are walked as the converter pairs the bytes, so the runs it reads end where its
    // own characters do.
    for (std::size_t at = 0; at < ansi.size();) {
      const std::size_t length = GbkCharacterLength(ansi, at);
      UChar units[2];
      const int32_t count = length == 4 ? FourByteCharacter(ansi.substr(at, 4), units) : 0;
      if (count > 0) {
        written += Cp936ToUnicode(ansi.substr(run, at - run), out.data() + written);
        std::copy_n(units, count, out.data() + written);
        written += static_cast<std::size_t>(count);
        run = at + 4;
      }
      at += length;
    }
  }
  written += Cp936ToUnicode(ansi.substr(run), out.data() + written);
  out.resize(written);
  return out;
}

void AppendUnicodeAsAnsiKeepingAll(std::u16string_view unicode, std::string& ansi) {
  if (unicode.empty()) return;
  const std::size_t had = ansi.size();
  // Four bytes a unit at the most: a four-byte sequence for one unit or for a surrogate pair.
  ansi.resize(had + 4 * unicode.size());
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length =
      ucnv_fromUChars(&Cp936KeepingAllConverter(), ansi.data() + had, static_cast<int32_t>(4 * unicode.size()),
                      unicode.data(), static_cast<int32_t>(unicode.size()), &status);
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) {
    ansi.resize(had);
    throw std::runtime_error("Code page 936 conversion failed");
  }
  ansi.resize(had + static_cast<std::size_t>(length));
}

std::string UnicodeToAnsiKeepingAll(std::u16string_view unicode) {
  std::string ansi;
  AppendUnicodeAsAnsiKeepingAll(unicode, ansi);
  return ansi;
}

std::string UnicodeToAnsi(std::u16string_view unicode) {
  if (unicode.empty()) return {};
  UConverter& converter = Cp936Converter();
  // At most two bytes per UTF-16 unit ('?' for a surrogate pair takes one byte for two units).
  std::string out(unicode.size() * 2, '\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = ucnv_fromUChars(&converter, out.data(), static_cast<int32_t>(out.size()), unicode.data(),
                                         static_cast<int32_t>(unicode.size()), &status);
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) {
    throw std::runtime_error("Code page 936 conversion failed");
  }
  out.resize(static_cast<std::size_t>(length));
  return out;
}

std::string AnsiToUtf8(std::string_view ansi) {
  const std::u16string unicode = AnsiToUnicode(ansi);
  std::string out;
  out.reserve(unicode.size() * 3);
  for (std::size_t i = 0; i < unicode.size(); ++i) {
    const char16_t unit = unicode[i];
    // Only a four-byte sequence gives a pair, and it gives a whole one.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < unicode.size() && unicode[i + 1] >= 0xDC00 &&
        unicode[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{unicode[i + 1]} - 0xDC00));
      ++i;
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

std::size_t DecodeUtf8Prefix(std::string_view utf8, std::u16string& out) {
  out.clear();
  out.reserve(utf8.size());
  const auto* const begin = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* p = begin;
  const auto* const end = p + utf8.size();
  while (p < end) {
    const unsigned char lead = *p;
    if (lead < 0x80) {
      out.push_back(lead);
      ++p;
      continue;
    }
    int extra;
    char32_t value;
    char32_t minimum;
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3, value = lead & 0x07, minimum = 0x10000;
    } else {
      return static_cast<std::size_t>(p - begin);  // stray continuation byte, overlong two-byte lead, or past U+10FFFF
    }
    if (end - p <= extra) return static_cast<std::size_t>(p - begin);
    for (int i = 1; i <= extra; ++i) {
      const unsigned char next = p[i];
      if ((next & 0xC0) != 0x80) return static_cast<std::size_t>(p - begin);
      value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
      return static_cast<std::size_t>(p - begin);
    if (value >= 0x10000) {
      value -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(value));
    }
    p += extra + 1;
  }
  return utf8.size();
}

bool DecodeUtf8(std::string_view utf8, std::u16string& out) { return DecodeUtf8Prefix(utf8, out) == utf8.size(); }

std::string Utf8ToAnsi(std::string_view utf8) {
  std::u16string unicode;
  if (!DecodeUtf8(utf8, unicode)) return {};
  return UnicodeToAnsi(unicode);
}

void Utf8ToAnsiInPlace(std::string& text, std::size_t from, std::size_t sliceBytes) {
  from = std::min(from, text.size());
  sliceBytes = std::max<std::size_t>(sliceBytes, 1);
  const std::size_t end = text.size();
  UConverter& converter = Cp936Converter();
  std::u16string unicode;
  std::string pending;  // converted bytes not yet written back
  std::size_t read = from;
  std::size_t written = from;
  while (read < end) {
    // A slice ends before a byte that starts a character, so that no sequence is split. Where
    // even three more continuation bytes do not reach one, the text is ill-formed, and the slice
    // that begins with the stray byte refuses it.
    std::size_t stop = std::min(end - read, sliceBytes) + read;
    for (int more = 0; more < 3 && stop < end && (static_cast<unsigned char>(text[stop]) & 0xC0) == 0x80; ++more) {
      ++stop;
    }
    // Ill-formed anywhere, the whole result is empty, as the bytes converted so far are then.
    if (!DecodeUtf8(std::string_view(text).substr(read, stop - read), unicode)) {
      text.resize(from);
      return;
    }
    read = stop;
    // One conversion carried over the slices, flushed at the last one: the same bytes as the
    // whole text converted at once.
    const UChar* source = unicode.data();
    const UChar* const sourceEnd = source + unicode.size();
    for (;;) {
      const std::size_t had = pending.size();
      pending.resize(had + 2 * static_cast<std::size_t>(sourceEnd - source) + 16);
      char* target = pending.data() + had;
      UErrorCode status = U_ZERO_ERROR;
      ucnv_fromUnicode(&converter, &target, pending.data() + pending.size(), &source, sourceEnd, nullptr,
                       static_cast<UBool>(read == end), &status);
      pending.resize(static_cast<std::size_t>(target - pending.data()));
      if (status == U_BUFFER_OVERFLOW_ERROR) continue;
      if (U_FAILURE(status)) throw std::runtime_error("Code page 936 conversion failed");
      break;
    }
    const std::size_t count = std::min(pending.size(), read - written);
    std::copy_n(pending.data(), count, text.data() + written);
    written += count;
    pending.erase(0, count);
  }
  text.resize(written);
  text += pending;
}

}  // namespace quillmox::text

namespace quillmox::text {

std::string FileNameToAnsi(std::string_view utf8Name) {
  std::u16string unicode;
  if (!DecodeUtf8(utf8Name, unicode)) return std::string(utf8Name);
  return UnicodeToAnsi(unicode);
}

}  // namespace quillmox::text
