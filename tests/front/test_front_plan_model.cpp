// The plan window's model on the fake client, through a view that records what it is told:
// the checks that refuse a plan, the one password of the batch, each row's state, the list's
// rows rewritten for each success, Cancel, the summary, the search that confirms the changed
// devices, and the plan saved as CSV after any end.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/common_error.h"
#include "common/common_util.h"
#include "fake_client.h"
#include "front/front_plan_csv.h"
#include "front/front_plan_model.h"

namespace {

class CPlanRecordingView : public IPlanView {
public:
    bool Post(PlanEvent event) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_posted.push_back(event);
        m_postedEvent.notify_all();
        return true;
    }
    void RowChanged(int row) override { changed.push_back(row); }
    void RowsReset() override { ++resets; }
    void PhaseChanged() override { phases.push_back(pModel->Phase()); }
    void ShowProgress(int ended, int total) override { progress = {ended, total}; }
    bool AskPassword(CSecretText* pPassword) override {
        ++passwordAsked;
        if (password.empty()) {
            return false;
        }
        *pPassword = CSecretText(password.c_str());
        return true;
    }
    bool AskPlanPath(std::string* pPath) override {
        *pPath = savePath;
        return !savePath.empty();
    }
    void ShowMessage(const std::string& text, MessageIcon) override { messages.push_back(text); }

    // Runs what is posted until the plan's phase is `until`; false when nothing came for 15 s.
    bool RunUntil(PlanPhase until) {
        while (pModel->Phase() != until) {
            PlanEvent event;
            {
                std::unique_lock<std::mutex> guard(m_lock);
                if (!m_postedEvent.wait_for(guard, std::chrono::seconds(15),
                                            [this]() { return !m_posted.empty(); })) {
                    return false;
                }
                event = m_posted.front();
                m_posted.pop_front();
            }
            pModel->OnEvent(event);
        }
        return true;
    }

    CPlanModel* pModel = nullptr;
    std::vector<int> changed;
    int resets = 0;
    std::vector<PlanPhase> phases;
    std::pair<int, int> progress{-1, -1};
    std::string password = "admin123";
    int passwordAsked = 0;
    std::string savePath;
    std::vector<std::string> messages;

private:
    std::mutex m_lock;
    std::condition_variable m_postedEvent;
    std::deque<PlanEvent> m_posted;
};

class CListStub : public IPlanList {
public:
    std::vector<CDiscoveryBean> ListedDevices() const override { return listed; }
    void OnDeviceMoved(const PlanRow& row) override {
        moved.push_back(row.device.m_serialNo + " " + HostToIpText(row.ip));
    }
    std::vector<CDiscoveryBean> listed;
    std::vector<std::string> moved;
};

// Devices 0..count-1 of the numbered fleet, answered through 10.0.0.200.
std::vector<CDiscoveryBean> Fleet(int count) {
    std::vector<CDiscoveryBean> fleet;
    for (int i = 0; i < count; ++i) {
        fleet.push_back(NumberedDevice(i));
        fleet.back().m_localAddr = "10.0.0.200";
    }
    return fleet;
}

// The plan of Assign Addresses for the fleet: 172.16.0.10 on, mask 255.255.0.0.
std::vector<PlanRow> AssignPlan(const std::vector<CDiscoveryBean>& fleet) {
    AssignForm form;
    form.first = 0xAC10000Au;
    form.mask = 0xFFFF0000u;
    std::vector<PlanRow> rows;
    std::vector<std::string> problems;
    EXPECT_EQ(BuildAssignPlan(form, fleet, fleet, {}, &rows, &problems), RESULT_OK);
    return rows;
}

std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A plan window on the fake client: the client, the list, the view and the model.
struct CPlanRig {
    void Open(std::vector<PlanRow> rows) {
        pModel.reset(new CPlanModel(&client, &list, &view, std::move(rows)));
        view.pModel = pModel.get();
        pModel->Start();
    }
    std::vector<std::string> States() {
        std::vector<std::string> states;
        for (int row = 0; row < pModel->RowCount(); ++row) {
            states.push_back(pModel->CellText(row, PLAN_COL_STATE));
        }
        return states;
    }

    CFakeClient client;
    CListStub list;
    CPlanRecordingView view;
    std::unique_ptr<CPlanModel> pModel;
};

TEST(PlanModel, ARunShowsEachRowsStateRewritesTheListAndConfirmsTheChangedDevices) {
    const std::string refused = "Device password error.";
    const std::string silent = "Succeed, not found at the new address";
    struct Case {
        const char* name;
        int refusedDevice;  // -1: none; its request is refused
        int silentDevice;   // -1: none; it is not in the fleet, so no search finds it
        int timeoutDevice;  // -1: none; its request gets no answer
        std::vector<std::string> states;
        std::string summary;
        std::vector<std::string> moved;
    } cases[] = {
        {"every device changed and found",
         -1,
         -1,
         -1,
         {"Succeed", "Succeed", "Succeed"},
         "3 changed, 0 refused, 0 no answer",
         {"KV100000 172.16.0.10", "KV100001 172.16.0.11", "KV100002 172.16.0.12"}},
        {"a refusal and no answer",
         1,
         -1,
         2,
         {"Succeed", refused, "No answer"},
         "1 changed, 1 refused, 1 no answer",
         {"KV100000 172.16.0.10"}},
        {"a changed device not found at its new address",
         -1,
         0,
         -1,
         {silent, "Succeed", "Succeed"},
         "3 changed, 0 refused, 0 no answer, 1 not found at their new address",
         {"KV100000 172.16.0.10", "KV100001 172.16.0.11", "KV100002 172.16.0.12"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPlanRig rig;
        const std::vector<CDiscoveryBean> fleet = Fleet(3);
        rig.list.listed = fleet;
        std::vector<CDiscoveryBean> found = fleet;
        if (c.silentDevice >= 0) {
            found.erase(found.begin() + c.silentDevice);
        }
        rig.client.SetFleet(found);
        if (c.refusedDevice >= 0) {
            rig.client.SetResultFor(fleet[static_cast<size_t>(c.refusedDevice)].m_serialNo,
                                    ERR_DEVICE_BASE + 3);
        }
        if (c.timeoutDevice >= 0) {
            rig.client.SetResultFor(fleet[static_cast<size_t>(c.timeoutDevice)].m_serialNo,
                                    ERR_TIMEOUT);
        }
        const size_t requestsBefore = rig.client.Requests().size();
        rig.Open(AssignPlan(fleet));
        ASSERT_EQ(rig.pModel->Phase(), PLAN_PHASE_READY);
        EXPECT_TRUE(rig.pModel->Problems().empty());
        EXPECT_EQ(rig.States(), (std::vector<std::string>(3, "ready")));
        EXPECT_EQ(rig.pModel->StatusText(),
                  "3 of 3 devices ready. Nothing is sent until you confirm.");
        EXPECT_EQ(rig.view.progress, std::make_pair(0, 3));
        EXPECT_EQ(rig.client.Requests().size(), requestsBefore);

        rig.pModel->OnConfirm();
        EXPECT_EQ(rig.view.passwordAsked, 1);
        ASSERT_TRUE(rig.view.RunUntil(PLAN_PHASE_ENDED));
        EXPECT_EQ(rig.States(), c.states);
        EXPECT_EQ(rig.pModel->StatusText(), c.summary);
        // The requests end in any order.
        std::sort(rig.list.moved.begin(), rig.list.moved.end());
        EXPECT_EQ(rig.list.moved, c.moved);
        EXPECT_EQ(rig.view.progress, std::make_pair(3, 3));
        EXPECT_FALSE(rig.pModel->CanConfirm());
        EXPECT_TRUE(rig.pModel->OnClose());
        // One password for the batch, every request with it.
        const std::vector<CFakeClient::Request> requests = rig.client.Requests();
        ASSERT_EQ(requests.size(), requestsBefore + 3);
        UserInfo expected;
        ASSERT_EQ(Text2CipherString(CSecretText("admin123"), expected.m_authCode), 0);
        for (size_t i = requestsBefore; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].authCode, expected.m_authCode.View());
        }
    }
}

TEST(PlanModel, ARefusedPlanOrACancelledPasswordSendsNothing) {
    const std::vector<CDiscoveryBean> fleet = Fleet(3);
    struct Case {
        const char* name;
        bool sameAddress;  // two rows get one address: refused
        const char* password;
        PlanPhase phase;
        int passwordAsked;
    } cases[] = {
        {"one address for two devices", true, "admin123", PLAN_PHASE_REFUSED, 0},
        {"the password dialog cancelled", false, "", PLAN_PHASE_READY, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPlanRig rig;
        rig.list.listed = fleet;
        rig.view.password = c.password;
        std::vector<PlanRow> rows = AssignPlan(fleet);
        if (c.sameAddress) {
            rows[2].ip = rows[0].ip;
        }
        rig.Open(rows);
        rig.pModel->OnConfirm();
        EXPECT_EQ(rig.pModel->Phase(), c.phase);
        EXPECT_EQ(rig.view.passwordAsked, c.passwordAsked);
        EXPECT_EQ(rig.pModel->Problems().empty(), !c.sameAddress);
        EXPECT_TRUE(rig.client.Requests().empty());
        EXPECT_TRUE(rig.pModel->OnClose());
    }
}

TEST(PlanModel, CancelSendsNothingMoreAndThePlanIsSavedWithEachRowsState) {
    CPlanRig rig;
    const std::vector<CDiscoveryBean> fleet = Fleet(20);
    rig.list.listed = fleet;
    rig.client.SetFleet(fleet);
    rig.client.Hold();
    rig.Open(AssignPlan(fleet));
    rig.pModel->OnConfirm();
    ASSERT_EQ(rig.pModel->Phase(), PLAN_PHASE_RUNNING);
    while (rig.client.WaitingCount() < 16) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(rig.pModel->CanCancel());
    // Closing while requests are out cancels them; the window stays until they have ended.
    EXPECT_FALSE(rig.pModel->OnClose());
    EXPECT_FALSE(rig.pModel->CanCancel());
    rig.client.Release();
    ASSERT_TRUE(rig.view.RunUntil(PLAN_PHASE_ENDED));
    EXPECT_EQ(rig.client.Requests().size(), 16u);
    EXPECT_EQ(rig.pModel->StatusText(), "16 changed, 0 refused, 0 no answer, 4 not sent");
    EXPECT_EQ(rig.list.moved.size(), 16u);
    EXPECT_EQ(rig.pModel->CellText(19, PLAN_COL_STATE), "not sent: cancelled");

    const std::string path = ::testing::TempDir() + "plan_model_saved.csv";
    rig.view.savePath = path;
    rig.pModel->OnSaveCsv();
    EXPECT_TRUE(rig.view.messages.empty());
    EXPECT_EQ(ReadAll(path), WritePlanCsv(rig.pModel->Rows(), true));
    EXPECT_NE(ReadAll(path).find("172.16.0.29,255.255.0.0,0.0.0.0,not sent: cancelled"),
              std::string::npos);
    std::remove(path.c_str());
    rig.view.savePath = ::testing::TempDir() + "no such folder/plan.csv";
    rig.pModel->OnSaveCsv();
    ASSERT_EQ(rig.view.messages.size(), 1u);
    EXPECT_EQ(rig.view.messages[0], rig.view.savePath + " could not be written.");
}

}  // namespace
