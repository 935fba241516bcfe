/*
 * Rewrites line ends in a single pass; text already in CR LF form comes out unchanged.
 */
#include "core/text/LineEnds.h"

namespace quillmox::text {

std::string WithCrLfLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      out += "\r\n";
      // Skips the LF of a pair, which would otherwise add a second line end.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace quillmox::text
