#include "front/front_search.h"

#include "common/common_util.h"
#include "front/front_strings.h"

namespace {

std::string ReasonText(const SearchSends& sends) {
    switch (sends.failure) {
    case SEND_NO_ROUTE:
        return LoadResText(IDS_SEND_NO_ROUTE);
    case SEND_NETWORK_DOWN:
        return LoadResText(IDS_SEND_NETWORK_DOWN);
    case SEND_NOT_PERMITTED:
        return LoadResText(IDS_SEND_NOT_PERMITTED);
    default:
        return FormatResText(IDS_SEND_FAILED, std::to_string(sends.systemError));
    }
}

}  // namespace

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

std::string NotSentText(const SearchSends& sends) {
    if (sends.refused == 0) {
        return std::string();
    }
    const std::string reason = ReasonText(sends);
    if (!sends.refusedInterfaces.empty()) {
        if (sends.sent == 0) {
            return FormatResText(IDS_NOT_SENT_LOCAL, reason);
        }
        std::string names;
        for (const std::string& name : sends.refusedInterfaces) {
            names += (names.empty() ? "" : ", ") + name;
        }
        return FormatResTextWith(IDS_NOT_SENT_INTERFACES, {names, reason});
    }
    if (sends.firstRefused == sends.lastRefused) {
        return FormatResTextWith(IDS_NOT_SENT_ADDRESS, {HostToIpText(sends.firstRefused), reason});
    }
    return FormatResTextWith(IDS_NOT_SENT_RANGE, {HostToIpText(sends.firstRefused),
                                                  HostToIpText(sends.lastRefused), reason});
}
