#include "front/front_live.h"

#include <cstdio>

#include "common/common_platform.h"
#include "front/front_strings.h"

namespace {

// The key a device is known by: its endpoint reference, else its serial number and MAC.
std::string IdentityOf(const CDiscoveryBean& record) {
    if (!record.m_endpoint.empty()) {
        return "e " + record.m_endpoint;
    }
    return "s " + record.m_serialNo + '\n' + record.m_macAddr;
}

}  // namespace

const char* LiveEventName(LiveEvent event) {
    switch (event) {
    case LIVE_EVENT_ANSWER:
        return "answer";
    case LIVE_EVENT_HELLO:
        return "hello";
    case LIVE_EVENT_BYE:
        return "bye";
    case LIVE_EVENT_MOVED:
        return "moved";
    case LIVE_EVENT_NONE:
        break;
    }
    return "";
}

std::string LiveClockText() {
    LocalTimeParts now;
    ReadLocalTime(&now);
    char text[16];
    std::snprintf(text, sizeof(text), "%02d:%02d:%02d", now.hour, now.minute, now.second);
    return text;
}

std::string LeftAtText(const std::string& clock) {
    return FormatResText(IDS_LEFT_AT, clock);
}

std::string LiveStateText(LiveState state) {
    return state == LIVE_UNAVAILABLE ? LoadResText(IDS_LIVE_UNAVAILABLE) : std::string();
}

LiveEvent CLiveDevices::Classify(const CDiscoveryBean& record, const std::string& clock,
                                 std::string* pPreviousAddr) {
    const std::string identity = IdentityOf(record);
    const auto found = m_devices.find(identity);
    if (found == m_devices.end()) {
        if (record.m_kind == RECORD_BYE) {
            return LIVE_EVENT_NONE;
        }
        if (m_devices.size() < kMaxListedDevices) {
            m_devices[identity].record = record;
        }
        return record.m_kind == RECORD_HELLO ? LIVE_EVENT_HELLO : LIVE_EVENT_ANSWER;
    }
    Known& known = found->second;
    if (record.m_kind == RECORD_BYE) {
        if (known.left) {
            return LIVE_EVENT_NONE;
        }
        known.left = true;
        known.leftAt = clock;
        return LIVE_EVENT_BYE;
    }
    const bool wasLeft = known.left;
    const bool same = known.record == record;
    const std::string previousAddr = known.record.m_ipAddr;
    known.record = record;
    known.left = false;
    known.leftAt.clear();
    if (previousAddr != record.m_ipAddr) {
        *pPreviousAddr = previousAddr;
        return LIVE_EVENT_MOVED;
    }
    if (record.m_kind == RECORD_HELLO) {
        return LIVE_EVENT_HELLO;
    }
    return wasLeft || !same ? LIVE_EVENT_ANSWER : LIVE_EVENT_NONE;
}

const CLiveDevices::Known* CLiveDevices::Find(const CDiscoveryBean& record) const {
    const auto found = m_devices.find(IdentityOf(record));
    return found == m_devices.end() ? nullptr : &found->second;
}

size_t CLiveDevices::LeftCount() const {
    size_t count = 0;
    for (const auto& entry : m_devices) {
        count += entry.second.left ? 1 : 0;
    }
    return count;
}
