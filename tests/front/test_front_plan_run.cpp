// The run of a plan over the fake client: at most 16 requests at once, each row's request
// through the interface of its device's answer with the batch's one password, Cancel, and
// what the observer hears.

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "common/common_error.h"
#include "common/common_util.h"
#include "fake_client.h"
#include "front/front_plan_run.h"

namespace {

// Rows for devices 0..count-1 of the numbered fleet, each to 172.16.x.y, answered through
// 10.0.0.1.
std::vector<PlanRow> Rows(int count) {
    std::vector<PlanRow> rows;
    for (int i = 0; i < count; ++i) {
        PlanRow row;
        row.device = NumberedDevice(i);
        row.device.m_localAddr = "10.0.0.1";
        row.serialNo = row.device.m_serialNo;
        row.macAddr = row.device.m_macAddr;
        row.ip = 0xAC100000u + static_cast<uint32_t>(i) + 10;
        row.mask = 0xFFFF0000u;
        rows.push_back(row);
    }
    return rows;
}

class CRecorder : public IPlanObserver {
public:
    void OnPlanRow(size_t index, const PlanRow& row, size_t ended, size_t total) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_states[index].push_back(row.state);
        // The workers report in any order: the count a call carries may be below an earlier one.
        m_mostEnded = std::max(m_mostEnded, ended);
        m_total = total;
        EXPECT_FALSE(m_ended);
    }
    void OnPlanEnded(const PlanSummary& summary) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_summary = PlanSummaryText(summary);
        EXPECT_FALSE(m_ended);
        m_ended = true;
    }

    std::mutex m_lock;
    std::map<size_t, std::vector<PlanRowState>> m_states;
    size_t m_mostEnded = 0;
    size_t m_total = 0;
    std::string m_summary;
    bool m_ended = false;
};

// Waits, without a time limit of its own (ctest's applies), until the fake holds count requests.
void WaitForWaiting(CFakeClient& client, int count) {
    while (client.WaitingCount() < count) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

TEST(FrontPlanRun, AtMostSixteenRequestsAtOnceEachWithTheBatchPasswordAndItsInterface) {
    CFakeClient client;
    client.Hold();
    CRecorder recorder;
    CPlanRunner runner(&client);
    std::vector<PlanRow> rows = Rows(40);
    rows[5].match = PLAN_NO_MATCH;  // shown, never sent
    rows[5].state = PLAN_ROW_NOT_SENT;
    rows[5].skip = PLAN_SKIP_NO_MATCH;
    ASSERT_EQ(runner.Start(rows, CSecretText("pw"), &recorder), 0);
    WaitForWaiting(client, 16);
    EXPECT_EQ(client.Requests().size(), 16u);
    client.SetResultFor(NumberedDevice(7).m_serialNo, ERR_DEVICE_BASE + 4);
    client.SetResultFor(NumberedDevice(8).m_serialNo, ERR_TIMEOUT);
    client.Release();
    runner.Wait();

    EXPECT_EQ(client.PeakWaiting(), 16);
    const std::vector<CFakeClient::Request> requests = client.Requests();
    ASSERT_EQ(requests.size(), 39u);
    std::set<std::string> serials;
    UserInfo expected;
    ASSERT_EQ(Text2CipherString(CSecretText("pw"), expected.m_authCode), 0);
    for (const CFakeClient::Request& request : requests) {
        serials.insert(request.device.m_serialNo);
        EXPECT_EQ(request.target, RequestTarget::Through(0x0A000001u));
        EXPECT_EQ(request.userName, "admin");
        EXPECT_EQ(request.authCode, expected.m_authCode.View());
        EXPECT_EQ(request.newAddr.m_mask, "255.255.0.0");
    }
    EXPECT_EQ(serials.size(), 39u);
    EXPECT_EQ(serials.count(NumberedDevice(5).m_serialNo), 0u);

    const std::vector<PlanRow> after = runner.Rows();
    EXPECT_EQ(PlanStateText(after[0]), "Succeed");
    EXPECT_EQ(PlanStateText(after[7]), "Device IP conflict.");
    EXPECT_EQ(PlanStateText(after[8]), "No answer");
    EXPECT_EQ(after[5].state, PLAN_ROW_NOT_SENT);
    std::lock_guard<std::mutex> guard(recorder.m_lock);
    EXPECT_TRUE(recorder.m_ended);
    EXPECT_EQ(recorder.m_summary, "37 changed, 1 refused, 1 no answer, 1 not sent");
    EXPECT_EQ(recorder.m_total, 39u);
    EXPECT_EQ(recorder.m_mostEnded, 39u);
    EXPECT_EQ(recorder.m_states[0], (std::vector<PlanRowState>{PLAN_ROW_SENT, PLAN_ROW_DONE}));
    EXPECT_EQ(recorder.m_states.count(5), 0u);
}

TEST(FrontPlanRun, CancelSendsNothingMoreAndReportsTheRequestsOut) {
    CFakeClient client;
    client.Hold();
    CRecorder recorder;
    CPlanRunner runner(&client);
    ASSERT_EQ(runner.Start(Rows(40), CSecretText("pw"), &recorder), 0);
    WaitForWaiting(client, 16);
    runner.Cancel();
    client.Release();
    runner.Wait();

    EXPECT_EQ(client.Requests().size(), 16u);
    const PlanSummary summary = SummarizePlan(runner.Rows());
    EXPECT_EQ(summary.changed, 16u);
    EXPECT_EQ(summary.notSent, 24u);
    EXPECT_EQ(summary.pending, 0u);
    std::lock_guard<std::mutex> guard(recorder.m_lock);
    EXPECT_EQ(recorder.m_summary, "16 changed, 0 refused, 0 no answer, 24 not sent");
    EXPECT_EQ(recorder.m_states.size(), 40u);
    EXPECT_EQ(recorder.m_states[39], std::vector<PlanRowState>{PLAN_ROW_NOT_SENT});
    EXPECT_EQ(PlanStateText(runner.Rows()[39]), "not sent: cancelled");
}

TEST(FrontPlanRun, APlanWithNothingToSendEndsAtOnceAndATooLongPasswordSendsNothing) {
    CFakeClient client;
    CRecorder recorder;
    {
        CPlanRunner runner(&client);
        ASSERT_EQ(runner.Start({}, CSecretText("pw"), &recorder), 0);
        EXPECT_EQ(runner.Start(Rows(1), CSecretText("pw"), &recorder), ERR_INVALID_PARAM);
    }
    EXPECT_EQ(recorder.m_summary, "0 changed, 0 refused, 0 no answer");
    CPlanRunner runner(&client);
    EXPECT_EQ(runner.Start(Rows(3), CSecretText(std::string(128, 'p')), &recorder),
              ERR_INVALID_PARAM);
    EXPECT_TRUE(client.Requests().empty());
}

}  // namespace
