#include "front/front_search.h"

SearchRange LocalRange(const std::vector<LocalNet>& nets) {
    SearchRange range;
    range.exact = true;
    if (nets.empty()) {
        return range;
    }
    const LocalNet& net = nets.front();
    const int prefix = net.prefix < 24 ? 24 : (net.prefix > 30 ? 30 : net.prefix);
    const uint32_t mask = ~0u << (32 - prefix);
    range.begin = (net.address & mask) + 1;
    range.end = (net.address | ~mask) - 1;
    return range;
}

void SendSearch(IDiscoveryClient* pClient, const SearchRange& range) {
    if (!range.exact) {
        pClient->Search(0);
    } else if (range.begin == range.end) {
        pClient->Search(range.begin);
    } else {
        pClient->ExactSearch(range.begin, range.end);
    }
}
