#pragma once
// Ports on 127.0.0.1 for peer programs that cannot report a port the system chose (tinyproxy,
// microsocks, nghttpd): one is taken from the system and freed just before the program binds it,
// so a clash is possible and its callers retry with another.

namespace quillmox::testing {

// A port the system had free a moment ago.
int FreeLoopbackPort();
// Something accepts connections on the port.
bool AcceptsOnLoopback(int port);

}  // namespace quillmox::testing
