#include "core/request/CurlSecrets.h"

#include "core/request/HostsResolve.h"
#include "core/request/SecretMask.h"
#include "core/text/AnsiText.h"
#include "core/text/AsciiCase.h"
#include "core/text/ShellWords.h"

namespace quillmox::request {

TCurlSecretWords::TCurlSecretWords(const std::vector<TSecretConstant>& secrets)
    : secrets_(secrets), used_(secrets.size(), false) {
  for (std::size_t i = 0; i < secrets.size(); ++i) {
    forms_.push_back(secrets[i].Value);
    owners_.push_back(i);
    // Multipart fields go out as UTF-8, so the command holds them so.
    if (std::string utf8 = text::AnsiToUtf8(secrets[i].Value); utf8 != secrets[i].Value) {
      forms_.push_back(std::move(utf8));
      owners_.push_back(i);
    }
  }
}

std::optional<std::string> TCurlSecretWords::Word(const std::string& value) {
  if (forms_.empty()) return std::nullopt;
  const std::vector<TSecretPiece> pieces = SecretPieces(value, forms_);
  if (pieces.size() == 1 && pieces.front().Secret == TSecretPiece::kPlain) return std::nullopt;
  // One rule for the whole word, as for a word without secrets: its characters shown when all of
  // it is UTF-8, else every byte above 0x7F as \xHH.
  std::u16string unused;
  const bool keepUtf8 = text::DecodeUtf8(value, unused);
  std::string word;
  for (const TSecretPiece& piece : pieces) {
    if (piece.Secret == TSecretPiece::kPlain) {
      word += keepUtf8 ? text::BashQuote(piece.Text, true) : text::BashQuote(piece.Text, false);
      continue;
    }
    const std::size_t owner = owners_[piece.Secret];
    used_[owner] = true;
    word += "\"$" + secrets_[owner].Variable + "\"";
  }
  return word;
}

std::vector<std::string> TCurlSecretWords::Notes() const {
  std::vector<std::string> notes;
  for (std::size_t i = 0; i < secrets_.size(); ++i) {
    if (!used_[i]) continue;
    notes.push_back("# 机密常量 " + text::AnsiToUtf8(secrets_[i].Name) + " 写作 \"$" + secrets_[i].Variable +
                    "\"：运行前请先 export " + secrets_[i].Variable + "=…");
  }
  return notes;
}

std::vector<std::string> CurlResolveArguments(const std::vector<records::THostMapping>& hosts, std::string_view host,
                                              int port) {
  std::vector<std::string> arguments;
  for (const records::THostMapping& mapping : hosts) {
    std::vector<int> ports = {mapping.Port};
    if (mapping.Port == 0) {
      ports = {80, 443};
      if (text::EqualsNoCase(mapping.Host, host) && port != 80 && port != 443) ports.insert(ports.begin(), port);
    }
    for (const int each : ports) {
      // A port another line names goes by that line.
      if (records::MappingFor(hosts, mapping.Host, each) == &mapping) {
        arguments.push_back(CurlResolveEntry(mapping, mapping.Host, each));
      }
    }
  }
  return arguments;
}

}  // namespace quillmox::request
