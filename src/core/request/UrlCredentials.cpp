#include "core/request/UrlCredentials.h"

#include <algorithm>

#include "core/text/Codecs.h"
#include "core/text/Hex.h"

namespace quillmox::request {
namespace {

// %XX as the byte; a "%" without two hex digits stays as typed.
std::string PercentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = text::HexDigitValue(text[i + 1]);
      const int low = text::HexDigitValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace

std::string BasicCredentialsOf(const TUrl& url) {
  if (url.UserInfo.empty()) return {};
  const std::size_t colon = url.UserInfo.find(':');
  const std::string user = PercentDecoded(std::string_view(url.UserInfo).substr(0, colon));
  const std::string password =
      colon == std::string::npos ? std::string() : PercentDecoded(std::string_view(url.UserInfo).substr(colon + 1));
  return "Basic " + text::Base64Encode(user + ":" + password);
}

bool SameOrigin(const TUrl& from, const TUrl& to) {
  return from.Scheme == to.Scheme && from.CanonicalHost() == to.CanonicalHost() && from.Port == to.Port;
}

std::string WithoutPassword(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  const std::size_t start = scheme + 3;
  const std::size_t end = std::min(url.find_first_of("/?#", start), url.size());
  const std::size_t at = url.substr(start, end - start).rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  const std::size_t colon = url.substr(start, at).find(':');
  if (colon == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, start + colon + 1)) + "***" + std::string(url.substr(start + at));
}

}  // namespace quillmox::request
