// scoutcam-cli end to end against simulated cameras in the virtual LAN. The program runs as
// a child of the test, in the client namespace.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lan_fixture.h"

namespace {

struct CliRun {
    int status = -1;
    std::string out;
};

// Runs scoutcam-cli with the arguments (shell words) and the given standard input; its
// standard error is dropped, or with withErr follows standard output.
CliRun Cli(const std::string& tmpDir, const std::string& args, const std::string& input = "",
           bool withErr = false) {
    const std::string command = "printf '%s' '" + input + "' | TMPDIR=" + tmpDir + " " +
                                SCOUTCAM_CLI + " " + args + (withErr ? " 2>&1" : " 2>/dev/null");
    CliRun run;
    FILE* pPipe = popen(command.c_str(), "r");
    if (pPipe == nullptr) {
        return run;
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof(buffer), pPipe)) > 0) {
        run.out.append(buffer, got);
    }
    const int status = pclose(pPipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Every value of "key": "..." in the printed JSON, in order.
std::vector<std::string> JsonValues(const std::string& json, const std::string& key) {
    const std::string open = "\"" + key + "\": \"";
    std::vector<std::string> values;
    for (size_t at = json.find(open); at != std::string::npos; at = json.find(open, at)) {
        at += open.size();
        const size_t end = json.find('"', at);
        values.push_back(json.substr(at, end - at));
    }
    return values;
}

// "00-1B-D3-01-00-01": six pairs of upper-case hex digits joined by '-'.
bool IsMacText(const std::string& mac) {
    if (mac.size() != 17) {
        return false;
    }
    for (size_t i = 0; i < mac.size(); ++i) {
        const char c = mac[i];
        const bool ok = i % 3 == 2 ? c == '-' : (isdigit(c) != 0 || (c >= 'A' && c <= 'F'));
        if (!ok) {
            return false;
        }
    }
    return true;
}

// A MAC text as the list shows it: 00:1b:d3:01:00:01 and 001bd3010001 as 00-1B-D3-01-00-01.
std::string DisplayMac(const std::string& mac) {
    std::string digits;
    for (char c : mac) {
        if (c != ':') {
            digits += static_cast<char>(toupper(static_cast<unsigned char>(c)));
        }
    }
    std::string shown;
    for (size_t i = 0; i < digits.size(); ++i) {
        shown += (i > 0 && i % 2 == 0 ? "-" : "") + std::string(1, digits[i]);
    }
    return shown;
}

// camsim's fleet listing as JSON lines; extra: further options (a --file).
std::string Fleet(const char* pBase, const char* pSeed, int count, const std::string& extra = "") {
    const std::string command = std::string(CTestLan::Camsim()) + " --list json --base " + pBase +
                                " --seed " + pSeed + " --count " + std::to_string(count) + " " +
                                extra;
    std::string out;
    FILE* pPipe = popen(command.c_str(), "r");
    char buffer[4096];
    size_t got = 0;
    while (pPipe != nullptr && (got = fread(buffer, 1, sizeof(buffer), pPipe)) > 0) {
        out.append(buffer, got);
    }
    if (pPipe != nullptr) {
        pclose(pPipe);
    }
    return out;
}

std::string Field(const std::string& json, size_t device, const std::string& key) {
    size_t at = 0;
    for (size_t i = 0; i <= device; ++i) {
        at = json.find("{\"ip\"", at + 1);
    }
    const std::string marker = "\"" + key + "\": \"";
    const size_t start = json.find(marker, at) + marker.size();
    return json.substr(start, json.find('"', start) - start);
}

// The CSV row of the device at an address, with its line end; empty when none.
std::string CsvRow(const std::string& csv, const std::string& address) {
    const size_t at = csv.find("\r\n" + address + ",");
    if (at == std::string::npos) {
        return std::string();
    }
    return csv.substr(at + 2, csv.find("\r\n", at + 2) - at);
}

class CliLan : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        if (!m_lan.Up(&reason)) {
            GTEST_SKIP() << reason;
        }
        char pattern[] = "/tmp/scoutcam-cli-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_tmp = pattern;
    }
    void TearDown() override {
        if (!m_tmp.empty()) {
            std::system(("rm -rf " + m_tmp).c_str());
        }
    }

    CTestLan m_lan;
    std::string m_tmp;
};

TEST_F(CliLan, SearchPrintsEachDeviceOnceAsTableJsonAndCsv) {
    ASSERT_TRUE(m_lan.StartCamsim('a', {"--count", "3"}));
    ASSERT_TRUE(m_lan.StartCamsim('b', {"--count", "2", "--behave", "dup=2"}));
    const std::string fleetA = Fleet("198.18.0.10", "1", 3);
    const std::string fleetB = Fleet("198.19.0.10", "2", 2);

    // Every device answers both probes (and those of B twice): listed once.
    const CliRun table = Cli(m_tmp, "search --window 1000");
    EXPECT_EQ(table.status, 0);
    EXPECT_EQ(table.out.rfind("IP Address  ", 0), 0u) << table.out;
    EXPECT_NE(table.out.find("Total: 5\n"), std::string::npos) << table.out;
    EXPECT_EQ(Count(table.out, "\n"), 7u);

    const CliRun json = Cli(m_tmp, "search --window 1000 --json");
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(Count(json.out, "\"ipAddress\""), 5u) << json.out;
    // In the order of the addresses, whatever order the answers came in.
    EXPECT_EQ(JsonValues(json.out, "ipAddress"),
              (std::vector<std::string>{"198.18.0.10", "198.18.0.11", "198.18.0.12", "198.19.0.10",
                                        "198.19.0.11"}));
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NE(json.out.find("\"ipAddress\": \"" + Field(fleetA, i, "ip") + "\", \"type\": \""),
                  std::string::npos);
        EXPECT_NE(json.out.find("\"serialNumber\": \"" + Field(fleetA, i, "serial") + "\""),
                  std::string::npos);
        EXPECT_NE(json.out.find("\"macAddr\": \"" + Field(fleetA, i, "mac") + "\""),
                  std::string::npos);
    }
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NE(json.out.find("\"serialNumber\": \"" + Field(fleetB, i, "serial") + "\""),
                  std::string::npos);
    }

    // The maker's devices send bare digits, the others colons: one MAC text in every format.
    EXPECT_EQ(Field(fleetA, 0, "mac").find(':'), std::string::npos);
    EXPECT_NE(Field(fleetA, 1, "mac").find(':'), std::string::npos);
    const std::vector<std::string> macs = JsonValues(json.out, "physicalAddress");
    for (const std::string& mac : macs) {
        EXPECT_TRUE(IsMacText(mac)) << mac;
        EXPECT_NE(table.out.find("  " + mac + "  "), std::string::npos) << mac;
    }
    EXPECT_EQ(macs.size(), 5u);

    const CliRun csv = Cli(m_tmp, "search --window 1000 --csv --range 198.18.0.11 198.18.0.12");
    EXPECT_EQ(csv.status, 0);
    EXPECT_EQ(csv.out.rfind("IP Address,Type,Serial Number,Physical Address,Version,Interface,"
                            "Local address,MAC as sent,Other maker,IP conflict,Reachable\r\n",
                            0),
              0u);
    EXPECT_EQ(Count(csv.out, "\r\n"), 3u) << csv.out;
    EXPECT_NE(csv.out.find("\r\n198.18.0.11," + std::string()), std::string::npos);
    EXPECT_NE(csv.out.find("\r\n198.18.0.12,"), std::string::npos);
    // The list's form of the MAC, then the device's own text (colons for device 1).
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_NE(csv.out.find("," + DisplayMac(Field(fleetA, i, "mac")) + ",V"), std::string::npos)
            << csv.out;
        EXPECT_NE(csv.out.find(",eth0,198.18.0.1," + Field(fleetA, i, "mac") + ","),
                  std::string::npos)
            << csv.out;
    }

    // The log went to $TMPDIR at DEBUG.
    FILE* pLog = fopen((m_tmp + "/scoutcam.log").c_str(), "r");
    ASSERT_NE(pLog, nullptr);
    char line[2048];
    bool debug = false;
    while (fgets(line, sizeof(line), pLog) != nullptr) {
        debug = debug || std::string(line).find("[DEBUG]") != std::string::npos;
    }
    fclose(pLog);
    EXPECT_TRUE(debug);
}

TEST_F(CliLan, EachDeviceIsShownWithTheInterfaceItsAnswerCameIn) {
    ASSERT_TRUE(m_lan.StartCamsim('a', {"--count", "3"}));
    ASSERT_TRUE(m_lan.StartCamsim('b', {"--count", "2"}));
    const struct {
        const char* network;  // the segment's devices
        const char* interface;
        const char* local;
        size_t count;
    } segments[] = {{"198.18.0.", "eth0", "198.18.0.1", 3}, {"198.19.0.", "eth1", "198.19.0.1", 2}};

    const CliRun json = Cli(m_tmp, "search --window 1000 --json");
    EXPECT_EQ(json.status, 0);
    const std::vector<std::string> ips = JsonValues(json.out, "ipAddress");
    const std::vector<std::string> interfaces = JsonValues(json.out, "interface");
    const std::vector<std::string> locals = JsonValues(json.out, "localAddress");
    ASSERT_EQ(interfaces.size(), ips.size()) << json.out;
    ASSERT_EQ(locals.size(), ips.size()) << json.out;
    size_t devices = 0;
    for (size_t i = 0; i < ips.size(); ++i) {
        for (const auto& segment : segments) {
            if (ips[i].rfind(segment.network, 0) == 0) {
                EXPECT_EQ(interfaces[i], segment.interface) << ips[i];
                EXPECT_EQ(locals[i], segment.local) << ips[i];
                ++devices;
            }
        }
    }
    EXPECT_EQ(devices, 5u) << json.out;

    const CliRun table = Cli(m_tmp, "search --window 1000");
    EXPECT_NE(table.out.find("  Interface        Notes\n"), std::string::npos) << table.out;
    for (const auto& segment : segments) {
        const std::string shown =
            std::string("  ") + segment.interface + " " + segment.local + "\n";
        EXPECT_EQ(Count(table.out, shown), segment.count) << table.out;
    }

    const CliRun csv = Cli(m_tmp, "search --window 1000 --csv --address 198.19.0.11");
    EXPECT_NE(csv.out.find(",Interface,Local address,MAC as sent,Other maker,IP conflict,"
                           "Reachable\r\n198.19.0.11,"),
              std::string::npos)
        << csv.out;
    EXPECT_NE(CsvRow(csv.out, "198.19.0.11").find(",eth1,198.19.0.1,"), std::string::npos)
        << csv.out;

    // The log names the interface of each accepted answer.
    std::ifstream log(m_tmp + "/scoutcam.log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("from 198.19.0.11:3702 on eth1 198.19.0.1"), std::string::npos);
}

TEST_F(CliLan, ConfigurationCommandsEndToEnd) {
    ASSERT_TRUE(m_lan.StartCamsim('a', {"--count", "3"}));
    const std::string fleet = Fleet("198.18.0.10", "1", 3);
    const std::string password = Field(fleet, 1, "password");

    // A wrong password: the device's refusal, exit status 1.
    CliRun run =
        Cli(m_tmp, "set-address --window 500 --device 198.18.0.11 --ip 198.18.0.60", "wrong\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Device password error.\n");

    // Without --mask, on this /16 site: the mask of eth0, where the device answered, not the
    // /24 of the address class.
    run = Cli(m_tmp, "set-address --window 500 --device 198.18.0.11 --ip 198.18.0.60",
              password + "\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "Succeed: the device answers at 198.18.0.60 (subnet mask 255.255.0.0, default "
              "gateway 0.0.0.0).\n");
    // One address: the search ends when the device there answers, long before its window.
    const auto started = std::chrono::steady_clock::now();
    run = Cli(m_tmp, "search --window 600000 --csv --address 198.18.0.60");
    EXPECT_NE(run.out.find("\r\n198.18.0.60,"), std::string::npos) << run.out;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));

    // Named by serial and MAC, by broadcast; the serial code from standard input. Device 2
    // sends its MAC with colons; named in the list's form, it gets its own text.
    ASSERT_NE(Field(fleet, 2, "mac").find(':'), std::string::npos);
    run = Cli(m_tmp,
              "restore-password --serial " + Field(fleet, 2, "serial") + " --mac " +
                  DisplayMac(Field(fleet, 2, "mac")),
              Field(fleet, 2, "code"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Succeed\n");

    run = Cli(m_tmp, "restore-password --window 500 --device 198.18.0.99", "x\n");
    EXPECT_EQ(run.status, 3);
    run = Cli(m_tmp, "restore-password --device 198.18.0.10", "");
    EXPECT_EQ(run.status, 2);  // no serial code on standard input
}

// Two factory-new cameras on one address, a device outside the client's networks and
// devices that give the XAddrs of real cameras, on segment A.
const char kMarkedFleet[] =
    "ip=198.18.0.50 xaddrs=https\n"
    "ip=198.18.0.50 xaddrs=ipv6-first\n"
    "ip=10.9.0.5\n"
    "ip=198.18.0.51 xaddrs=name\n"
    "ip=198.18.0.52 xaddrs=ipv6-only\n";

// The datagrams of one request kind that reached a segment.
std::vector<CapturedDatagram> Requests(int capture, const char* pElement) {
    std::vector<CapturedDatagram> requests;
    for (const CapturedDatagram& datagram : ReadCapture(capture, 100, 300)) {
        if (BodyElement(datagram.payload) == pElement) {
            requests.push_back(datagram);
        }
    }
    return requests;
}

TEST_F(CliLan, ConflictsAndDevicesOutsideTheNetworksAreMarkedAndReached) {
    const std::string file = m_tmp + "/fleet.txt";
    std::ofstream(file) << kMarkedFleet;
    ASSERT_TRUE(m_lan.StartCamsim('a', {"--file", file}));
    ASSERT_TRUE(m_lan.StartCamsim('b', {"--count", "1"}));
    const std::string fleet = Fleet("198.18.0.10", "1", 0, "--file " + file);

    const CliRun json = Cli(m_tmp, "search --window 1000 --json");
    EXPECT_EQ(json.status, 0);
    const struct {
        const char* address;
        const char* xaddrs;
        bool conflict;
        bool reachable;
    } devices[] = {
        {"198.18.0.50", "[\"https://198.18.0.50/onvif/device_service\"]", true, true},
        {"198.18.0.50",
         "[\"http://[fe80::c612:32]/onvif/device_service\", "
         "\"http://198.18.0.50/onvif/device_service\"]",
         true, true},
        {"10.9.0.5", "[\"http://10.9.0.5/onvif/device_service\"]", false, false},
        {"cam-198-18-0-51.home.arpa", "[\"http://cam-198-18-0-51.home.arpa/onvif/device_service\"]",
         false, true},
        {"fe80::c612:34", "[\"http://[fe80::c612:34]/onvif/device_service\"]", false, true},
    };
    for (size_t i = 0; i < 5; ++i) {
        const std::string serial = "\"serialNumber\": \"" + Field(fleet, i, "serial") + "\"";
        const size_t at = json.out.find(serial);
        ASSERT_NE(at, std::string::npos) << serial << "\n" << json.out;
        const size_t start = json.out.rfind('{', at);
        const std::string device = json.out.substr(start, json.out.find('}', at) - start);
        EXPECT_EQ(device.find(std::string("{\"ipAddress\": \"") + devices[i].address + "\""), 0u)
            << device;
        EXPECT_NE(device.find(std::string("\"xaddrs\": ") + devices[i].xaddrs), std::string::npos)
            << device;
        EXPECT_NE(
            device.find(std::string("\"localNetworks\": [\"198.18.0.1/16\"], \"conflict\": ") +
                        (devices[i].conflict ? "true" : "false") +
                        ", \"reachable\": " + (devices[i].reachable ? "true" : "false")),
            std::string::npos)
            << device;
    }
    EXPECT_EQ(Count(json.out, "\"ipAddress\""), 6u) << json.out;

    const CliRun table = Cli(m_tmp, "search --window 1000");
    EXPECT_NE(table.out.find("\nTotal: 6, IP conflicts: 1\n"), std::string::npos) << table.out;
    EXPECT_EQ(Count(table.out, "  IP conflict\n"), 2u) << table.out;
    EXPECT_EQ(Count(table.out, "  not in local networks\n"), 1u) << table.out;

    // One of the twins by its address alone: both are named, nothing is sent.
    const std::string twin =
        "--serial " + Field(fleet, 1, "serial") + " --mac " + Field(fleet, 1, "mac");
    CliRun run = Cli(m_tmp, "restore-password --window 500 --device 198.18.0.50", "x\n", true);
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.out.find("several devices answered from 198.18.0.50; name one"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("  " + twin + "  (eth0 198.18.0.1)\n"), std::string::npos) << run.out;

    // Named: by broadcast through eth0 only, never by unicast to the shared address.
    const int captureA = m_lan.OpenCapture('a');
    const int captureB = m_lan.OpenCapture('b');
    run = Cli(m_tmp, "restore-password --window 500 --device 198.18.0.50 " + twin,
              Field(fleet, 1, "code") + "\n", true);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("IP conflict: 2 devices use 198.18.0.50; the request goes by broadcast "
                           "through eth0 198.18.0.1/16\nSucceed\n"),
              std::string::npos)
        << run.out;
    const std::vector<CapturedDatagram> sentA = Requests(captureA, "SetDefaultPasswdReq");
    ASSERT_EQ(sentA.size(), 1u);
    EXPECT_EQ(sentA[0].dst, Ip("255.255.255.255"));
    EXPECT_EQ(ElementText(sentA[0].payload, "DeviceSerialNo"), Field(fleet, 1, "serial"));
    EXPECT_TRUE(Requests(captureB, "SetDefaultPasswdReq").empty());
    close(captureA);
    close(captureB);

    // The device outside is given an address in eth0's network by broadcast, and is reached.
    run = Cli(m_tmp,
              "set-address --serial " + Field(fleet, 2, "serial") + " --mac " +
                  Field(fleet, 2, "mac") + " --ip 198.18.0.70 --mask 255.255.0.0",
              Field(fleet, 2, "password") + "\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "Succeed: the device answers at 198.18.0.70 (subnet mask 255.255.0.0, default "
              "gateway 0.0.0.0).\n");
    run = Cli(m_tmp, "search --window 1000 --csv");
    const std::string row = CsvRow(run.out, "198.18.0.70");
    EXPECT_NE(row.find(",eth0,198.18.0.1,"), std::string::npos) << run.out;
    EXPECT_NE(row.find(",false,true\r\n"), std::string::npos) << row;     // no conflict, reached
    EXPECT_EQ(run.out.find(",false\r\n"), std::string::npos) << run.out;  // all reached
}

// A laptop on two networks whose default route leaves by eth0: a strict reverse-path filter
// on eth1 drops the answers of a device outside eth1's network there. The search names the
// filter and its remedy, which lets the answer in.
TEST_F(CliLan, StrictReturnPathFilterIsNamedWithItsRemedy) {
    const std::string client = "ip netns exec " + m_lan.Namespace('c') + " ";
    ASSERT_EQ(std::system((client + "ip route add default via 198.18.0.2 dev eth0").c_str()), 0);
    ASSERT_EQ(std::system((client + "sysctl -qw net.ipv4.conf.eth1.rp_filter=1").c_str()), 0);
    const std::string file = m_tmp + "/fleet.txt";
    std::ofstream(file) << "ip=198.19.0.10\nip=10.9.0.5\n";
    ASSERT_TRUE(m_lan.StartCamsim('b', {"--file", file}));
    const std::string warning =
        "scoutcam-cli: Answers from devices outside the networks of eth1 are dropped (strict "
        "reverse-path filter). To receive them: sysctl net.ipv4.conf.eth1.rp_filter=2\n";

    CliRun run = Cli(m_tmp, "search --window 1000 --csv", "", true);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.find(warning), 0u) << run.out;
    EXPECT_EQ(Count(run.out, "rp_filter"), 1u) << run.out;  // eth0 has the default route
    EXPECT_NE(run.out.find("\r\n198.19.0.10,"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("10.9.0.5"), std::string::npos) << run.out;  // dropped

    ASSERT_EQ(std::system((client + "sysctl -qw net.ipv4.conf.eth1.rp_filter=2").c_str()), 0);
    run = Cli(m_tmp, "search --window 1000 --csv", "", true);
    EXPECT_EQ(run.out.find("rp_filter"), std::string::npos) << run.out;
    const std::string row = CsvRow(run.out, "10.9.0.5");
    EXPECT_NE(row.find(",eth1,198.19.0.1,"), std::string::npos) << run.out;
    EXPECT_NE(row.find(",false,false\r\n"), std::string::npos) << row;  // not reached
}

// Devices behind links that lose datagrams: without --repeat a search finds none of them, with
// --repeat 2 every one, each listed once although it answers every copy that reaches it.
TEST_F(CliLan, RepeatFindsDevicesBehindLossyLinks) {
    const struct {
        const char* name;
        const char* lossy;  // behaviour of every device: losing one round of this search
        bool segmentB;
        const char* args;
        std::vector<std::string> listed;
    } cases[] = {
        // An Auto Search reaches each device twice: the probe and the vendor probe.
        {"auto",
         "drop=2",
         true,
         "search --window 1000 --csv",
         {"198.18.0.10", "198.18.0.11", "198.18.0.12", "198.19.0.10", "198.19.0.11"}},
        {"range",
         "drop=1",
         false,
         "search --window 1000 --csv --range 198.18.0.10 198.18.0.12",
         {"198.18.0.10", "198.18.0.11", "198.18.0.12"}},
        {"address",
         "drop=1",
         false,
         "search --window 1000 --csv --address 198.18.0.11",
         {"198.18.0.11"}},
    };
    for (const auto& c : cases) {
        for (const bool repeat : {false, true}) {
            ASSERT_TRUE(m_lan.StartCamsim('a', {"--count", "3", "--behave", c.lossy}));
            if (c.segmentB) {
                ASSERT_TRUE(m_lan.StartCamsim('b', {"--count", "2", "--behave", c.lossy}));
            }
            const CliRun run = Cli(m_tmp, std::string(c.args) + (repeat ? " --repeat 2" : ""));
            EXPECT_EQ(run.status, 0) << c.name;
            const size_t rows = repeat ? c.listed.size() : 0;
            EXPECT_EQ(Count(run.out, "\r\n"), 1 + rows) << c.name << " repeat " << repeat << "\n"
                                                        << run.out;
            for (size_t i = 0; i < rows; ++i) {
                EXPECT_EQ(Count(run.out, "\r\n" + c.listed[i] + ","), 1u) << c.name << run.out;
            }
            m_lan.StopCamsim('a');
            if (c.segmentB) {
                m_lan.StopCamsim('b');
            }
        }
    }
}

// A site of factory-new devices that all share one address: plan gives each its own, apply
// sends the plan by broadcast through eth0 with one password, and a search then finds every
// device at its new address and none at the old one.
TEST_F(CliLan, APlanGivesDevicesSharingOneAddressTheirOwn) {
    const int count = 24;  // more than the 16 requests in flight at once
    ASSERT_TRUE(m_lan.StartCamsim('a', {"--count", std::to_string(count), "--shared", "--base",
                                        "198.18.0.64", "--password", "site-pw"}));
    ASSERT_TRUE(m_lan.StartCamsim('b', {"--count", "1"}));
    CliRun run = Cli(m_tmp, "plan --window 1000 --start 198.18.1.1 --only-conflicts");
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(Count(run.out, "\r\n"), 1u + count) << run.out;
    EXPECT_EQ(Count(run.out, ",198.18.0.64,"), static_cast<size_t>(count)) << run.out;
    const std::string planFile = m_tmp + "/plan.csv";
    std::ofstream(planFile, std::ios::binary) << run.out;

    // The wrong password: every device refuses, and nothing moves.
    run = Cli(m_tmp, "apply --window 1000 --csv " + planFile, "wrong\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Count(run.out, ",Device password error.\r\n"), static_cast<size_t>(count)) << run.out;

    run = Cli(m_tmp, "apply --window 1000 " + planFile, "site-pw\n");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("\n24 changed, 0 refused, 0 no answer\n"), std::string::npos) << run.out;

    run = Cli(m_tmp, "search --window 1000 --csv");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.find("\r\n198.18.0.64,"), std::string::npos) << run.out;
    for (int i = 1; i <= count; ++i) {
        EXPECT_EQ(Count(run.out, "\r\n198.18.1." + std::to_string(i) + ","), 1u) << i << run.out;
    }
    EXPECT_EQ(Count(run.out, ",true,true\r\n"), 0u) << "no IP conflict is left";
}

}  // namespace
