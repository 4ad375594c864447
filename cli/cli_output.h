#pragma once

// The devices a search found and how scoutcam-cli prints them.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>
#include <vector>

#include "cli_options.h"
#include "front/front_device_list.h"
#include "front/front_export.h"
#include "front/front_live.h"
#include "mc/mc_observer.h"

// Collects the records of one search window by the rule of the device list, as the main
// window lists them. Update runs on a thread of the client.
class CDeviceCollector : public IObserver<CDiscoveryBean> {
public:
    // Whether a listed record is the one a search waits for, which ends the search early.
    using Wanted = std::function<bool(const CDiscoveryBean&)>;

    // Without wanted, a search takes its whole window.
    explicit CDeviceCollector(const SearchRange& range, Wanted wanted = nullptr);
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

// The devices of one search with their marks as a table for the terminal (the CSV and JSON
// forms are the exported list's, FormatCsv and FormatJson).
std::string FormatTable(const std::vector<CDiscoveryBean>& devices, bool exactSearch);
// The same in address order (then by type, serial number, MAC and version, so that the order
// does not depend on the order of arrival) in the format asked for.
std::string FormatDevices(std::vector<CDiscoveryBean> devices, CliFormat format, bool exactSearch);

// The devices that answered from one address, one a line, as --serial and --mac name them and
// with where each answer came in: "  --serial KV-1 --mac 001b89010001  (eth0 198.18.0.1)".
std::string FormatCandidates(const std::vector<CDiscoveryBean>& devices);

// The rows of an applied plan, one result each: a table with the summary line below it, JSON,
// or the plan's CSV with each row's state.
std::string FormatPlanResults(const std::vector<PlanRow>& rows, CliFormat format);
// One event of watch as one line with its line feed: the time, the event and the device's
// fields, two blanks apart ("-" for an empty one), "from OLD" after a move, "Left at TIME"
// after a bye; with json one object: time, event, ipAddress, type, serialNumber,
// physicalAddress, version, macAddr, xaddrs, interface, localAddress, endpoint, and
// previousAddress for a move.
std::string FormatWatchEvent(LiveEvent event, const std::string& clock,
                             const CDiscoveryBean& device, const std::string& previousAddr,
                             bool json);

// Prints what each record means against the devices seen so far (CLiveDevices), one event a
// line, flushed at once. Update runs on the client's threads.
class CWatchPrinter : public IObserver<CDiscoveryBean> {
public:
    CWatchPrinter(std::ostream& out, bool json);
    void Update(const CDiscoveryBean* pData) override;

private:
    std::mutex m_lock;
    CLiveDevices m_devices;
    std::ostream& m_out;
    const bool m_json;
};
