#include "front/front_marks.h"

#include <algorithm>

#include "common/common_util.h"
#include "front/front_address.h"
#include "front/front_strings.h"

namespace {

const char kNoAddress[] = "0.0.0.0";

// What tells a device from another: its MAC without separators, in upper case, or else its
// serial number.
std::string DeviceOf(const CDiscoveryBean& record) {
    std::string mac;
    for (char c : record.m_macAddr) {
        if (c == ':' || c == '-' || c == '.') {
            continue;
        }
        mac += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return mac.empty() ? "s" + record.m_serialNo : "m" + mac;
}

bool StartsWithHttps(const std::string& uri) {
    const char kScheme[] = "https://";
    const size_t length = sizeof(kScheme) - 1;
    if (uri.size() < length) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        const char c = uri[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kScheme[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

void CConflictIndex::Add(int key, const CDiscoveryBean& record) {
    Remove(key);
    Row row;
    if (!record.m_ipAddr.empty() && record.m_ipAddr != kNoAddress) {
        row.address = record.m_ipAddr;
        row.device = std::to_string(row.address.size()) + ':' + row.address + DeviceOf(record);
    }
    Count(row, 1);
    m_rows.emplace(key, std::move(row));
}

void CConflictIndex::Replace(int key, const CDiscoveryBean& record) {
    Add(key, record);
}

void CConflictIndex::Remove(int key) {
    auto it = m_rows.find(key);
    if (it == m_rows.end()) {
        return;
    }
    Count(it->second, -1);
    m_rows.erase(it);
}

void CConflictIndex::Clear() {
    m_rows.clear();
    m_rowsOfDevice.clear();
    m_devicesAt.clear();
    m_conflicts = 0;
}

// A device comes to an address with its first row there and leaves with its last.
void CConflictIndex::Count(const Row& row, int change) {
    if (row.address.empty()) {
        return;
    }
    if (change > 0) {
        if (m_rowsOfDevice[row.device]++ == 0 && ++m_devicesAt[row.address] == 2) {
            ++m_conflicts;
        }
        return;
    }
    auto rows = m_rowsOfDevice.find(row.device);
    if (--rows->second != 0) {
        return;
    }
    m_rowsOfDevice.erase(rows);
    auto devices = m_devicesAt.find(row.address);
    if (devices->second-- == 2) {
        --m_conflicts;
    }
    if (devices->second == 0) {
        m_devicesAt.erase(devices);
    }
}

size_t CConflictIndex::DevicesAt(const std::string& address) const {
    auto it = m_devicesAt.find(address);
    return it == m_devicesAt.end() ? 0 : it->second;
}

bool CConflictIndex::InConflict(const CDiscoveryBean& record) const {
    return DevicesAt(record.m_ipAddr) >= 2;
}

std::string ConflictText(const CConflictIndex& conflicts, const CDiscoveryBean& record) {
    const size_t devices = conflicts.DevicesAt(record.m_ipAddr);
    if (devices < 2) {
        return std::string();
    }
    return FormatResTextWith(IDS_CONFLICT_ROW, {std::to_string(devices), record.m_ipAddr});
}

std::string ConflictCountText(const CConflictIndex& conflicts) {
    const size_t count = conflicts.ConflictCount();
    return count == 0 ? std::string() : FormatResText(IDS_CONFLICT_COUNT, std::to_string(count));
}

DeviceReach ReachOf(const CDiscoveryBean& record, bool exactSearch) {
    if (exactSearch) {
        return REACH_YES;
    }
    uint32_t address = 0;
    if (!ParseIpv4(record.m_ipAddr, &address)) {
        return REACH_UNKNOWN;
    }
    if (NetworkOf(address, record.m_localNets) != nullptr) {
        return REACH_YES;
    }
    // Networks of a prefix outside 1..32 tell nothing.
    const bool known =
        std::any_of(record.m_localNets.begin(), record.m_localNets.end(),
                    [](const LocalNet& net) { return net.prefix >= 1 && net.prefix <= 32; });
    return known ? REACH_NO : REACH_UNKNOWN;
}

std::string LocalNetText(const LocalNet& net) {
    return HostToIpText(net.address) + "/" + std::to_string(net.prefix);
}

std::string LocalNetworksText(const CDiscoveryBean& record) {
    std::string text = record.m_interface;
    if (record.m_localNets.empty() && !record.m_localAddr.empty()) {
        text += (text.empty() ? "" : " ") + record.m_localAddr;
    }
    for (const LocalNet& net : record.m_localNets) {
        text += (text.empty() ? "" : " ") + LocalNetText(net);
    }
    return text;
}

std::string ReachText(const CDiscoveryBean& record, bool exactSearch) {
    if (ReachOf(record, exactSearch) != REACH_NO) {
        return std::string();
    }
    return FormatResText(IDS_NOT_IN_NETWORKS, LocalNetworksText(record));
}

std::string WebPageUrl(const CDiscoveryBean& record) {
    const bool https = !record.m_xaddrs.empty() &&
                       std::all_of(record.m_xaddrs.begin(), record.m_xaddrs.end(), StartsWithHttps);
    const std::string host = record.m_ipAddr.find(':') == std::string::npos
                                 ? record.m_ipAddr
                                 : "[" + record.m_ipAddr + "]";
    return (https ? "https://" : "http://") + host;
}

int DeviceCommandTarget(bool exactSearch, const CDiscoveryBean& record, bool inConflict,
                        RequestTarget* pTarget) {
    if (!exactSearch) {
        *pTarget = RequestTarget();
        return 0;
    }
    uint32_t address = 0;
    if (inConflict) {
        if (!ParseIpv4(record.m_localAddr, &address)) {
            return IDS_CONFLICT_NO_INTERFACE;
        }
        *pTarget = RequestTarget::Through(address);
        return 0;
    }
    if (!ParseIpv4(record.m_ipAddr, &address)) {
        return IDS_NEEDS_IPV4;
    }
    *pTarget = RequestTarget(address);
    return 0;
}

std::string ReturnPathText(const std::string& interfaceName) {
    return FormatResTextWith(IDS_RETURN_PATH, {interfaceName, interfaceName});
}
