#pragma once
// Who owns a TCP socket on this machine, from the kernel's socket tables (/proc/net/tcp and tcp6). Used to
// talk on loopback ports only with processes of our own user.

#include <cstdint>

namespace mx {

// The user id that owns the IPv4 socket (or IPv4-mapped IPv6 socket) with the local port `localPort` on
// 127.0.0.1 and the remote end 127.0.0.1:`remotePort`, or -1. A remote port of 0 looks for a listening
// socket on the port (on 127.0.0.1 or on any address).
long SocketOwner(std::uint16_t localPort, std::uint16_t remotePort);
// Somebody listens on the port on 127.0.0.1 (or on any address).
bool LoopbackListening(std::uint16_t port);

} // namespace mx
