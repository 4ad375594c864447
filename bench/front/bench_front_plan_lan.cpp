// Figures of a plan's run in a virtual LAN of its own (root only; prints why otherwise). Not a
// test: it prints what it measured.
//
// For sites of 200 and 1,000 factory-new simulated cameras that all share one address and one
// administrator password, each answering every request within 1 s (a random delay of 0 to
// 1,000 ms): an Auto Search lists them, Assign Addresses gives each its own address, and the
// plan runs through the program's discovery client, 16 requests at once. Printed: the devices
// listed, the time from the confirmation (the run's start) to the last result, the summary
// line, and the most requests that were out at once.
//
//   bench_front_plan_lan [--sites 200,1000]

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "common/common_util.h"
#include "front/front_device_list.h"
#include "front/front_plan.h"
#include "front/front_plan_run.h"
#include "lan_fixture.h"
#include "mc/mc_client.h"

namespace {

using Clock = std::chrono::steady_clock;

const int kSearchWindowMs = 3000;  // the window's, for answers delayed up to 1 s
const char kPassword[] = "site-pw";

// The records of one search, by the device list's rule.
class CCollector : public IObserver<CDiscoveryBean> {
public:
    void Update(const CDiscoveryBean* pData) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_list.Add(*pData);
    }
    std::vector<CDiscoveryBean> Records() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_list.Records();
    }

private:
    std::mutex m_lock;
    CDeviceList m_list;
};

// The most requests out at once, and the time of the last result.
class CRunWatch : public IPlanObserver {
public:
    void OnPlanRow(size_t, const PlanRow& row, size_t, size_t) override {
        m_out += row.state == PLAN_ROW_SENT ? 1 : -1;
        m_mostOut = std::max(m_mostOut, m_out);
        m_last = Clock::now();
    }
    void OnPlanEnded(const PlanSummary& summary) override { m_summary = PlanSummaryText(summary); }

    int m_out = 0;
    int m_mostOut = 0;
    Clock::time_point m_last;
    std::string m_summary;
};

std::vector<int> ParseSites(int argc, char** argv) {
    std::vector<int> sites = {200, 1000};
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--sites") {
            sites.clear();
            std::stringstream list(argv[i + 1]);
            std::string item;
            while (std::getline(list, item, ',')) {
                sites.push_back(std::atoi(item.c_str()));
            }
        }
    }
    return sites;
}

void RunSite(CTestLan& lan, IDiscoveryClient* pClient, int count, int index) {
    if (!lan.StartCamsim('a',
                         {"--count", std::to_string(count), "--shared", "--base", "198.18.0.64",
                          "--password", kPassword, "--behave", "delay-max=1000"})) {
        std::printf("site of %d: camsim did not start\n", count);
        return;
    }
    CCollector collector;
    pClient->Attach(&collector);
    pClient->Search(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(kSearchWindowMs));
    pClient->Detach(&collector);
    const std::vector<CDiscoveryBean> devices = collector.Records();

    AssignForm form;
    ParseIpv4("198.18." + std::to_string(10 + 10 * index) + ".1", &form.first);
    form.mask = 0xFFFF0000u;
    std::vector<PlanRow> rows;
    std::vector<std::string> problems;
    const std::vector<LocalNet> localNets = pClient->LocalNetworks();
    if (BuildAssignPlan(form, devices, devices, localNets, &rows, &problems) != 0 ||
        !CheckPlan(rows, devices, localNets).empty()) {
        std::printf("site of %d: the plan was refused\n", count);
        lan.StopCamsim('a');
        return;
    }
    CRunWatch watch;
    CPlanRunner runner(pClient);
    const Clock::time_point start = Clock::now();
    runner.Start(rows, CSecretText(kPassword), &watch);
    runner.Wait();
    const double seconds = std::chrono::duration<double>(watch.m_last - start).count();
    std::printf(
        "site of %d devices: %zu listed; %.1f s from confirmation to the last result (%.0f ms a "
        "device); %s; at most %d requests out at once\n",
        count, devices.size(), seconds, 1000.0 * seconds / static_cast<double>(rows.size()),
        watch.m_summary.c_str(), watch.m_mostOut);
    std::fflush(stdout);
    lan.StopCamsim('a');
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<int> sites = ParseSites(argc, argv);
    CTestLan lan;
    std::string reason;
    if (!lan.Up(&reason)) {
        std::printf("bench_front_plan_lan: %s\n", reason.c_str());
        return 0;
    }
    IDiscoveryClient* pClient = GetDiscoveryClient();
    if (pClient == nullptr || pClient->WaitReady(5000) != 0) {
        std::printf("bench_front_plan_lan: the discovery client did not start\n");
        return 1;
    }
    for (size_t i = 0; i < sites.size(); ++i) {
        RunSite(lan, pClient, sites[i], static_cast<int>(i));
    }
    pClient->Stop();
    return 0;
}
