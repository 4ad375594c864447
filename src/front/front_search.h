#pragma once

// Which probes a search sends, for the windows and the command line alike.

#include <cstdint>

#include "mc/mc_client.h"

// What a search probes: every segment (exact false), or each address of the inclusive range
// [begin, end] (host byte order).
struct SearchRange {
    bool exact = false;
    uint32_t begin = 0;
    uint32_t end = 0;
};

// Sends the search's probes: the multicast and broadcast probes through every interface for
// an Auto Search, one unicast probe for a range of one address, one to each address otherwise.
void SendSearch(IDiscoveryClient* pClient, const SearchRange& range);
