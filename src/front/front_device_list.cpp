#include "front/front_device_list.h"

#include <chrono>
#include <cwchar>
#include <tuple>
#include <utility>

#include "common/common_charset.h"
#include "common/common_log.h"
#include "front/front_address.h"
#include "front/front_strings.h"

namespace {

const int kColumnTitleIds[DEVICE_COL_COUNT] = {IDS_COL_IP,  IDS_COL_TYPE,    IDS_COL_SERIAL,
                                               IDS_COL_MAC, IDS_COL_VERSION, IDS_COL_INTERFACE};

}  // namespace

int GetColumnTitleId(int column) {
    return column >= 0 && column < DEVICE_COL_COUNT ? kColumnTitleIds[column] : 0;
}

std::string GetDeviceCell(const CDiscoveryBean& device, int column) {
    switch (column) {
    case DEVICE_COL_IP:
        return device.m_ipAddr;
    case DEVICE_COL_TYPE:
        return !device.m_hardwareText.empty()
                   ? device.m_hardwareText
                   : ConvertToString(CHARSET_ANSI, CHARSET_UTF8, device.m_hardware.c_str());
    case DEVICE_COL_SERIAL:
        return device.m_serialNo;
    case DEVICE_COL_MAC:
        return FormatMacAddr(device.m_macAddr);
    case DEVICE_COL_VERSION:
        return device.m_version;
    case DEVICE_COL_INTERFACE:
        return device.m_interface +
               (device.m_interface.empty() || device.m_localAddr.empty() ? "" : " ") +
               device.m_localAddr;
    default:
        return std::string();
    }
}

std::string DeviceTitle(const CDiscoveryBean& device) {
    return FormatResTextWith(IDS_DEVICE_TITLE, {GetDeviceCell(device, DEVICE_COL_TYPE),
                                                device.m_serialNo, device.m_ipAddr});
}

uint32_t RowBackgroundRgb(int row) {
    return row % 2 == 0 ? 0xF8FCFFu : 0xEAEEF1u;
}

std::string FormatMacAddr(const std::string& mac) {
    std::string out;
    size_t shown = 0;  // characters written so far
    std::mbstate_t state{};
    for (size_t i = 0; i < mac.size();) {
        // One character of the locale's code set; a byte that starts none counts alone.
        size_t length = std::mbrlen(mac.data() + i, mac.size() - i, &state);
        if (length == 0 || length > mac.size() - i) {
            length = 1;
            state = std::mbstate_t{};
        }
        const char c = mac[i];
        if (length == 1 && (c == ':' || c == '-')) {
            i += 1;
            continue;
        }
        if (shown > 0 && shown % 2 == 0) {
            out += '-';
        }
        if (length == 1 && c >= 'a' && c <= 'z') {
            out += static_cast<char>(c - 'a' + 'A');
        } else {
            out.append(mac, i, length);
        }
        ++shown;
        i += length;
    }
    return out;
}

bool CDeviceList::CLess::operator()(const CDiscoveryBean* pA, const CDiscoveryBean* pB) const {
    return std::tie(pA->m_ipAddr, pA->m_hardware, pA->m_serialNo, pA->m_version, pA->m_macAddr,
                    pA->m_foreign) < std::tie(pB->m_ipAddr, pB->m_hardware, pB->m_serialNo,
                                              pB->m_version, pB->m_macAddr, pB->m_foreign);
}

void CDeviceList::Clear() {
    m_index.clear();
    m_records.clear();
    m_nextKey = 0;
    m_full = false;
}

void CDeviceList::SetRange(const SearchRange& range) {
    m_range = range;
}

bool CDeviceList::InRange(const CDiscoveryBean& record) const {
    uint32_t address = 0;
    return !m_range.exact || (ParseIpv4(record.m_ipAddr, &address) && address >= m_range.begin &&
                              address <= m_range.end);
}

int CDeviceList::Add(const CDiscoveryBean& record) {
    if (!InRange(record)) {
        return -1;
    }
    if (m_index.find(&record) != m_index.end()) {
        LOG_DEBUG_LIMITED("device already exist, skip insert");
        return -1;
    }
    if (m_records.size() >= kMaxListedDevices) {
        if (!m_full) {
            m_full = true;
            LOG_WARN("device list full(%lu), further devices not listed",
                     static_cast<unsigned long>(kMaxListedDevices));
        }
        return -1;
    }
    const int key = m_nextKey++;
    auto it = m_records.emplace(key, record).first;
    m_index.insert(&it->second);
    return key;
}

void CDeviceList::Unindex(const CDiscoveryBean* pRecord) {
    auto range = m_index.equal_range(pRecord);
    for (auto it = range.first; it != range.second; ++it) {
        if (*it == pRecord) {
            m_index.erase(it);
            return;
        }
    }
}

bool CDeviceList::Replace(int key, const CDiscoveryBean& record) {
    auto it = m_records.find(key);
    if (it == m_records.end()) {
        return false;
    }
    Unindex(&it->second);
    it->second = record;
    m_index.insert(&it->second);
    return true;
}

const CDiscoveryBean* CDeviceList::Find(int key) const {
    auto it = m_records.find(key);
    return it == m_records.end() ? nullptr : &it->second;
}

std::vector<CDiscoveryBean> CDeviceList::Records() const {
    std::vector<CDiscoveryBean> records;
    records.reserve(m_records.size());
    for (const auto& entry : m_records) {
        records.push_back(entry.second);
    }
    return records;
}

CDeviceCollector::CDeviceCollector(const SearchRange& range, Wanted wanted)
    : m_wanted(std::move(wanted)) {
    m_devices.SetRange(range);
}

void CDeviceCollector::Update(const CDiscoveryBean* pData) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_devices.Add(*pData) >= 0 && m_wanted && !m_haveWanted && m_wanted(*pData)) {
        m_haveWanted = true;
        m_found.notify_all();
    }
}

void CDeviceCollector::Wait(int windowMs) {
    std::unique_lock<std::mutex> guard(m_lock);
    m_found.wait_for(guard, std::chrono::milliseconds(windowMs), [this] { return m_haveWanted; });
}

std::vector<CDiscoveryBean> CDeviceCollector::Devices() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_devices.Records();
}
