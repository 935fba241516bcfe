#pragma once
// An environment's hosts map as libcurl's resolve list takes it (CURLOPT_RESOLVE, curl --resolve).
#include <string>
#include <string_view>

#include "core/records/HostsMap.h"

namespace quillmox::request {

// "host:port:address" for a connection to host:port, an IPv6 address in brackets.
std::string CurlResolveEntry(const records::THostMapping& mapping, std::string_view host, int port);
// The mapping as the status line names it: "host→address", "host:port→address" for one port (ANSI).
std::string ShownHostMapping(const records::THostMapping& mapping);

}  // namespace quillmox::request
