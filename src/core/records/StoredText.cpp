#include "core/records/StoredText.h"

#include "core/text/GbkBytes.h"
#include "core/text/Hex.h"

namespace quillmox::records {
namespace {

bool NeedsEscaping(std::string_view text) {
  // Stored plain, such a text would be decoded as escaped, so it gets a prefix of its own: \:a
  // becomes \:\\:a.
  if (text.starts_with(kEscapedTextPrefix)) return true;
  for (const char c : text) {
    // Where char is signed, the bytes of double-byte characters are negative and would pass for
    // control characters without the cast.
    if (static_cast<unsigned char>(c) < 0x20) return true;
  }
  // What a plain value loses on reading: blanks at the ends, one pair of enclosing quotes.
  if (text.empty()) return false;
  if (text.front() == ' ' || text.back() == ' ') return true;
  return text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front();
}

}  // namespace

std::string EncodeStoredText(std::string_view text) {
  if (!NeedsEscaping(text)) return std::string(text);
  std::string out(kEscapedTextPrefix);
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    // The second byte of a GBK character can be 0x5C, the backslash; copying the pair keeps it
    // from being doubled.
    if (text::IsGbkLeadByte(c) && i + 1 < text.size()) {
      out.append(text.substr(i, 2));
      ++i;
    } else if (c == '\\') {
      out.append("\\\\");
    } else if (c == '\r') {
      out.append("\\r");
    } else if (c == '\n') {
      out.append("\\n");
    } else if (c == '\t') {
      out.append("\\t");
    } else if (byte < 0x20 || (c == ' ' && (i == 0 || i + 1 == text.size()))) {
      out.append("\\x");
      text::AppendUpperHex(out, byte);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string DecodeStoredText(std::string_view stored) {
  if (!stored.starts_with(kEscapedTextPrefix)) return std::string(stored);
  const std::string_view body = stored.substr(kEscapedTextPrefix.size());
  std::string out;
  out.reserve(body.size());
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (text::IsGbkLeadByte(c) && i + 1 < body.size()) {
      out.append(body.substr(i, 2));
      ++i;
      continue;
    }
    if (c != '\\' || i + 1 == body.size()) {
      out.push_back(c);
      continue;
    }
    const char kind = body[i + 1];
    switch (kind) {
      case '\\':
        out.push_back('\\');
        ++i;
        continue;
      case 'r':
        out.push_back('\r');
        ++i;
        continue;
      case 'n':
        out.push_back('\n');
        ++i;
        continue;
      case 't':
        out.push_back('\t');
        ++i;
        continue;
      case 'x':
        if (i + 3 < body.size() && text::HexDigitValue(body[i + 2]) >= 0 && text::HexDigitValue(body[i + 3]) >= 0) {
          out.push_back(static_cast<char>(text::HexDigitValue(body[i + 2]) * 16 + text::HexDigitValue(body[i + 3])));
          i += 3;
          continue;
        }
        break;
      default:
        break;
    }
    // Only the backslash is kept here; the next round reads what follows it, so \q comes back as
    // \q.
    out.push_back(c);
  }
  return out;
}

}  // namespace quillmox::records
