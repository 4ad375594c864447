#include "front/front_search.h"

void SendSearch(IDiscoveryClient* pClient, const SearchRange& range) {
    if (!range.exact) {
        pClient->Search(0);
    } else if (range.begin == range.end) {
        pClient->Search(range.begin);
    } else {
        pClient->ExactSearch(range.begin, range.end);
    }
}
