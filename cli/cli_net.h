#pragma once

// The machine's own interfaces as scoutcam-cli needs them: cli_net_posix.cpp (getifaddrs) and
// cli_net_win.cpp (the IP Helper's address table).

#include <cstdint>

// The mask of the local interface that holds the address (host byte order); 0 when no
// interface of the machine holds it.
uint32_t LocalMaskOf(uint32_t address);
