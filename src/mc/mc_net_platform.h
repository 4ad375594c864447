#pragma once

// What each platform's socket layer (mc_net_posix.cpp, mc_net_win.cpp) gives the part that
// both share (mc_net.cpp). For the socket layer alone.

#include <cstdint>

#include "mc_net.h"

// A new UDP socket bound to 0.0.0.0:port without address reuse; port 0 lets the system choose
// a free one. RESULT_OK with *pSocket; ERR_SOCKET_BIND when the port is held (not logged: the
// caller tries another); ERR_SYSTEM when no socket could be had (logged).
int BindExclusive(uint16_t port, SocketHandle* pSocket);
// The local port a socket is bound to; 0 when the system does not tell (logged).
uint16_t BoundPort(SocketHandle socket);
// The settings of the client socket once it is bound: 2 MiB buffers (the granted sizes are
// logged), broadcast allowed, multicast TTL 1, and whatever else the platform needs.
void SetClientOptions(SocketHandle socket);
