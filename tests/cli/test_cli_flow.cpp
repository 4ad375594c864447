// scoutcam-cli's whole command flow on a client that sends nothing: arguments, the secret on
// standard input, the request the client gets, the printed result and the exit status.

#include <gtest/gtest.h>
#include <algorithm>

#include <chrono>
#include <sstream>
#include <functional>
#include <string>
#include <vector>

#include "cli_run.h"
#include "common/common_util.h"
#include "common/common_version.h"
#include "fake_client.h"
#include "freed_memory.h"
#include "front/front_address.h"

namespace {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the command line with in as standard input; pClient is what the program would get from
// GetDiscoveryClient.
// waitInterrupt: what ends watch (unset: an interrupt at once).
CliRun RunCliOn(const std::vector<const char*>& args, std::istream& in, IDiscoveryClient* pClient,
                std::function<bool(int)> waitInterrupt = nullptr) {
    std::vector<const char*> argv = {"scoutcam-cli"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::ostringstream out;
    std::ostringstream err;
    if (!waitInterrupt) {
        waitInterrupt = [](int) {
            return true;
        };
    }
    CliIo io{in, out, err, false, waitInterrupt};
    CliOptions options;
    CSecretText secret;
    CliRun run;
    run.status = PrepareCommand(static_cast<int>(argv.size()), argv.data(), io, &options, &secret);
    if (run.status == CLI_RUN) {
        run.status = RunCommand(options, secret, pClient, io);
    }
    run.out = out.str();
    run.err = err.str();
    return run;
}

CliRun RunCli(const std::vector<const char*>& args, const std::string& input,
              IDiscoveryClient* pClient) {
    std::istringstream in(input);
    return RunCliOn(args, in, pClient);
}

// The maker's device sends bare digits, the other maker's the colon form; each answers twice.
class CliFlow : public ::testing::Test {
protected:
    void SetUp() override {
        const CDiscoveryBean a = FakeDevice("198.18.0.10", "KV-1", "001b89010001");
        const CDiscoveryBean b = FakeDevice("198.18.0.11", "OT-2", "00:1b:d3:01:00:01");
        m_client.SetFleet({a, b, a, b});
    }

    CFakeClient m_client;
};

// watch: an Auto Search, then a line per event until the interrupt; status 0. The answers of
// the search, a device that joins, one that moves and one that leaves.
TEST_F(CliFlow, WatchPrintsEachEventUntilInterrupted) {
    CFakeClient client;
    CDiscoveryBean a = FakeDevice("198.18.0.10", "KV-1", "001b89010001");
    a.m_endpoint = "urn:uuid:a";
    CDiscoveryBean b = FakeDevice("198.18.0.11", "KV-2", "001b89010002");
    b.m_endpoint = "urn:uuid:b";
    client.SetFleet({a, b, a});
    client.SetLive(LIVE_UNAVAILABLE);
    CDiscoveryBean c = FakeDevice("198.18.0.12", "KV-3", "001b89010003");
    c.m_endpoint = "urn:uuid:c";
    c.m_kind = RECORD_HELLO;
    CDiscoveryBean moved = a;
    moved.m_kind = RECORD_HELLO;
    moved.m_ipAddr = "198.18.0.20";
    CDiscoveryBean bye;
    bye.m_kind = RECORD_BYE;
    bye.m_endpoint = "urn:uuid:b";
    int waits = 0;
    const auto events = [&](int) {
        if (++waits == 1) {
            client.Deliver({c, moved, bye, bye});
        }
        return waits == 2;
    };
    std::istringstream in;
    const CliRun run = RunCliOn({"watch"}, in, &client, events);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Live updates unavailable"), std::string::npos) << run.err;
    const char* const expected[] = {
        "  answer  198.18.0.10  IPC-1  KV-1  ", "  answer  198.18.0.11  IPC-1  KV-2  ",
        "  hello  198.18.0.12  IPC-1  KV-3  ",  "  moved  198.18.0.20  IPC-1  KV-1  ",
        "  bye  198.18.0.11  IPC-1  KV-2  ",
    };
    size_t at = 0;
    for (const char* pLine : expected) {
        const size_t found = run.out.find(pLine, at);
        ASSERT_NE(found, std::string::npos) << pLine << "\n" << run.out;
        at = found;
    }
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 5) << run.out;
    EXPECT_NE(run.out.find("from 198.18.0.10"), std::string::npos);
    EXPECT_NE(run.out.find("Left at "), std::string::npos);
    ASSERT_EQ(client.Searches().size(), 1u);
    EXPECT_EQ(client.Searches()[0].first, 0u);
    EXPECT_FALSE(client.Attached());
    EXPECT_TRUE(client.Stopped());

    waits = 0;
    const CliRun json = RunCliOn({"watch", "--json"}, in, &client, events);
    EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 5) << json.out;
    EXPECT_EQ(json.out.find("{\"time\": "), 0u) << json.out;
    EXPECT_NE(json.out.find("\"event\": \"bye\""), std::string::npos) << json.out;
}

TEST_F(CliFlow, SearchShowsEachDeviceOnceWithOneMacTextInEveryFormat) {
    CliRun run = RunCli({"search", "--window", "1"}, "", &m_client);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "IP Address   Type   Serial Number  Physical Address   Version  Interface  Notes\n"
              "198.18.0.10  IPC-1  KV-1           00-1B-89-01-00-01  V1\n"
              "198.18.0.11  IPC-1  OT-2           00-1B-D3-01-00-01  V1\n"
              "Total: 2\n");
    ASSERT_EQ(m_client.Searches().size(), 1u);
    EXPECT_EQ(m_client.Searches()[0].first, 0u);  // Auto Search
    EXPECT_TRUE(m_client.Stopped());
    EXPECT_FALSE(m_client.Attached());

    run = RunCli({"search", "--window", "1", "--json"}, "", &m_client);
    EXPECT_NE(run.out.find("\"physicalAddress\": \"00-1B-D3-01-00-01\", \"version\": \"V1\", "
                           "\"macAddr\": \"00:1b:d3:01:00:01\""),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"physicalAddress\": \"00-1B-89-01-00-01\""), std::string::npos);

    run = RunCli({"search", "--window", "1", "--csv"}, "", &m_client);
    EXPECT_EQ(run.out,
              "IP Address,Type,Serial Number,Physical Address,Version,Interface,Local address,"
              "MAC as sent,Other maker,IP conflict,Reachable\r\n"
              "198.18.0.10,IPC-1,KV-1,00-1B-89-01-00-01,V1,,,001b89010001,false,false,true\r\n"
              "198.18.0.11,IPC-1,OT-2,00-1B-D3-01-00-01,V1,,,00:1b:d3:01:00:01,false,false,"
              "true\r\n");
}

// Whatever order the answers come in, the rows are in the order of their addresses (.9 before
// .11 before .112); devices at one address by their other columns.
TEST_F(CliFlow, SearchPrintsRowsInAddressOrder) {
    CFakeClient client;
    client.SetFleet({FakeDevice("198.19.0.112", "D", "04"), FakeDevice("198.19.0.13", "C", "03"),
                     FakeDevice("camera", "F", "06"), FakeDevice("198.19.0.9", "A", "01"),
                     FakeDevice("198.19.0.11", "b2", "02"), FakeDevice("198.19.0.11", "B1", "02")});
    const std::string rows[] = {"198.19.0.9,IPC-1,A,",   "198.19.0.11,IPC-1,B1,",
                                "198.19.0.11,IPC-1,b2,", "198.19.0.13,IPC-1,C,",
                                "198.19.0.112,IPC-1,D,", "camera,IPC-1,F,"};
    for (int round = 0; round < 2; ++round) {
        const CliRun run = RunCli({"search", "--window", "1", "--csv"}, "", &client);
        size_t at = 0;
        for (const std::string& row : rows) {
            const size_t found = run.out.find("\r\n" + row, at);
            ASSERT_NE(found, std::string::npos) << row << "\n" << run.out;
            at = found + 1;
        }
        client.SetFleet({FakeDevice("198.19.0.11", "B1", "02"), FakeDevice("camera", "F", "06"),
                         FakeDevice("198.19.0.112", "D", "04"), FakeDevice("198.19.0.9", "A", "01"),
                         FakeDevice("198.19.0.13", "C", "03"),
                         FakeDevice("198.19.0.11", "b2", "02")});
    }
    const CliRun json = RunCli({"search", "--window", "1", "--json"}, "", &client);
    EXPECT_LT(json.out.find("\"198.19.0.9\""), json.out.find("\"198.19.0.112\""));
}

// A search of one address, and the search for a named device, end when the device answers;
// a search of every interface takes its window.
TEST_F(CliFlow, SearchForOneDeviceEndsWhenItAnswers) {
    const auto started = std::chrono::steady_clock::now();
    CliRun run =
        RunCli({"search", "--window", "600000", "--address", "198.18.0.11"}, "", &m_client);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Total: 1\n"), std::string::npos) << run.out;
    run = RunCli({"restore-password", "--window", "600000", "--serial", "OT-2", "--mac",
                  "00-1B-D3-01-00-01"},
                 "CODE\n", &m_client);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
}

TEST_F(CliFlow, RangeAndAddressSearchesListOnlyWhatTheyAsked) {
    CliRun run =
        RunCli({"search", "--window", "1", "--csv", "--range", "198.18.0.11", "198.18.0.20"}, "",
               &m_client);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.find("198.18.0.10"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\r\n198.18.0.11,"), std::string::npos) << run.out;
    EXPECT_EQ(m_client.ExactCalls(), 1);
    EXPECT_EQ(m_client.Searches().back(),
              std::make_pair(IpTextToHost("198.18.0.11"), IpTextToHost("198.18.0.20")));

    run = RunCli({"search", "--window", "1", "--address", "198.18.0.10"}, "", &m_client);
    EXPECT_NE(run.out.find("Total: 1\n"), std::string::npos) << run.out;
    EXPECT_EQ(m_client.ExactCalls(), 1);
    EXPECT_EQ(m_client.Searches().back().first, IpTextToHost("198.18.0.10"));
}

// The repeat count reaches the client before the search; each search of the command line
// says how often it repeats.
TEST_F(CliFlow, SearchRepeatGoesToTheClient) {
    CliRun run = RunCli({"search", "--window", "1", "--repeat", "3"}, "", &m_client);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(m_client.SearchCopies(), 3);
    EXPECT_NE(run.out.find("Total: 2\n"), std::string::npos) << run.out;

    run = RunCli({"search", "--window", "1", "--address", "198.18.0.10"}, "", &m_client);
    EXPECT_EQ(m_client.SearchCopies(), 1);

    run = RunCli({"search", "--repeat", "9"}, "", &m_client);
    EXPECT_EQ(run.status, EXIT_USAGE);
    EXPECT_EQ(m_client.Searches().size(), 2u);  // nothing probed
}

TEST_F(CliFlow, SetAddressOfTheDeviceAtAnAddress) {
    CliRun run = RunCli({"set-address", "--window", "1", "--device", "198.18.0.11", "--ip",
                         "198.18.0.60", "--gateway", "198.18.0.1"},
                        "secret\r\n", &m_client);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "Succeed: the device answers at 198.18.0.60 (subnet mask 255.255.255.0, default "
              "gateway 198.18.0.1).\n");
    // The device's answer names no interface of ours: the mask of the address class.
    EXPECT_NE(run.err.find("subnet mask 255.255.255.0: the class mask of 198.18.0.60"),
              std::string::npos)
        << run.err;
    const std::vector<CFakeClient::Request> requests = m_client.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const CFakeClient::Request& r = requests[0];
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(r.target, IpTextToHost("198.18.0.11"));  // unicast to the device
    // Probed at the address and through every interface, where each device that uses the
    // address answers; after the change, at its new address.
    const std::vector<std::pair<uint32_t, uint32_t>> searches = {
        {IpTextToHost("198.18.0.11"), IpTextToHost("198.18.0.11")},
        {0, 0},
        {IpTextToHost("198.18.0.60"), IpTextToHost("198.18.0.60")}};
    EXPECT_EQ(m_client.Searches(), searches);
    CSecretText cipher;
    ASSERT_EQ(Text2CipherString(CSecretText("secret"), cipher), 0);
    EXPECT_EQ(r.userName, "admin");
    EXPECT_EQ(r.authCode, cipher.View());
    EXPECT_EQ(r.device.m_serialNo, "OT-2");
    EXPECT_EQ(r.device.m_deviceId, "00:1b:d3:01:00:01");  // as the device sent it
    EXPECT_EQ(r.newAddr.m_ipAddr, "198.18.0.60");
    EXPECT_EQ(r.newAddr.m_mask, "255.255.255.0");
    EXPECT_EQ(r.newAddr.m_gateway, "198.18.0.1");
    EXPECT_TRUE(m_client.Stopped());
}

// Without --mask: the mask of the network of the answer's interface that holds the new
// address, whichever of the interface's networks that is; outside them the class mask.
TEST_F(CliFlow, SetAddressTakesTheMaskOfTheNetworkThatHoldsTheNewAddress) {
    CDiscoveryBean device = FakeDevice("198.18.0.11", "OT-2", "00:1b:d3:01:00:01");
    device.m_interface = "eth0";
    device.m_localAddr = "198.18.0.1";
    device.m_localNets = {LocalNet{IpTextToHost("198.18.0.1"), 16},
                          LocalNet{IpTextToHost("10.5.0.1"), 25}};
    const struct {
        const char* ip;
        const char* mask;
        const char* said;
    } cases[] = {
        {"198.18.7.60", "255.255.0.0", "that of eth0 198.18.0.1/16, where the device answered"},
        {"10.5.0.100", "255.255.255.128", "that of eth0 10.5.0.1/25, where the device answered"},
        {"10.5.0.200", "255.0.0.0", "the class mask of 10.5.0.200"},
        {"198.19.0.60", "255.255.255.0", "the class mask of 198.19.0.60"},
    };
    for (const auto& c : cases) {
        CFakeClient client;  // the device moves with each change
        client.SetFleet({device});
        const CliRun run =
            RunCli({"set-address", "--window", "1", "--device", "198.18.0.11", "--ip", c.ip},
                   "secret\n", &client);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, std::string("scoutcam-cli: subnet mask ") + c.mask + ": " + c.said +
                               " (--mask sets another)\n");
        ASSERT_FALSE(client.Requests().empty());
        EXPECT_EQ(client.Requests().back().newAddr.m_mask, c.mask) << c.ip;
    }
}

// What a command gives back to the heap holds nothing of the password, its scrambled form or
// the serial code: from standard input to the request, every copy is wiped first. (The fake
// client's records of them belong to the test and go after the watch.)
TEST_F(CliFlow, SecretsLeaveNoCopyInReleasedMemory) {
    const std::string password = "a password long enough for the heap, 49 bytes";
    const std::string serialCode = "SERIAL-CODE-0123456789-ABCDEFGHIJ";
    CSecretText cipher;
    ASSERT_EQ(Text2CipherString(CSecretText(password), cipher), 0);
    const struct {
        std::vector<const char*> args;
        std::string input;
    } cases[] = {
        {{"set-address", "--window", "1", "--device", "198.18.0.11", "--ip", "198.18.0.60"},
         password + "\r\n"},
        {{"restore-password", "--serial", "KV-1", "--mac", "001b89010001"}, serialCode + "\n"},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.input);
        int hits = 0;
        {
            CFreedMemoryWatch watch({password.substr(0, 8), password.substr(password.size() - 8),
                                     std::string(cipher.View().substr(0, 8)),
                                     std::string(cipher.View().substr(cipher.Size() - 8)),
                                     serialCode.substr(0, 8)});
            EXPECT_EQ(RunCliOn(c.args, in, &m_client).status, 0) << c.args[0];
            hits = watch.Hits();
        }
        EXPECT_EQ(hits, 0) << c.args[0];
    }
    const std::vector<CFakeClient::Request> requests = m_client.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].authCode, cipher.View());
    EXPECT_EQ(requests[1].serialCode, serialCode);
}

TEST_F(CliFlow, DeviceResultsAndTheirExitStatus) {
    const struct {
        int result;
        const char* text;
        int status;
    } cases[] = {
        {0, "Succeed\n", 0},
        {11004, "Device password error.\n", 1},
        {11005, "Device IP conflict.\n", 1},
        {10009, "Timeout\n", 1},
        {10010, "Failed\n", 1},
    };
    for (const auto& c : cases) {
        m_client.SetResult(c.result);
        const CliRun run = RunCli({"restore-password", "--serial", "KV-1", "--mac", "001b89010001"},
                                  "CODE-1\n", &m_client);
        EXPECT_EQ(run.status, c.status) << c.result;
        EXPECT_EQ(run.out, c.text) << c.result;
    }
    const std::vector<CFakeClient::Request> requests = m_client.Requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].kind, 2);
    EXPECT_EQ(requests[0].target, 0u);  // by broadcast through every interface
    EXPECT_EQ(requests[0].serialCode, "CODE-1");
    EXPECT_EQ(requests[0].device.m_serialNo, "KV-1");
    EXPECT_EQ(requests[0].device.m_deviceId, "001b89010001");
    // Each named device was looked for through every interface.
    const std::vector<std::pair<uint32_t, uint32_t>> autoSearches(5, {0u, 0u});
    EXPECT_EQ(m_client.Searches(), autoSearches);
}

// The MAC as any output shows it names the device; the request carries the device's own text,
// which the device compares byte for byte.
TEST_F(CliFlow, NamedDeviceByTheMacInAnyForm) {
    const struct {
        const char* serial;
        const char* mac;
        const char* to;
        const char* sent;
        uint32_t target;
    } cases[] = {
        {"OT-2", "00-1B-D3-01-00-01", nullptr, "00:1b:d3:01:00:01", 0},
        {"OT-2", "001BD3010001", nullptr, "00:1b:d3:01:00:01", 0},
        {"OT-2", "00:1b:d3:01:00:01", "198.18.0.11", "00:1b:d3:01:00:01", 0xC612000Bu},
        {"KV-1", "00-1b-89-01-00-01", nullptr, "001b89010001", 0},
        {"KV-1", "00:1B:89:01:00:01", "198.18.0.10", "001b89010001", 0xC612000Au},
    };
    for (const auto& c : cases) {
        std::vector<const char*> args = {"restore-password", "--serial", c.serial, "--mac", c.mac};
        if (c.to != nullptr) {
            args.insert(args.end(), {"--to", c.to});
        }
        const CliRun run = RunCli(args, "CODE\n", &m_client);
        EXPECT_EQ(run.status, 0) << c.mac << run.err;
        const std::vector<CFakeClient::Request> requests = m_client.Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().device.m_deviceId, c.sent) << c.mac;
        EXPECT_EQ(requests.back().target, c.target) << c.mac;
        const uint32_t probed = c.to != nullptr ? c.target : 0;
        EXPECT_EQ(m_client.Searches().back(), std::make_pair(probed, probed)) << c.mac;
    }
}

// Two devices on one address: named by serial number and MAC, the one goes by broadcast
// through the interface of its answer, never by unicast to the address.
TEST_F(CliFlow, ADeviceInConflictIsReachedThroughTheInterfaceOfItsAnswer) {
    CFakeClient twins;
    CDiscoveryBean a = FakeDevice("198.18.0.10", "A", "01");
    CDiscoveryBean b = FakeDevice("198.18.0.10", "B", "02");
    for (CDiscoveryBean* pDevice : {&a, &b}) {
        pDevice->m_interface = "eth0";
        pDevice->m_localAddr = "198.18.0.1";
        pDevice->m_localNets = {LocalNet{IpTextToHost("198.18.0.1"), 16}};
    }
    twins.SetFleet({a, b, FakeDevice("198.18.0.11", "C", "03")});

    CliRun run =
        RunCli({"restore-password", "--window", "1", "--device", "198.18.0.10"}, "x\n", &twins);
    EXPECT_EQ(run.status, EXIT_NO_DEVICE);
    EXPECT_EQ(run.err,
              "scoutcam-cli: several devices answered from 198.18.0.10; name one with --serial "
              "and --mac:\n"
              "  --serial A --mac 01  (eth0 198.18.0.1)\n"
              "  --serial B --mac 02  (eth0 198.18.0.1)\n");
    EXPECT_TRUE(twins.Requests().empty());

    run = RunCli({"restore-password", "--window", "1", "--device", "198.18.0.10", "--serial", "B",
                  "--mac", "02"},
                 "CODE\n", &twins);
    EXPECT_EQ(run.status, EXIT_OK) << run.err;
    EXPECT_EQ(run.err,
              "scoutcam-cli: IP conflict: 2 devices use 198.18.0.10; the request goes by "
              "broadcast through eth0 198.18.0.1/16\n");
    ASSERT_EQ(twins.Requests().size(), 1u);
    EXPECT_EQ(twins.Requests()[0].target, RequestTarget::Through(IpTextToHost("198.18.0.1")));
    EXPECT_EQ(twins.Requests()[0].device.m_serialNo, "B");
    EXPECT_EQ(twins.Requests()[0].device.m_deviceId, "02");

    // The one device at an address, named: by unicast as ever.
    run = RunCli({"restore-password", "--window", "1", "--device", "198.18.0.11", "--serial", "C",
                  "--mac", "03"},
                 "CODE\n", &twins);
    EXPECT_EQ(run.status, EXIT_OK) << run.err;
    EXPECT_EQ(twins.Requests().back().target, IpTextToHost("198.18.0.11"));

    // No interface known: nothing can reach the one device alone.
    CFakeClient unknown;
    unknown.SetFleet({FakeDevice("198.18.0.10", "A", "01"), FakeDevice("198.18.0.10", "B", "02")});
    run = RunCli({"restore-password", "--window", "1", "--device", "198.18.0.10", "--serial", "A",
                  "--mac", "01"},
                 "CODE\n", &unknown);
    EXPECT_EQ(run.status, EXIT_NO_DEVICE);
    EXPECT_EQ(run.err,
              "scoutcam-cli: Several devices use 198.18.0.10, and the network interface of this "
              "device's answer is unknown: the command cannot reach this device alone.\n");
    run = RunCli({"restore-password", "--window", "1", "--device", "198.18.0.10", "--serial", "A",
                  "--mac", "02"},
                 "CODE\n", &unknown);
    EXPECT_EQ(run.status, EXIT_NO_DEVICE);
    EXPECT_EQ(
        run.err,
        "scoutcam-cli: no device answered from 198.18.0.10 with that serial number and MAC\n");
    EXPECT_TRUE(unknown.Requests().empty());
}

// An interface whose reverse-path filter drops answers from other networks: said once, on
// standard error, as the search starts.
TEST_F(CliFlow, StrictReturnPathIsSaidOnceAsASearchStarts) {
    m_client.SetStrictReturnPath({"eth1"});
    const CliRun run = RunCli({"search", "--window", "1", "--csv"}, "", &m_client);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err,
              "scoutcam-cli: Answers from devices outside the networks of eth1 are dropped "
              "(strict reverse-path filter). To receive them: sysctl "
              "net.ipv4.conf.eth1.rp_filter=2\n");
    EXPECT_EQ(m_client.ReturnPathChecks(), 1);
    EXPECT_EQ(run.out.find("rp_filter"), std::string::npos);
}

TEST_F(CliFlow, RefusedBeforeAnyRequest) {
    // Two devices at one address: which one is meant is not guessed.
    CFakeClient twins;
    twins.SetFleet({FakeDevice("198.18.0.10", "A", "01"), FakeDevice("198.18.0.10", "B", "02")});
    const struct {
        std::vector<const char*> args;
        std::string input;
        IDiscoveryClient* pClient;
        int status;
        const char* err;
    } cases[] = {
        {{"restore-password", "--window", "1", "--device", "198.18.0.99"},
         "x\n",
         &m_client,
         3,
         "no device answered from 198.18.0.99"},
        {{"restore-password", "--window", "1", "--device", "198.18.0.10"},
         "x\n",
         &twins,
         3,
         "several devices answered from 198.18.0.10"},
        {{"set-address", "--device", "198.18.0.10", "--ip", "198.18.0.60"},
         std::string(128, 'p'),
         &m_client,
         2,
         "the password cannot be longer than 127 bytes"},
        {{"set-address", "--device", "198.18.0.10", "--ip", "198.18.0.60"},
         "",
         &m_client,
         2,
         "no password on standard input"},
        {{"restore-password", "--device", "198.18.0.10"},
         "",
         &m_client,
         2,
         "no serial code on standard input"},
        {{"set-address", "--device", "198.18.0.10", "--ip", "198.18.0.255"},
         "pw\n",
         &m_client,
         2,
         "It is not a valid host IP."},
        {{"search", "--range", "10.0.0.9", "10.0.0.8"},
         "",
         &m_client,
         2,
         "Start address cannot be larger than end address."},
        // No such device: a serial number that does not go with the MAC.
        {{"restore-password", "--window", "1", "--serial", "KV-1", "--mac", "00:1b:d3:01:00:01"},
         "x\n",
         &m_client,
         3,
         "no device with serial number KV-1 and MAC 00:1b:d3:01:00:01 answered"},
        {{"set-address", "--window", "1", "--serial", "KV-1", "--mac", "001b89010001", "--to",
          "198.18.0.11", "--ip", "198.18.0.60"},
         "x\n",
         &m_client,
         3,
         "answered from 198.18.0.11"},
        // Without --mask the gateway is checked against the mask chosen for the device.
        {{"set-address", "--window", "1", "--device", "198.18.0.10", "--ip", "198.18.0.60",
          "--gateway", "198.18.5.1"},
         "pw\n",
         &m_client,
         2,
         "The gateway is not in the subnet of the IP address and mask."},
        {{"search"}, "", nullptr, 4, "could not bind"},
    };
    for (const auto& c : cases) {
        const CliRun run = RunCli(c.args, c.input, c.pClient);
        EXPECT_EQ(run.status, c.status) << c.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << c.err;
    }
    EXPECT_TRUE(m_client.Requests().empty());
    EXPECT_TRUE(twins.Requests().empty());

    CFakeClient unbound;
    unbound.SetReadyResult(11000);
    const CliRun run = RunCli({"search"}, "", &unbound);
    EXPECT_EQ(run.status, 4);
    EXPECT_TRUE(unbound.Searches().empty());
}

TEST_F(CliFlow, HelpAndUsageErrorsNeedNoClient) {
    CliRun run = RunCli({"--help"}, "", nullptr);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("Usage: scoutcam-cli COMMAND", 0), 0u);
    run = RunCli({"search", "--version"}, "", nullptr);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "scoutcam-cli " SCOUTCAM_VERSION "\n");
    run = RunCli({"find"}, "", nullptr);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "scoutcam-cli: unknown command: find\nTry 'scoutcam-cli --help'.\n");
}

}  // namespace
