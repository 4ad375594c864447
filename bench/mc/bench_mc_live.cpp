// Figures of the client's live updates in a virtual LAN of its own (root only; prints why
// otherwise). Not a test: it prints what it measured.
//
//  1. Latency: Hellos sent one at a time from segment A to 239.255.255.250:3702, each of a new
//     device; the time from the send to the observer's Update on a listening client (the window
//     adds its own listing slice to this).
//  2. Storm: a fleet of simulated cameras that all start at once (a power cut ends), each with
//     a Hello within 500 ms; how many distinct devices reach the observer, and when the last
//     did.
//
//   bench_mc_live [--hellos N] [--storm N]

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "lan_fixture.h"
#include "mc/mc_discovery.h"

namespace {

using Clock = std::chrono::steady_clock;

// Records the arrival of each announced device, by endpoint.
class CArrivals : public IObserver<CDiscoveryBean> {
public:
    void Update(const CDiscoveryBean* pData) override {
        if (pData->m_kind != RECORD_HELLO) {
            return;
        }
        std::lock_guard<std::mutex> guard(m_lock);
        m_seen.emplace(pData->m_endpoint, Clock::now());
        m_changed.notify_all();
    }
    // Waits until the endpoint has arrived, at most timeoutMs; its arrival time.
    bool WaitFor(const std::string& endpoint, int timeoutMs, Clock::time_point* pAt) {
        std::unique_lock<std::mutex> lock(m_lock);
        const bool seen = m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                             [&] { return m_seen.count(endpoint) != 0; });
        if (seen) {
            *pAt = m_seen[endpoint];
        }
        return seen;
    }
    // Waits until count devices have arrived or quietMs passed without a new one.
    size_t WaitForCount(size_t count, int quietMs, Clock::time_point* pLast) {
        std::unique_lock<std::mutex> lock(m_lock);
        size_t seen = m_seen.size();
        while (seen < count && m_changed.wait_for(lock, std::chrono::milliseconds(quietMs),
                                                  [&] { return m_seen.size() != seen; })) {
            seen = m_seen.size();
        }
        *pLast = Clock::time_point();
        for (const auto& entry : m_seen) {
            *pLast = std::max(*pLast, entry.second);
        }
        return m_seen.size();
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_seen.clear();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<std::string, Clock::time_point> m_seen;
};

std::string Hello(const std::string& endpoint, int number) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><s:Envelope "
           "xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
           "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
           "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\"><s:Header>"
           "<a:MessageID>urn:uuid:bench-" +
           std::to_string(number) +
           "</a:MessageID><a:To>urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To>"
           "<a:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Hello</a:Action>"
           "<d:AppSequence InstanceId=\"1\" MessageNumber=\"" +
           std::to_string(number) +
           "\"/></s:Header><s:Body><d:Hello><a:EndpointReference><a:Address>" + endpoint +
           "</a:Address></a:EndpointReference><d:Types>dn:NetworkVideoTransmitter</d:Types>"
           "<d:Scopes>onvif://www.onvif.org/hardware/IPC-1 onvif://www.onvif.org/serial/S" +
           std::to_string(number) +
           "</d:Scopes><d:XAddrs>http://198.18.1.1/onvif/device_service</d:XAddrs>"
           "<d:MetadataVersion>1</d:MetadataVersion></d:Hello></s:Body></s:Envelope>";
}

// A socket of segment A's device namespace that sends to the group through its eth0.
int GroupSender(CTestLan& lan) {
    int fd = -1;
    lan.InNamespace('a', [&fd] {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        in_addr outgoing;
        outgoing.s_addr = inet_addr("198.18.0.2");
        setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &outgoing, sizeof(outgoing));
    });
    return fd;
}

void Latency(CTestLan& lan, CArrivals& arrivals, int hellos) {
    const int fd = GroupSender(lan);
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(3702);
    group.sin_addr.s_addr = inet_addr("239.255.255.250");
    std::vector<double> ms;
    int lost = 0;
    for (int i = 1; i <= hellos; ++i) {
        const std::string endpoint = "urn:uuid:latency-" + std::to_string(i);
        const std::string datagram = Hello(endpoint, i);
        const Clock::time_point sent = Clock::now();
        sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&group),
               sizeof(group));
        Clock::time_point at;
        if (!arrivals.WaitFor(endpoint, 1000, &at)) {
            ++lost;
            continue;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(at - sent).count());
    }
    close(fd);
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) {
        std::printf("latency: no Hello reached the observer (%d sent)\n", hellos);
        return;
    }
    std::printf(
        "latency Hello to observer: %zu of %d: median %.3f ms, 99th percentile %.3f ms, "
        "max %.3f ms (goal to the row: under 100 ms)\n",
        ms.size(), hellos, ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)],
        ms.back());
}

void Storm(CTestLan& lan, CArrivals& arrivals, int devices) {
    arrivals.Clear();
    const Clock::time_point start = Clock::now();
    if (!lan.StartCamsim('a', {"--count", std::to_string(devices), "--behave", "announce"})) {
        std::printf("storm: camsim did not start\n");
        return;
    }
    Clock::time_point last;
    const size_t seen = arrivals.WaitForCount(static_cast<size_t>(devices), 3000, &last);
    const double lastMs =
        seen == 0 ? 0 : std::chrono::duration<double, std::milli>(last - start).count();
    std::printf(
        "storm of %d devices starting together: %zu seen (%s), the last %.0f ms after "
        "camsim was started\n",
        devices, seen, seen == static_cast<size_t>(devices) ? "all" : "NOT all", lastMs);
    lan.StopCamsim('a');
}

}  // namespace

int main(int argc, char** argv) {
    int hellos = 200;
    int storm = 1000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--hellos") == 0) {
            hellos = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--storm") == 0) {
            storm = std::atoi(argv[i + 1]);
        }
    }
    CTestLan lan;
    std::string reason;
    if (!lan.Up(&reason)) {
        std::printf("bench_mc_live: %s\n", reason.c_str());
        return 0;
    }
    CDiscoveryThread* pClient = new CDiscoveryThread(true);
    pClient->Init(nullptr);
    pClient->Start();
    if (pClient->WaitReady(5000) != 0 || pClient->Live() != LIVE_ON) {
        std::printf("bench_mc_live: the client does not listen\n");
        return 1;
    }
    CArrivals arrivals;
    pClient->Attach(&arrivals);
    Latency(lan, arrivals, hellos);
    Storm(lan, arrivals, storm);
    pClient->Detach(&arrivals);
    pClient->Stop();
    const ReceiveCounters& heard = pClient->Heard();
    std::printf("listening socket: queued %llu, queue full %llu, lost in the kernel %llu\n",
                static_cast<unsigned long long>(heard.queued.load()),
                static_cast<unsigned long long>(heard.queueFull.load()),
                static_cast<unsigned long long>(heard.kernel.load()));
    return 0;
}
