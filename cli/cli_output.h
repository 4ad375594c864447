#pragma once

// The devices a search found and how scoutcam-cli prints them.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "cli_options.h"
#include "front/front_device_list.h"
#include "mc/mc_observer.h"

// Collects the records of one search window by the rule of the device list, as the main
// window lists them. Update runs on a thread of the client.
class CDeviceCollector : public IObserver<CDiscoveryBean> {
public:
    // Whether a listed record is the one a search waits for, which ends the search early.
    using Wanted = std::function<bool(const CDiscoveryBean&)>;

    // A range of [0, 0] accepts every address (Auto Search). Without wanted, a search takes
    // its whole window.
    CDeviceCollector(uint32_t first, uint32_t last, Wanted wanted = nullptr);
    void Update(const CDiscoveryBean* pData) override;
    // Waits until windowMs have passed or a wanted record is listed.
    void Wait(int windowMs);
    std::vector<CDiscoveryBean> Devices();

private:
    std::mutex m_lock;
    std::condition_variable m_found;
    CDeviceList m_devices;
    Wanted m_wanted;
    bool m_haveWanted = false;
};

std::string FormatTable(const std::vector<CDiscoveryBean>& devices);
std::string FormatJson(const std::vector<CDiscoveryBean>& devices);
std::string FormatCsv(const std::vector<CDiscoveryBean>& devices);
// The devices in address order (then by type, serial number, MAC and version, so that the
// order does not depend on the order of arrival) in the format asked for.
std::string FormatDevices(std::vector<CDiscoveryBean> devices, CliFormat format);
