#pragma once

// The devices a search found and how scoutcam-cli prints them.

#include <cstdint>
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
    explicit CDeviceCollector(const SearchRange& range);
    void Update(const CDiscoveryBean* pData) override;
    std::vector<CDiscoveryBean> Devices();

private:
    std::mutex m_lock;
    CDeviceList m_devices;
};

// The devices of one search with their marks: an address that several of them use (IP
// conflict), and, after an Auto Search (exactSearch false), an address outside the networks
// of the interface the answer came in on.
std::string FormatTable(const std::vector<CDiscoveryBean>& devices, bool exactSearch);
std::string FormatJson(const std::vector<CDiscoveryBean>& devices, bool exactSearch);
std::string FormatCsv(const std::vector<CDiscoveryBean>& devices, bool exactSearch);
std::string FormatDevices(const std::vector<CDiscoveryBean>& devices, CliFormat format,
                          bool exactSearch);

// The devices that answered from one address, one a line, as --serial and --mac name them and
// with where each answer came in: "  --serial KV-1 --mac 001b89010001  (eth0 198.18.0.1)".
std::string FormatCandidates(const std::vector<CDiscoveryBean>& devices);
