// Cost of the device list rule per record: a fleet whose every record arrives twice (as from
// the multicast and the broadcast probe), and a flood of distinct records from one sender; and
// of the conflict index that follows the list. The time per record should not grow with the
// list. And the cost of sorting a list by each column, as scoutcam-cli orders its rows.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "front/front_address.h"
#include "front/front_device_list.h"
#include "front/front_marks.h"
#include "front/front_sort.h"

namespace {

CDiscoveryBean Device(int i) {
    CDiscoveryBean b;
    b.m_ipAddr = HostToIpText(0x0A000001u + static_cast<uint32_t>(i));
    b.m_hardware = "KV-IPC2140";
    b.m_serialNo = "KV" + std::to_string(100000 + i);
    b.m_macAddr = "001b8901" + std::to_string(1000 + i % 9000);
    b.m_version = "V5.3.10.build230347";
    return b;
}

void BM_ListFleetTwice(benchmark::State& state) {
    const int devices = static_cast<int>(state.range(0));
    std::vector<CDiscoveryBean> fleet;
    for (int i = 0; i < devices; ++i) {
        fleet.push_back(Device(i));
    }
    for (auto _ : state) {
        CDeviceList list;
        for (int round = 0; round < 2; ++round) {
            for (const CDiscoveryBean& record : fleet) {
                list.Add(record);
            }
        }
        if (list.Size() != static_cast<size_t>(devices)) {
            state.SkipWithError("records missing");
        }
    }
    state.SetItemsProcessed(state.iterations() * devices * 2);
}
BENCHMARK(BM_ListFleetTwice)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// One address, a new serial number in each record, in an exact search of that address.
void BM_FloodFromOneSender(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    std::vector<CDiscoveryBean> flood;
    for (int i = 0; i < records; ++i) {
        CDiscoveryBean b = Device(0);
        b.m_serialNo = "X" + std::to_string(i);
        flood.push_back(b);
    }
    for (auto _ : state) {
        CDeviceList list;
        list.SetRange(SearchRange{true, 0x0A000001u, 0x0A000001u});
        for (const CDiscoveryBean& record : flood) {
            list.Add(record);
        }
    }
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_FloodFromOneSender)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A list in the order of arrival (addresses mixed), with versions and types that differ, sorted
// by one column; arg 1 is the column (DeviceColumn).
void BM_SortByColumn(benchmark::State& state) {
    const int devices = static_cast<int>(state.range(0));
    const int column = static_cast<int>(state.range(1));
    const char* const kTypes[] = {"KV-IPC2140", "kv-dome4110", "VC-1080P", "Lumora LM-EYE2"};
    std::vector<CDiscoveryBean> list;
    for (int i = 0; i < devices; ++i) {
        CDiscoveryBean b = Device((i * 7919) % devices);
        b.m_hardware = kTypes[i % 4];
        b.m_version = "V" + std::to_string(i % 7) + ".3." + std::to_string(i % 13) + ".build" +
                      std::to_string(230000 + i % 977);
        list.push_back(b);
    }
    for (auto _ : state) {
        std::vector<CDiscoveryBean> sorted = list;
        SortDevices(&sorted, column, true);
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetItemsProcessed(state.iterations() * devices);
}
BENCHMARK(BM_SortByColumn)
    ->ArgsProduct({{10000},
                   {DEVICE_COL_IP, DEVICE_COL_TYPE, DEVICE_COL_SERIAL, DEVICE_COL_MAC,
                    DEVICE_COL_VERSION}})
    ->Unit(benchmark::kMillisecond);

// The conflict index as a list fills up to its cap: every device at an address of its own,
// or all of them (a flood of made-up devices) at one address; each row is then moved once
// (an address change) and removed. The time per row should not grow with the list.
void BM_ConflictIndex(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const bool oneAddress = state.range(1) != 0;
    std::vector<CDiscoveryBean> fleet;
    for (int i = 0; i < rows; ++i) {
        CDiscoveryBean b = Device(oneAddress ? 0 : i);
        b.m_macAddr = std::to_string(100000 + i);
        fleet.push_back(b);
    }
    CDiscoveryBean moved = Device(rows);
    for (auto _ : state) {
        CConflictIndex index;
        for (int i = 0; i < rows; ++i) {
            index.Add(i, fleet[i]);
        }
        for (int i = 0; i < rows; ++i) {
            moved.m_macAddr = fleet[i].m_macAddr;
            index.Replace(i, moved);
        }
        for (int i = 0; i < rows; ++i) {
            index.Remove(i);
        }
        benchmark::DoNotOptimize(index.ConflictCount());
    }
    state.SetItemsProcessed(state.iterations() * rows * 3);
}
BENCHMARK(BM_ConflictIndex)
    ->Args({1000, 0})
    ->Args({65536, 0})
    ->Args({1000, 1})
    ->Args({65536, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
