#include "mc_local.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "common/common_error.h"
#include "common/common_log.h"
#include "mc_net.h"

namespace {

const int64_t kInterfaceListAgeMs = 1000;
const unsigned long kRouteUp = 0x1;  // RTF_UP

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The interface list shared by the parsing threads.
struct CInterfaceCache {
    std::mutex lock;
    std::vector<LocalInterface> interfaces;
    int64_t readAtMs = 0;
    bool read = false;
};

#if defined(__linux__)

// The value of a sysctl file, or -1 when it cannot be read.
int ReadSysctl(const std::string& path) {
    std::ifstream file(path);
    int value = -1;
    if (!(file >> value)) {
        return -1;
    }
    return value;
}

int ReturnPathFilter(const std::string& device) {
    return ReadSysctl("/proc/sys/net/ipv4/conf/" + device + "/rp_filter");
}

// The routing table of the calling thread's network namespace.
std::string ReadRouteTable() {
    std::ifstream file("/proc/thread-self/net/route");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The device of an address label such as "eth0:1".
std::string DeviceOf(const std::string& label) {
    return label.substr(0, label.find(':'));
}

#endif

}  // namespace

std::vector<LocalNet> LocalNetsOf(uint32_t localAddress) {
    static CInterfaceCache s_cache;
    std::vector<LocalNet> nets;
    if (localAddress == 0) {
        return nets;
    }
    std::lock_guard<std::mutex> guard(s_cache.lock);
    const int64_t now = NowMs();
    if (!s_cache.read || now - s_cache.readAtMs >= kInterfaceListAgeMs) {
        if (ListInterfaces(&s_cache.interfaces) != RESULT_OK) {
            s_cache.interfaces.clear();
        }
        s_cache.readAtMs = now;
        s_cache.read = true;
    }
    const auto holder = std::find_if(
        s_cache.interfaces.begin(), s_cache.interfaces.end(),
        [localAddress](const LocalInterface& item) { return item.address == localAddress; });
    if (holder == s_cache.interfaces.end()) {
        return nets;
    }
    for (const LocalInterface& item : s_cache.interfaces) {
        if (item.index == holder->index) {
            nets.push_back(LocalNet{item.address, item.prefix});
        }
    }
    return nets;
}

std::string DefaultRouteInterface(const std::string& routeTable) {
    std::istringstream lines(routeTable);
    std::string line;
    std::getline(lines, line);  // the titles
    std::string best;
    unsigned long bestMetric = ULONG_MAX;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name;
        std::string destination;
        std::string gateway;
        std::string flags;
        std::string refCount;
        std::string use;
        std::string metric;
        std::string mask;
        if (!(fields >> name >> destination >> gateway >> flags >> refCount >> use >> metric >>
              mask)) {
            continue;
        }
        const unsigned long flagBits = std::strtoul(flags.c_str(), nullptr, 16);
        const unsigned long metricValue = std::strtoul(metric.c_str(), nullptr, 10);
        if (destination == "00000000" && mask == "00000000" && (flagBits & kRouteUp) != 0 &&
            (best.empty() || metricValue < bestMetric)) {
            best = name;
            bestMetric = metricValue;
        }
    }
    return best;
}

bool IsStrictReturnPath(int allValue, int interfaceValue) {
    return std::max(allValue, interfaceValue) == 1;
}

std::vector<std::string> StrictReturnPathInterfaces() {
    std::vector<std::string> strict;
#if defined(__linux__)
    const std::string defaultInterface = DefaultRouteInterface(ReadRouteTable());
    if (defaultInterface.empty()) {
        return strict;
    }
    std::vector<LocalInterface> interfaces;
    if (ListInterfaces(&interfaces) != RESULT_OK) {
        return strict;
    }
    const int allValue = ReturnPathFilter("all");
    for (const LocalInterface& item : interfaces) {
        const std::string device = DeviceOf(item.name);
        if (device == defaultInterface ||
            std::find(strict.begin(), strict.end(), device) != strict.end() ||
            !IsStrictReturnPath(allValue, ReturnPathFilter(device))) {
            continue;
        }
        LOG_WARN("strict rp_filter(all:%d) on %s drops answers from other networks", allValue,
                 device.c_str());
        strict.push_back(device);
    }
#endif
    return strict;
}
