// The local interfaces on Linux: getifaddrs.

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cerrno>

#include "cli_net.h"
#include "common/common_log.h"

uint32_t LocalMaskOf(uint32_t address) {
    ifaddrs* pList = nullptr;
    if (getifaddrs(&pList) != 0) {
        LOG_ERROR("getifaddrs failed(errno:%d)", errno);
        return 0;
    }
    uint32_t mask = 0;
    for (const ifaddrs* pItem = pList; pItem != nullptr; pItem = pItem->ifa_next) {
        if (pItem->ifa_addr == nullptr || pItem->ifa_netmask == nullptr ||
            pItem->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        const sockaddr_in* pAddr = reinterpret_cast<const sockaddr_in*>(pItem->ifa_addr);
        if (ntohl(pAddr->sin_addr.s_addr) == address) {
            mask = ntohl(reinterpret_cast<const sockaddr_in*>(pItem->ifa_netmask)->sin_addr.s_addr);
            break;
        }
    }
    freeifaddrs(pList);
    return mask;
}
