#include "core/request/SecretMask.h"

#include <algorithm>
#include <numeric>

#include "core/text/GbkBytes.h"

namespace quillmox::request {

std::vector<TSecretPiece> SecretPieces(std::string_view text, const std::vector<std::string>& secrets) {
  std::vector<std::size_t> order(secrets.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::erase_if(order, [&](std::size_t i) { return secrets[i].empty(); });
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return secrets[a].size() > secrets[b].size(); });
  std::vector<TSecretPiece> pieces;
  std::size_t plainFrom = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto found = std::find_if(order.begin(), order.end(),
                                    [&](std::size_t i) { return text.substr(at, secrets[i].size()) == secrets[i]; });
    if (found == order.end()) {
      at += text::IsGbkLeadByte(text[at]) && at + 1 < text.size() ? 2 : 1;
      continue;
    }
    if (at > plainFrom) pieces.push_back({text.substr(plainFrom, at - plainFrom)});
    pieces.push_back({text.substr(at, secrets[*found].size()), *found});
    at += secrets[*found].size();
    plainFrom = at;
  }
  if (plainFrom < text.size() || pieces.empty()) pieces.push_back({text.substr(plainFrom)});
  return pieces;
}

std::string MaskSecrets(std::string_view text, const std::vector<std::string>& secrets) {
  if (std::all_of(secrets.begin(), secrets.end(), [](const std::string& secret) { return secret.empty(); })) {
    return std::string(text);
  }
  std::string out;
  out.reserve(text.size());
  for (const TSecretPiece& piece : SecretPieces(text, secrets)) {
    out += piece.Secret == TSecretPiece::kPlain ? piece.Text : kSecretMask;
  }
  return out;
}

}  // namespace quillmox::request
