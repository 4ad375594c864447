// The local interfaces on Windows: the IP Helper's table of IPv4 addresses.

#include <winsock2.h>
#include <iphlpapi.h>

#include <vector>

#include "cli_net.h"
#include "common/common_log.h"

uint32_t LocalMaskOf(uint32_t address) {
    ULONG size = 0;
    std::vector<char> buffer;
    DWORD rc = ERROR_INSUFFICIENT_BUFFER;
    // The table can grow between the call that asks for its size and the one that reads it.
    for (int attempt = 0; attempt < 3 && rc == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        buffer.resize(size);
        rc = GetIpAddrTable(size != 0 ? reinterpret_cast<MIB_IPADDRTABLE*>(buffer.data()) : nullptr,
                            &size, FALSE);
    }
    if (rc != NO_ERROR) {
        LOG_ERROR("GetIpAddrTable failed(error:%lu)", rc);
        return 0;
    }
    const MIB_IPADDRTABLE* pTable = reinterpret_cast<const MIB_IPADDRTABLE*>(buffer.data());
    for (DWORD i = 0; i < pTable->dwNumEntries; ++i) {
        if (ntohl(pTable->table[i].dwAddr) == address) {
            return ntohl(pTable->table[i].dwMask);
        }
    }
    return 0;
}
