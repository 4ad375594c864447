// Plan files: what a plan CSV may hold, one line per problem of a malformed one, and the
// written plan read back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/common_util.h"
#include "fake_client.h"
#include "front/front_plan_csv.h"

namespace {

TEST(FrontPlanCsv, ReadsColumnsInAnyOrderQuotesAndProtectedText) {
    const std::string file =
        "\xEF\xBB\xBFGateway, IP ,Mask,MAC,Serial,Note\r\n"
        "10.1.0.1,10.1.0.10,255.255.255.0,00-1B-89-00-00-01,KV1,first\r\n"
        "\r\n"
        ",10.1.0.11,255.255.255.0,,\"'-KV,2\",\"said \"\"hi\"\"\"\n"
        "10.1.0.1,10.1.0.12,255.255.255.0,001b89000003,,\n";
    std::vector<PlanRow> rows;
    std::vector<std::string> problems;
    ASSERT_EQ(ReadPlanCsv(file, &rows, &problems), 0) << (problems.empty() ? "" : problems[0]);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].line, 2);
    EXPECT_EQ(rows[0].macAddr, "00-1B-89-00-00-01");
    EXPECT_EQ(rows[0].serialNo, "KV1");
    EXPECT_EQ(HostToIpText(rows[0].ip), "10.1.0.10");
    EXPECT_EQ(HostToIpText(rows[0].mask), "255.255.255.0");
    EXPECT_EQ(HostToIpText(rows[0].gateway), "10.1.0.1");
    EXPECT_EQ(rows[1].line, 4);
    EXPECT_EQ(rows[1].serialNo, "-KV,2");
    EXPECT_EQ(rows[1].gateway, 0u);
    EXPECT_EQ(rows[2].macAddr, "001b89000003");
}

TEST(FrontPlanCsv, EachProblemOfAMalformedFileHasItsLine) {
    const std::string header = "mac,ip,mask,gateway\n";
    const std::string good = "001b89000001,10.1.0.10,255.255.255.0,\n";
    struct Case {
        std::string file;
        std::vector<std::string> problems;
    };
    const Case cases[] = {
        {"", {"the plan file is empty: it needs a header line and a line per device"}},
        {"mac,address,mask\n" + good,
         {"line 1: the header has no ip column", "line 1: the header has no gateway column"}},
        {"ip,mask,gateway\n", {"line 1: the header names neither a mac nor a serial column"}},
        {"mac,ip,IP,mask,gateway\n", {"line 1: the column ip is named twice"}},
        {header + good + "001b89000002,10.1.0.300,255.255.255.0,10.1.0.1\n",
         {"line 3: ip \"10.1.0.300\" is not an IPv4 address"}},
        {header + "001b89000002,10.1.0.11,255.255.255.0,gw\n",
         {"line 2: gateway \"gw\" is not an IPv4 address"}},
        {header + "00:1b:89,10.1.0.11,,\n",
         {"line 2: mac \"00:1b:89\" is not a MAC address",
          "line 2: mask \"\" is not an IPv4 address"}},
        {header + ",10.1.0.11,255.255.255.0,\n",
         {"line 2: names no device (mac and serial are empty)"}},
        {header + good + "001B89000001,10.1.0.11,255.255.255.0,\n",
         {"line 3: names the same device as line 2"}},
        {header + "001b89000002,10.1.0.11,255.255.255.0\n" + good + "a,b,c,d,e\n",
         {"line 2: 3 cells, the header has 4", "line 4: 5 cells, the header has 4"}},
        {header + "\"001b89000002,10.1.0.11,255.255.255.0,\n",
         {"line 2: a quoted cell is not closed on its line"}},
        {header + "=HYPERLINK(\"http://x\"),10.1.0.11,255.255.255.0,\n",
         {"line 2: mac \"=HYPERLINK(\"http://x\")\" is a formula; a plan holds values only and "
          "nothing in it is evaluated"}},
        {header + "001b89000002,@SUM(A1),255.255.255.0,+1\n",
         {"line 2: ip \"@SUM(A1)\" is a formula; a plan holds values only and nothing in it is "
          "evaluated",
          "line 2: gateway \"+1\" is a formula; a plan holds values only and nothing in it is "
          "evaluated"}},
        {header + "001b89000002,10.1.0.\xff\xfe,255.255.255.0,\n" + good,
         {"line 2: holds bytes that are not UTF-8 text"}},
        {header + "001b89000002,10.1.0.11,255.255.255.0,\x1b[2J" + std::string(60, 'x') + "\n",
         {"line 2: gateway \"?[2J" + std::string(36, 'x') + "...\" is not an IPv4 address"}},
    };
    for (const Case& c : cases) {
        std::vector<PlanRow> rows;
        std::vector<std::string> problems;
        EXPECT_EQ(ReadPlanCsv(c.file, &rows, &problems), 1) << c.file;
        EXPECT_EQ(problems, c.problems) << c.file;
        EXPECT_TRUE(rows.empty()) << c.file;
    }
}

TEST(FrontPlanCsv, LargeFilesAndManyProblemsAreBounded) {
    std::vector<PlanRow> rows;
    std::vector<std::string> problems;
    EXPECT_EQ(ReadPlanCsv(std::string(kMaxPlanBytes + 1, 'x'), &rows, &problems), 1);
    EXPECT_EQ(problems, std::vector<std::string>{
                            "the plan file is larger than 4 MiB; nothing of it was read"});

    std::string bad = "mac,ip,mask,gateway\n";
    for (int i = 0; i < 250; ++i) {
        bad += "001b89000001,x,255.255.255.0,\n";
    }
    EXPECT_EQ(ReadPlanCsv(bad, &rows, &problems), 1);
    ASSERT_EQ(problems.size(), kMaxPlanProblems + 1);
    EXPECT_EQ(problems.back(), "... and 150 more problems");

    std::string many = "serial,ip,mask,gateway\n";
    for (size_t i = 0; i <= kMaxPlanRows; ++i) {
        many += "S" + std::to_string(i) + ",10.1.0.10,255.0.0.0,\n";
    }
    ASSERT_LE(many.size(), kMaxPlanBytes);
    EXPECT_EQ(ReadPlanCsv(many, &rows, &problems), 1);
    EXPECT_EQ(problems, std::vector<std::string>{"line 65538: a plan holds at most 65536 devices"});
}

TEST(FrontPlanCsv, AWrittenPlanIsSafeAndReadsBack) {
    std::vector<PlanRow> rows(2);
    rows[0].device = FakeDevice("192.168.0.64", "=cmd|' /C calc'!A0", "001b89000001");
    rows[0].serialNo = rows[0].device.m_serialNo;
    rows[0].macAddr = rows[0].device.m_macAddr;
    rows[0].ip = 0x0A01000A;
    rows[0].mask = 0xFFFFFF00;
    rows[0].state = PLAN_ROW_DONE;
    rows[1].serialNo = "KV2";
    rows[1].macAddr = "00-1B-89-00-00-02";
    rows[1].match = PLAN_NO_MATCH;
    rows[1].state = PLAN_ROW_NOT_SENT;
    rows[1].skip = PLAN_SKIP_NO_MATCH;
    rows[1].ip = 0x0A01000B;
    rows[1].mask = 0xFFFFFF00;
    rows[1].gateway = 0x0A010001;
    const std::string csv = WritePlanCsv(rows, true);
    EXPECT_EQ(csv,
              "serial,mac,current,ip,mask,gateway,state\r\n"
              "\"'=cmd|' /C calc'!A0\",001b89000001,192.168.0.64,10.1.0.10,255.255.255.0,0.0.0.0,"
              "Succeed\r\n"
              "KV2,00-1B-89-00-00-02,,10.1.0.11,255.255.255.0,10.1.0.1,"
              "not sent: matches no listed device\r\n");
    std::vector<PlanRow> back;
    std::vector<std::string> problems;
    ASSERT_EQ(ReadPlanCsv(csv, &back, &problems), 0) << problems[0];
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].serialNo, rows[0].serialNo);
    EXPECT_EQ(back[1].gateway, rows[1].gateway);
    EXPECT_EQ(WritePlanCsv(rows, false).substr(0, 36), "serial,mac,current,ip,mask,gateway\r\n");
}

}  // namespace
