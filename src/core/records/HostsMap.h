#pragma once
// An environment's hosts map: which address a send to a host name connects to, as a hosts file
// decides it, for that environment's sends alone.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillmox::records {

// Sends to Host (on Port, or on every port when Port is 0) connect to Address, an IPv4 or IPv6
// address written without brackets. The host keeps the letter case it was typed in and matches
// regardless of the case of ASCII letters.
struct THostMapping {
  std::string Host;
  std::uint16_t Port = 0;
  std::string Address;
  bool operator==(const THostMapping&) const = default;
};

// A line of a hosts text that cannot be read; what() names the line (ANSI text).
class EHostsLine : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The mappings of a text, one or more a line: "host[:port] address" (also with '=' or "→" between
// them) or, as a hosts file has it, "address host [host…]". Blank lines and the text after '#' are
// passed over; a host named twice keeps its first line. Throws EHostsLine for a line that is none.
std::vector<THostMapping> ParseHostsText(std::string_view text);
// The mappings as ParseHostsText reads them back, one "host[:port] address" a line.
std::string HostsText(const std::vector<THostMapping>& hosts);

// The Config.ini key and value of a mapping ("host" or "host:port", the address), and back; none
// for a key or value the map cannot hold.
std::string HostsKey(const THostMapping& mapping);
std::optional<THostMapping> MappingOfKey(std::string_view key, std::string_view address);

// The mapping a connection to host:port takes: one naming that port before one for every port.
const THostMapping* MappingFor(const std::vector<THostMapping>& hosts, std::string_view host, int port);

}  // namespace quillmox::records
