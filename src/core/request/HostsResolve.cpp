#include "core/request/HostsResolve.h"

#include "core/text/AnsiText.h"

namespace quillmox::request {

std::string CurlResolveEntry(const records::THostMapping& mapping, std::string_view host, int port) {
  const bool v6 = mapping.Address.find(':') != std::string::npos;
  return std::string(host) + ":" + std::to_string(port) + ":" + (v6 ? "[" + mapping.Address + "]" : mapping.Address);
}

std::string ShownHostMapping(const records::THostMapping& mapping) {
  return records::HostsKey(mapping) + text::Gbk("→") + mapping.Address;
}

}  // namespace quillmox::request
