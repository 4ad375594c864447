#pragma once

// The devices a search found and how scoutcam-cli prints them.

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
