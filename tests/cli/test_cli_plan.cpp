// scoutcam-cli plan and apply on a client that sends nothing: the printed plan, a plan file
// applied with its results and exit status, and plans refused before anything is sent.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "common/common_error.h"
#include "common/common_util.h"
#include "fake_client.h"
#include "front/front_address.h"

namespace {

struct PlanRun {
    int status = -1;
    std::string out;
    std::string err;
    std::string unread;  // what the command left of standard input
};

// progress: standard error is a terminal.
PlanRun RunPlanCli(const std::vector<const char*>& args, const std::string& input,
                   IDiscoveryClient* pClient, bool progress = false) {
    std::vector<const char*> argv = {"scoutcam-cli"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    CliIo io{in, out, err, false, nullptr, progress};  // plan and apply wait for no interrupt
    CliOptions options;
    CSecretText secret;
    PlanRun run;
    run.status = PrepareCommand(static_cast<int>(argv.size()), argv.data(), io, &options, &secret);
    if (run.status == CLI_RUN) {
        run.status = RunCommand(options, secret, pClient, io);
    }
    run.out = out.str();
    run.err = err.str();
    std::getline(in, run.unread, '\0');
    return run;
}

// Three factory-new devices on one address, answered through eth0, and one that keeps its
// address on the site's network.
class CliPlan : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<CDiscoveryBean> fleet = {FakeDevice("192.168.0.64", "KV3", "00:1b:89:00:00:03"),
                                             FakeDevice("192.168.0.64", "KV1", "00:1b:89:00:00:01"),
                                             FakeDevice("192.168.0.64", "KV2", "00:1b:89:00:00:02"),
                                             FakeDevice("198.18.0.10", "OLD", "00:1b:89:00:00:10")};
        for (CDiscoveryBean& device : fleet) {
            device.m_interface = "eth0";
            device.m_localAddr = "198.18.0.1";
            device.m_localNets = {LocalNet{IpTextToHost("198.18.0.1"), 16}};
        }
        m_client.SetFleet(fleet);
        m_client.SetLocalNetworks({LocalNet{IpTextToHost("198.18.0.1"), 16}});
    }

    std::string PlanFile(const std::string& text) {
        // One file per test: ctest runs the tests in parallel processes.
        const std::string path = ::testing::TempDir() + "scoutcam_plan_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                 ".csv";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    CFakeClient m_client;
};

TEST_F(CliPlan, PlanPrintsNextFreeAddressesAndSendsNothing) {
    PlanRun run = RunPlanCli({"plan", "--window", "1", "--start", "198.18.0.9"}, "", &m_client);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "scoutcam-cli: subnet mask 255.255.0.0 (--mask sets another)\n");
    // In address order; OLD moves too, so its .10 is free.
    EXPECT_EQ(run.out,
              "serial,mac,current,ip,mask,gateway\r\n"
              "KV1,00:1b:89:00:00:01,192.168.0.64,198.18.0.9,255.255.0.0,0.0.0.0\r\n"
              "KV2,00:1b:89:00:00:02,192.168.0.64,198.18.0.10,255.255.0.0,0.0.0.0\r\n"
              "KV3,00:1b:89:00:00:03,192.168.0.64,198.18.0.11,255.255.0.0,0.0.0.0\r\n"
              "OLD,00:1b:89:00:00:10,198.18.0.10,198.18.0.12,255.255.0.0,0.0.0.0\r\n");
    run = RunPlanCli({"plan", "--window", "1", "--start", "10.1.0.1", "--mask", "255.255.255.0",
                      "--gateway", "10.1.0.254", "--only-conflicts"},
                     "", &m_client);
    EXPECT_EQ(run.status, 0) << run.err;
    // Only the three in conflict, and OLD keeps .10: 198.18.0.9, .11, .12.
    EXPECT_EQ(run.out.substr(run.out.rfind("KV3")),
              "KV3,00:1b:89:00:00:03,192.168.0.64,10.1.0.3,255.255.255.0,10.1.0.254\r\n");
    EXPECT_EQ(run.out.find("OLD"), std::string::npos);
    run = RunPlanCli({"plan", "--window", "1", "--start", "198.18.0.9", "--only-conflicts"}, "",
                     &m_client);
    EXPECT_NE(run.out.find("KV3,00:1b:89:00:00:03,192.168.0.64,198.18.0.12,"), std::string::npos);
    run = RunPlanCli({"plan", "--window", "1", "--start", "198.18.0.9", "--only-unreachable"}, "",
                     &m_client);
    EXPECT_EQ(run.out.find("OLD"), std::string::npos);
    EXPECT_NE(run.out.find("KV3"), std::string::npos);
    EXPECT_TRUE(m_client.Requests().empty());

    CFakeClient empty;
    run = RunPlanCli({"plan", "--window", "1", "--start", "198.18.0.9"}, "", &empty);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "scoutcam-cli: no device answered the search\n");
}

TEST_F(CliPlan, ApplySendsEachRowThroughItsInterfaceAndPrintsOneResultPerRow) {
    m_client.SetResultFor("KV2", ERR_DEVICE_BASE + 3);
    const std::string path = PlanFile(
        "mac,ip,mask,gateway\n"
        "00-1B-89-00-00-01,198.18.0.20,255.255.0.0,198.18.0.254\n"
        "001B89000002,198.18.0.21,255.255.0.0,198.18.0.254\n"
        "00:1b:89:00:00:03,198.18.0.22,255.255.0.0,\n"
        "00:1b:89:00:00:99,198.18.0.23,255.255.0.0,\n");
    const PlanRun run = RunPlanCli({"apply", path.c_str(), "--window", "1"}, "pw\nrest", &m_client);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.unread, "rest");  // the password is read once
    EXPECT_EQ(run.out,
              "Serial Number  MAC                Current Address  New Address  Mask         "
              "Gateway       State\n"
              "               00-1B-89-00-00-01  192.168.0.64     198.18.0.20  255.255.0.0  "
              "198.18.0.254  Succeed\n"
              "               00-1B-89-00-00-02  192.168.0.64     198.18.0.21  255.255.0.0  "
              "198.18.0.254  Device password error.\n"
              "               00-1B-89-00-00-03  192.168.0.64     198.18.0.22  255.255.0.0  "
              "0.0.0.0       Succeed\n"
              "               00-1B-89-00-00-99                   198.18.0.23  255.255.0.0  "
              "0.0.0.0       not sent: matches no listed device\n"
              "2 changed, 1 refused, 0 no answer, 1 not sent\n");
    const std::vector<CFakeClient::Request> requests = m_client.Requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const CFakeClient::Request& request : requests) {
        EXPECT_EQ(request.target, RequestTarget::Through(IpTextToHost("198.18.0.1")));
        EXPECT_EQ(request.device.m_deviceId.substr(0, 15), "00:1b:89:00:00:");  // as sent
    }
}

TEST_F(CliPlan, ApplyOfAGoodPlanEndsWithZeroAndCanPrintCsvOrJson) {
    const std::string path = PlanFile(
        "serial,ip,mask,gateway\n"
        "KV1,198.18.0.20,255.255.0.0,\n"
        "OLD,198.18.0.21,255.255.0.0,\n");
    PlanRun run =
        RunPlanCli({"apply", path.c_str(), "--window", "1", "--csv"}, "pw\n", &m_client, true);
    EXPECT_EQ(run.status, 0) << run.err;
    // On a terminal: the count of ended requests, rewritten in place.
    EXPECT_NE(run.err.find("\r2/2 ended\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.out,
              "serial,mac,current,ip,mask,gateway,state\r\n"
              "KV1,,192.168.0.64,198.18.0.20,255.255.0.0,0.0.0.0,Succeed\r\n"
              "OLD,,198.18.0.10,198.18.0.21,255.255.0.0,0.0.0.0,Succeed\r\n");
    const std::string back = PlanFile(
        "serial,ip,mask,gateway\n"
        "KV1,198.18.0.30,255.255.0.0,\n");
    run = RunPlanCli({"apply", back.c_str(), "--window", "1", "--json"}, "pw\n", &m_client);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "[\n  {\"line\": 2, \"serialNumber\": \"KV1\", \"macAddr\": \"\", \"current\": "
              "\"198.18.0.20\", \"ip\": \"198.18.0.30\", \"mask\": \"255.255.0.0\", \"gateway\": "
              "\"0.0.0.0\", \"sent\": true, \"succeeded\": true, \"state\": \"Succeed\"}\n]\n");
}

TEST_F(CliPlan, RefusedPlansSendNothing) {
    const struct {
        std::string file;
        const char* pErr;
        const char* pUnread;  // a malformed file is refused before the password is read
    } cases[] = {
        {"mac,ip,mask\n001b89000001,198.18.0.20,255.255.0.0\n",
         ": line 1: the header has no gateway column\n"
         "scoutcam-cli: the plan is refused; nothing was sent\n",
         "pw\n"},
        {"serial,ip,mask,gateway\nKV1,198.18.0.20,255.255.0.0,\nKV2,198.18.0.20,255.255.0.0,\n",
         "scoutcam-cli: 198.18.0.20 is given to 2 devices: line 2: KV1, line 3: KV2\n"
         "scoutcam-cli: the plan is refused; nothing was sent\n",
         ""},
        {"serial,ip,mask,gateway\nKV1,198.18.0.10,255.255.0.0,\n",
         "scoutcam-cli: line 2: KV1: 198.18.0.10 is kept by OLD (00-1B-89-00-00-10), which is "
         "not in the plan\n"
         "scoutcam-cli: the plan is refused; nothing was sent\n",
         ""},
        {"serial,ip,mask,gateway\nKV1,198.18.0.20,255.255.0.0,10.0.0.1\n",
         "scoutcam-cli: line 2: KV1: The gateway is not in the subnet of the IP address and "
         "mask. (198.18.0.20 mask 255.255.0.0 gateway 10.0.0.1)\n"
         "scoutcam-cli: the plan is refused; nothing was sent\n",
         ""},
    };
    for (const auto& c : cases) {
        const std::string path = PlanFile(c.file);
        const PlanRun run = RunPlanCli({"apply", path.c_str(), "--window", "1"}, "pw\n", &m_client);
        EXPECT_EQ(run.status, 2) << c.file;
        EXPECT_NE(run.err.find(c.pErr), std::string::npos) << run.err;
        EXPECT_EQ(run.unread, c.pUnread) << c.file;
        EXPECT_TRUE(run.out.empty());
    }
    EXPECT_TRUE(m_client.Requests().empty());

    const struct {
        std::vector<const char*> args;
        const char* pErr;
    } usage[] = {
        {{"plan"}, "plan needs --start"},
        {{"plan", "--start", "198.18.0.9", "--json"}, "plan takes only --start"},
        {{"plan", "--start", "198.18.0.9", "--only-conflicts", "--only-unreachable"},
         "give either --only-conflicts or --only-unreachable"},
        {{"plan", "--start", "198.18.0.255"}, "--start: It is not a valid host IP."},
        {{"apply"}, "apply needs the plan file"},
        {{"apply", "x.csv", "--start", "198.18.0.9"}, "apply takes only the plan file"},
        {{"search", "--only-conflicts"}, "belong to plan"},
        {{"apply", "/nonexistent/plan.csv"}, "cannot read the plan file /nonexistent/plan.csv"},
    };
    for (const auto& u : usage) {
        const PlanRun run = RunPlanCli(u.args, "pw\n", &m_client);
        EXPECT_EQ(run.status, 2) << u.pErr;
        EXPECT_NE(run.err.find(u.pErr), std::string::npos) << run.err;
    }
}

}  // namespace
