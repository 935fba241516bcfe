#pragma once
// Program text for tests: GBK bytes written in the test's source as UTF-8, for the GoogleTest and
// the Qt Test programs alike.
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/text/AnsiText.h"

namespace quillmox::testing {

// The UTF-8 text as GBK bytes. A text that does not come through whole (ill-formed UTF-8, which
// converts to nothing, or a character GBK lacks, which becomes '?') throws: a test would otherwise
// compare texts that are not the ones it was written with, and might pass for it.
inline std::string Gbk(std::string_view utf8) {
  std::string gbk = text::Utf8ToAnsi(utf8);
  if (text::AnsiToUtf8(gbk) != utf8) {
    throw std::invalid_argument("a test text that GBK cannot hold: " + std::string(utf8));
  }
  return gbk;
}

// The UTF-8 text as the log holds it: GBK bytes, and the GB18030 four-byte form of a character GBK
// lacks (✔, 𠮷). Throws for ill-formed UTF-8.
inline std::string Ansi(std::string_view utf8) {
  std::u16string unicode;
  if (!text::DecodeUtf8(utf8, unicode)) throw std::invalid_argument("a test text that is not UTF-8");
  return text::UnicodeToAnsiKeepingAll(unicode);
}

}  // namespace quillmox::testing
