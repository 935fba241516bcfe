#pragma once
// Where the values of secret constants stand in a text, so that the log shows them masked and a
// curl command names their shell variables in their place.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillmox::request {

// A piece of a text: plain bytes, or the value of the secret of index Secret.
struct TSecretPiece {
  std::string_view Text;
  std::size_t Secret = kPlain;
  static constexpr std::size_t kPlain = static_cast<std::size_t>(-1);
};

// The text cut where a value of `secrets` starts at a character boundary of its GBK text, left to
// right, a longer value before a shorter one at the same place; empty values are never found.
std::vector<TSecretPiece> SecretPieces(std::string_view text, const std::vector<std::string>& secrets);

// The text with every value of `secrets` in it written as ******.
std::string MaskSecrets(std::string_view text, const std::vector<std::string>& secrets);
inline constexpr std::string_view kSecretMask = "******";

}  // namespace quillmox::request
