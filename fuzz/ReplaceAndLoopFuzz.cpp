// The case-blind replace-all against a plain reference of its rules (matches at character starts
// of the GBK text, ASCII letters in any case and every other byte exactly, left to right without
// overlap), with a limit on the result; and the loop-range reader, whose pieces are pieces of its
// input.
#include <stdexcept>
#include <string>

#include "FuzzSupport.h"
#include "core/request/Expansion.h"
#include "core/text/GbkBytes.h"

using namespace quillmox;

namespace {

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Reference(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  std::size_t copied = 0;
  for (std::size_t at = 0; at < text.size(); at += text::IsGbkLeadByte(text[at]) ? 2 : 1) {
    if (at < copied || text.size() - at < from.size()) continue;
    // ASCII letters in any case; the bytes of a double-byte character (a trail byte may be a
    // letter's code) exactly.
    bool match = true;
    for (std::size_t i = 0; i < from.size() && match;) {
      if (text::IsGbkLeadByte(text[at + i]) && at + i + 1 < text.size()) {
        match = text[at + i] == from[i] && (i + 1 == from.size() || text[at + i + 1] == from[i + 1]);
        i += 2;
      } else {
        match = Fold(text[at + i]) == Fold(from[i]);
        i += 1;
      }
    }
    if (!match) continue;
    out.append(text.substr(copied, at - copied));
    out.append(to);
    copied = at + from.size();
  }
  out.append(text.substr(std::min(copied, text.size())));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const auto parts = fuzz::Parts(data, size, 3);
  const std::string& text = parts[0];
  const std::string& from = parts[1];
  const std::string& to = parts[2];
  const std::string expected = Reference(text, from, to);
  FUZZ_CHECK(request::ReplaceAllNoCase(text, from, to) == expected);
  const std::size_t limit = size % 64;
  try {
    const std::string bounded = request::ReplaceAllNoCase(text, from, to, limit);
    FUZZ_CHECK(bounded == expected && bounded.size() <= limit);
  } catch (const std::length_error&) {
    FUZZ_CHECK(expected.size() > limit);
  }

  try {
    const request::TLoopRange range = request::ParseLoopRange(text);
    FUZZ_CHECK(text.starts_with(range.Prefix));
    FUZZ_CHECK(text.ends_with(range.Suffix));
    FUZZ_CHECK(range.Prefix.size() + range.Suffix.size() <= text.size());
  } catch (const std::invalid_argument&) {
    FUZZ_CHECK(text.find("#xhs") != std::string::npos);
  }
  return 0;
}
