// Plans of address changes: the next free address of Assign Addresses, the matching of a
// plan's rows to listed devices, the checks before anything is sent, each row's state and the
// summary line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/common_error.h"
#include "common/common_util.h"
#include "fake_client.h"
#include "front/front_plan.h"

namespace {

uint32_t Ip(const char* pText) {
    uint32_t address = 0;
    EXPECT_TRUE(ParseIpv4(pText, &address)) << pText;
    return address;
}

std::vector<std::string> Addresses(const std::vector<PlanRow>& rows) {
    std::vector<std::string> texts;
    for (const PlanRow& row : rows) {
        texts.push_back(HostToIpText(row.ip));
    }
    return texts;
}

// Three factory-new devices on one address, and two that keep theirs.
struct Site {
    std::vector<CDiscoveryBean> fresh = {FakeDevice("192.168.0.64", "KV1", "00:1b:89:00:00:01"),
                                         FakeDevice("192.168.0.64", "KV2", "00:1b:89:00:00:02"),
                                         FakeDevice("192.168.0.64", "KV3", "00:1b:89:00:00:03")};
    std::vector<CDiscoveryBean> listed;
    Site() {
        listed = fresh;
        listed.push_back(FakeDevice("10.1.0.11", "OLD1", "00:1b:89:00:00:10"));
        listed.push_back(FakeDevice("10.1.0.13", "OLD2", "00:1b:89:00:00:11"));
    }
};

TEST(FrontPlan, AssignGivesEachSelectedDeviceTheNextFreeAddress) {
    const Site site;
    const std::vector<LocalNet> local = {{Ip("10.1.0.14"), 24}};
    struct Case {
        const char* pFirst;
        const char* pMask;
        const char* pGateway;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // kept by listed devices (.11, .13), this computer (.14), the gateway (.15)
        {"10.1.0.10", "255.255.255.0", "10.1.0.15", {"10.1.0.10", "10.1.0.12", "10.1.0.16"}},
        // the network address of a /25 is no host
        {"10.1.0.128", "255.255.255.128", "0.0.0.0", {"10.1.0.129", "10.1.0.130", "10.1.0.131"}},
        // the devices' own shared address is free again as they all move
        {"192.168.0.64",
         "255.255.255.0",
         "0.0.0.0",
         {"192.168.0.64", "192.168.0.65", "192.168.0.66"}},
        // a /16 passes over x.y.z.255 and x.y.z+1.0, which IsValidHostAddr refuses
        {"172.16.0.254", "255.255.0.0", "0.0.0.0", {"172.16.0.254", "172.16.1.1", "172.16.1.2"}},
    };
    for (const Case& c : cases) {
        std::vector<PlanRow> rows;
        std::vector<std::string> problems;
        const AssignForm form{Ip(c.pFirst), Ip(c.pMask), Ip(c.pGateway)};
        ASSERT_EQ(BuildAssignPlan(form, site.fresh, site.listed, local, &rows, &problems), 0)
            << c.pFirst;
        EXPECT_EQ(Addresses(rows), c.expected) << c.pFirst;
        EXPECT_TRUE(problems.empty());
        EXPECT_EQ(rows[1].serialNo, "KV2");
        EXPECT_EQ(rows[1].mask, form.mask);
        EXPECT_EQ(rows[1].gateway, form.gateway);
        EXPECT_TRUE(CheckPlan(rows, site.listed, local).empty()) << c.pFirst;
        EXPECT_EQ(ReadyRows(rows), 3u);
    }
}

TEST(FrontPlan, AssignRefusesABadFormAndASubnetThatRunsOut) {
    const Site site;
    struct Case {
        const char* pFirst;
        const char* pMask;
        const char* pGateway;
        const char* pProblem;
    };
    const Case cases[] = {
        {"192.168.1.0", "255.255.255.0", "0.0.0.0", "It is not a valid host IP."},
        {"192.168.1.10", "255.0.255.0", "0.0.0.0", "It is not a valid mask address."},
        {"192.168.1.10", "255.255.255.0", "192.168.2.1",
         "The gateway is not in the subnet of the IP address and mask."},
        {"192.168.1.253", "255.255.255.0", "0.0.0.0",
         "No free address left from 192.168.1.253 to 192.168.1.255 for 1 of the 3 devices"},
    };
    for (const Case& c : cases) {
        std::vector<PlanRow> rows;
        std::vector<std::string> problems;
        const AssignForm form{Ip(c.pFirst), Ip(c.pMask), Ip(c.pGateway)};
        EXPECT_EQ(BuildAssignPlan(form, site.fresh, site.listed, {}, &rows, &problems), 1);
        EXPECT_EQ(problems, std::vector<std::string>{c.pProblem}) << c.pFirst;
        EXPECT_TRUE(rows.empty());
    }
}

TEST(FrontPlan, RowsMatchByMacInAnyFormOrBySerialAndOtherwiseStayUnsent) {
    Site site;
    site.listed.push_back(FakeDevice("10.1.0.20", "TWIN", "00:1b:89:00:00:20"));
    site.listed.push_back(FakeDevice("10.1.0.21", "TWIN", "00:1b:89:00:00:21"));
    struct Case {
        const char* pSerial;
        const char* pMac;
        PlanMatch match;
        const char* pState;
    };
    const Case cases[] = {
        {"", "00-1B-89-00-00-02", PLAN_MATCHED, "ready"},
        {"", "001b89000003", PLAN_MATCHED, "ready"},
        {"OLD1", "", PLAN_MATCHED, "ready"},
        {"KV1", "00:1B:89:00:00:01", PLAN_MATCHED, "ready"},
        {"KV2", "00:1B:89:00:00:01", PLAN_NO_MATCH, "not sent: matches no listed device"},
        {"", "00:1b:89:00:00:99", PLAN_NO_MATCH, "not sent: matches no listed device"},
        {"TWIN", "", PLAN_AMBIGUOUS, "not sent: matches 2 listed devices"},
    };
    std::vector<PlanRow> rows;
    for (const Case& c : cases) {
        PlanRow row;
        row.serialNo = c.pSerial;
        row.macAddr = c.pMac;
        rows.push_back(row);
    }
    MatchPlanRows(site.listed, &rows);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].match, cases[i].match) << i;
        EXPECT_EQ(PlanStateText(rows[i]), cases[i].pState) << i;
    }
    EXPECT_EQ(rows[0].device.m_serialNo, "KV2");
    EXPECT_EQ(rows[2].device.m_ipAddr, "10.1.0.11");
    EXPECT_EQ(ReadyRows(rows), 4u);
}

TEST(FrontPlan, CheckRefusesEachProblemWithALineOfItsOwn) {
    const Site site;
    const std::vector<LocalNet> local = {{Ip("10.1.0.14"), 24}};
    const auto row = [&site](size_t device, const char* pIp, const char* pMask = "255.255.255.0",
                             const char* pGateway = "0.0.0.0") {
        PlanRow r;
        r.line = static_cast<int>(device) + 2;
        r.device = site.listed[device];
        r.serialNo = r.device.m_serialNo;
        r.macAddr = r.device.m_macAddr;
        r.ip = Ip(pIp);
        r.mask = Ip(pMask);
        r.gateway = Ip(pGateway);
        return r;
    };
    PlanRow unsent = row(1, "10.1.0.11");  // would be a problem, but is not sent
    unsent.state = PLAN_ROW_NOT_SENT;
    unsent.skip = PLAN_SKIP_NO_MATCH;
    const std::vector<PlanRow> rows = {
        row(0, "10.1.0.50"),
        row(1, "10.1.0.50"),
        row(2, "10.1.0.13"),
        row(3, "10.1.0.14"),
        row(3, "10.1.0.60", "255.255.255.0", "10.1.0.60"),
        row(3, "10.1.0.127", "255.255.255.128"),
        row(3, "10.1.0.61", "255.255.255.0", "10.2.0.1"),
        unsent,
    };
    const std::vector<std::string> expected = {
        "line 5: OLD1 (00-1B-89-00-00-10): 10.1.0.14 is an address of this computer",
        "line 5: OLD1 (00-1B-89-00-00-10): the device is in the plan twice (also line 5: OLD1 "
        "(00-1B-89-00-00-10))",
        "line 5: OLD1 (00-1B-89-00-00-10): 10.1.0.60 is the gateway",
        "line 5: OLD1 (00-1B-89-00-00-10): the device is in the plan twice (also line 5: OLD1 "
        "(00-1B-89-00-00-10))",
        "line 5: OLD1 (00-1B-89-00-00-10): 10.1.0.127 is the network or broadcast address of mask "
        "255.255.255.128",
        "line 5: OLD1 (00-1B-89-00-00-10): the device is in the plan twice (also line 5: OLD1 "
        "(00-1B-89-00-00-10))",
        "line 5: OLD1 (00-1B-89-00-00-10): The gateway is not in the subnet of the IP address and "
        "mask. (10.1.0.61 mask 255.255.255.0 gateway 10.2.0.1)",
        "line 4: KV3 (00-1B-89-00-00-03): 10.1.0.13 is kept by OLD2 (00-1B-89-00-00-11), which is "
        "not in the plan",
        "10.1.0.50 is given to 2 devices: line 2: KV1 (00-1B-89-00-00-01), line 3: KV2 "
        "(00-1B-89-00-00-02)",
    };
    // The lines of each row come in row order, then those of each address in address order.
    EXPECT_EQ(CheckPlan(rows, site.listed, local), expected);
}

TEST(FrontPlan, StatesCellsAndTheSummaryLine) {
    PlanRow row;
    row.serialNo = "KV1";
    row.macAddr = "001b89000001";
    row.device = FakeDevice("192.168.0.64", "KV1", "001b89000001");
    row.ip = Ip("10.1.0.10");
    row.mask = Ip("255.255.255.0");
    std::vector<PlanRow> rows;
    const auto add = [&](PlanRowState state, int result, PlanSkip skip = PLAN_SKIP_NONE) {
        PlanRow r = row;
        r.state = state;
        r.result = result;
        r.skip = skip;
        rows.push_back(r);
        return PlanStateText(r);
    };
    EXPECT_EQ(add(PLAN_ROW_READY, 0), "ready");
    EXPECT_EQ(add(PLAN_ROW_WAITING, 0), "waiting");
    EXPECT_EQ(add(PLAN_ROW_SENT, 0), "sent");
    EXPECT_EQ(add(PLAN_ROW_DONE, RESULT_OK), "Succeed");
    EXPECT_EQ(add(PLAN_ROW_DONE, RESULT_OK), "Succeed");
    EXPECT_EQ(add(PLAN_ROW_DONE, ERR_DEVICE_BASE + 3), "Device password error.");
    EXPECT_EQ(add(PLAN_ROW_DONE, ERR_TIMEOUT), "No answer");
    EXPECT_EQ(add(PLAN_ROW_NOT_SENT, 0, PLAN_SKIP_CANCELLED), "not sent: cancelled");
    const PlanSummary summary = SummarizePlan(rows);
    EXPECT_EQ(summary.pending, 3u);
    EXPECT_EQ(PlanSummaryText(summary), "2 changed, 1 refused, 1 no answer, 1 not sent");
    PlanSummary clean;
    clean.changed = 187;
    clean.refused = 3;
    clean.noAnswer = 10;
    EXPECT_EQ(PlanSummaryText(clean), "187 changed, 3 refused, 10 no answer");

    const std::vector<std::string> cells = {"KV1",       "00-1B-89-00-00-01", "192.168.0.64",
                                            "10.1.0.10", "255.255.255.0",     "0.0.0.0",
                                            "Succeed"};
    for (int c = 0; c < PLAN_COL_COUNT; ++c) {
        EXPECT_EQ(PlanCell(rows[3], c), cells[static_cast<size_t>(c)]) << PlanColumnTitle(c);
    }
}

TEST(FrontPlan, AChangedDeviceNotFoundAtItsNewAddressIsMarked) {
    std::vector<PlanRow> rows(3);
    const char* const serials[] = {"KV1", "KV2", "KV3"};
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].device = FakeDevice("192.168.0.64", serials[i], "001b89000001");
        rows[i].ip = Ip("10.1.0.10") + static_cast<uint32_t>(i);
        rows[i].state = PLAN_ROW_DONE;
    }
    rows[2].result = ERR_TIMEOUT;
    // KV1 answers at its new address (its MAC in another form); KV2 only at the old one.
    ConfirmPlanRows({FakeDevice("10.1.0.10", "KV1", "00-1B-89-00-00-01"),
                     FakeDevice("192.168.0.64", "KV2", "001b89000001")},
                    &rows);
    EXPECT_EQ(PlanStateText(rows[0]), "Succeed");
    EXPECT_EQ(PlanStateText(rows[1]), "Succeed, not found at the new address");
    EXPECT_EQ(PlanStateText(rows[2]), "No answer");
    EXPECT_TRUE(PlanRowSucceeded(rows[0]));
    EXPECT_FALSE(PlanRowSucceeded(rows[1]));
    EXPECT_EQ(PlanSummaryText(SummarizePlan(rows)),
              "2 changed, 0 refused, 1 no answer, 1 not found at their new address");
}

TEST(FrontPlan, RequestsGoThroughTheInterfaceOfTheAnswer) {
    CDiscoveryBean device = FakeDevice("192.168.0.64", "KV1");
    EXPECT_EQ(PlanTarget(device), RequestTarget(0));
    device.m_localAddr = "10.1.0.14";
    EXPECT_EQ(PlanTarget(device), RequestTarget::Through(Ip("10.1.0.14")));
}

}  // namespace
