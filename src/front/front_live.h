#pragma once

// Live updates as both windows and scoutcam-cli watch tell them: what each record of the
// discovery client means against the devices known so far (an answer, a device that joined,
// moved to another address or left), and the texts that go with it.

#include <cstddef>
#include <map>
#include <string>

#include "front/front_device_list.h"
#include "mc/mc_client.h"
#include "mc/mc_observer.h"

enum LiveEvent {
    LIVE_EVENT_NONE,    // nothing new: a device known as it is, or the Bye of an unknown one
    LIVE_EVENT_ANSWER,  // an answer to a probe that lists the device, or changes its fields
    LIVE_EVENT_HELLO,   // the device joined (or came back, or restarted)
    LIVE_EVENT_BYE,     // the device left; it stays known, as left, until its next record
    LIVE_EVENT_MOVED,   // the device answered or said Hello at another address
};

// "answer", "hello", "bye", "moved"; empty for LIVE_EVENT_NONE.
const char* LiveEventName(LiveEvent event);

// The computer's local time of day as the live texts show it: "14:02:11".
std::string LiveClockText();
// What a device that left shows: "Left at 14:02:11", with the clock text of its Bye.
std::string LeftAtText(const std::string& clock);
// The notice of a client whose live updates are unavailable (another program holds port 3702
// for itself); empty in every other state. Told once, where the program tells its notices.
std::string LiveStateText(LiveState state);

// The devices a live list knows, each under its identity: its endpoint reference when it sent
// one, else its serial number and MAC. At most kMaxListedDevices are known; records of further
// devices are told but not kept.
class CLiveDevices {
public:
    struct Known {
        CDiscoveryBean record;  // the latest record (a Bye keeps the one before it)
        bool left = false;
        std::string leftAt;  // clock text of the Bye
    };

    // What a record means against the devices known, which then know it: clock is the
    // record's arrival (LiveClockText) for a Bye. *pPreviousAddr: for LIVE_EVENT_MOVED the
    // address the device had before.
    LiveEvent Classify(const CDiscoveryBean& record, const std::string& clock,
                       std::string* pPreviousAddr);
    // The device of a record as known; null when it is not.
    const Known* Find(const CDiscoveryBean& record) const;
    // Devices known, and those of them that left.
    size_t Size() const { return m_devices.size(); }
    size_t LeftCount() const;
    void Clear() { m_devices.clear(); }

private:
    std::map<std::string, Known> m_devices;
};
