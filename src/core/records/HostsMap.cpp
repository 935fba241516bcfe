#include "core/records/HostsMap.h"

#include <arpa/inet.h>

#include <algorithm>

#include "core/text/AnsiText.h"
#include "core/text/AsciiCase.h"

namespace quillmox::records {
namespace {

bool IsAddress(std::string_view text) {
  const std::string copy(text);
  unsigned char bytes[16];
  return inet_pton(AF_INET, copy.c_str(), bytes) == 1 || inet_pton(AF_INET6, copy.c_str(), bytes) == 1;
}

// An address as the map keeps it: without the brackets an IPv6 address may be written in.
std::optional<std::string> AddressOf(std::string_view text) {
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  if (!IsAddress(text)) return std::nullopt;
  return std::string(text);
}

// A host name of letters, digits, '-', '_' and '.', at most 253 bytes, that is no address itself.
bool IsHostName(std::string_view host) {
  if (host.empty() || host.size() > 253 || IsAddress(host)) return false;
  return std::all_of(host.begin(), host.end(), [](char c) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return alnum || c == '-' || c == '_' || c == '.';
  });
}

// "host" or "host:port" with a port from 1 to 65535.
std::optional<THostMapping> HostOf(std::string_view text) {
  THostMapping mapping;
  const std::size_t colon = text.rfind(':');
  if (colon != std::string_view::npos) {
    const std::string_view digits = text.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    const int port = std::stoi(std::string(digits));
    if (port < 1 || port > 65535) return std::nullopt;
    mapping.Port = static_cast<std::uint16_t>(port);
    text = text.substr(0, colon);
  }
  if (!IsHostName(text)) return std::nullopt;
  mapping.Host = std::string(text);
  return mapping;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The words of a line; '=' and "→" separate as blanks do.
std::vector<std::string> Words(std::string_view line) {
  static const std::string arrow = text::Gbk("→");
  std::string spaced;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line.substr(i, arrow.size()) == arrow) {
      spaced += ' ';
      i += arrow.size() - 1;
    } else {
      spaced += line[i] == '=' ? ' ' : line[i];
    }
  }
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < spaced.size()) {
    while (at < spaced.size() && IsBlank(spaced[at])) ++at;
    const std::size_t start = at;
    while (at < spaced.size() && !IsBlank(spaced[at])) ++at;
    if (at > start) words.push_back(spaced.substr(start, at - start));
  }
  return words;
}

bool SameHost(const THostMapping& a, const THostMapping& b) {
  return a.Port == b.Port && text::EqualsNoCase(a.Host, b.Host);
}

[[noreturn]] void Refuse(std::size_t number, std::string_view line, const char* why) {
  throw EHostsLine(text::Gbk("hosts 第 ") + std::to_string(number) + text::Gbk(" 行“") + std::string(line) +
                   text::Gbk("”") + text::Gbk(why));
}

}  // namespace

std::vector<THostMapping> ParseHostsText(std::string_view text) {
  std::vector<THostMapping> hosts;
  std::size_t number = 0;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    if (const std::size_t comment = line.find('#'); comment != std::string_view::npos) line = line.substr(0, comment);
    const std::vector<std::string> words = Words(line);
    if (words.empty()) continue;
    while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
    if (words.size() < 2) Refuse(number, line, "少了地址或主机名");
    std::vector<THostMapping> found;
    if (const std::optional<std::string> address = AddressOf(words.front())) {
      // A hosts file's line: the address, then its names.
      for (std::size_t i = 1; i < words.size(); ++i) {
        std::optional<THostMapping> mapping = HostOf(words[i]);
        if (!mapping) Refuse(number, line, "中有不能用的主机名或端口");
        mapping->Address = *address;
        found.push_back(*mapping);
      }
    } else {
      if (words.size() != 2) Refuse(number, line, "应写作“主机[:端口] 地址”");
      std::optional<THostMapping> mapping = HostOf(words[0]);
      if (!mapping) Refuse(number, line, "中有不能用的主机名或端口");
      const std::optional<std::string> to = AddressOf(words[1]);
      if (!to) Refuse(number, line, "中的地址不是 IPv4 或 IPv6 地址");
      mapping->Address = *to;
      found.push_back(*mapping);
    }
    for (THostMapping& mapping : found) {
      const bool known =
          std::any_of(hosts.begin(), hosts.end(), [&](const THostMapping& other) { return SameHost(other, mapping); });
      if (!known) hosts.push_back(std::move(mapping));
    }
  }
  return hosts;
}

std::string HostsText(const std::vector<THostMapping>& hosts) {
  std::string out;
  for (const THostMapping& mapping : hosts) out += HostsKey(mapping) + " " + mapping.Address + "\n";
  return out;
}

std::string HostsKey(const THostMapping& mapping) {
  return mapping.Port == 0 ? mapping.Host : mapping.Host + ":" + std::to_string(mapping.Port);
}

std::optional<THostMapping> MappingOfKey(std::string_view key, std::string_view address) {
  std::optional<THostMapping> mapping = HostOf(key);
  const std::optional<std::string> checked = AddressOf(address);
  if (!mapping || !checked) return std::nullopt;
  mapping->Address = *checked;
  return mapping;
}

const THostMapping* MappingFor(const std::vector<THostMapping>& hosts, std::string_view host, int port) {
  const THostMapping* anyPort = nullptr;
  for (const THostMapping& mapping : hosts) {
    if (!text::EqualsNoCase(mapping.Host, host)) continue;
    if (mapping.Port == port) return &mapping;
    if (mapping.Port == 0 && anyPort == nullptr) anyPort = &mapping;
  }
  return anyPort;
}

}  // namespace quillmox::records
