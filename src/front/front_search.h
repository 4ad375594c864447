#pragma once

// Which probes a search sends, for the windows and the command line alike.

#include <cstdint>
#include <string>
#include <vector>

#include "mc/mc_client.h"

// What a search probes: every segment (exact false), or each address of the inclusive range
// [begin, end] (host byte order).
struct SearchRange {
    bool exact = false;
    uint32_t begin = 0;
    uint32_t end = 0;
};

// The range an Exact Search offers when none is saved: the addresses of this computer's first
// network, at most the 254 hosts of the /24 around its address; an empty range (0 to 0) when
// the computer has none.
SearchRange LocalRange(const std::vector<LocalNet>& nets);

// Sends the search's probes: the multicast and broadcast probes through every interface for
// an Auto Search, one unicast probe for a range of one address, one to each address otherwise.
void SendSearch(IDiscoveryClient* pClient, const SearchRange& range);

// What the user is told at a search's end when the system refused probes of it and no device
// answered: where they were for (the range, the address, the interfaces, or the local networks
// when it refused them through every interface) and why. Empty when nothing was refused.
std::string NotSentText(const SearchSends& sends);
