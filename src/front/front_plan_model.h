#pragma once

// The plan window of both programs without a toolkit: the plan's rows and why it may be
// refused, the user's confirmation with the administrator password for the batch, the run
// (front_plan_run.h) with its progress and Cancel, each row's state as it changes, the main
// list's rows rewritten for each success, the summary, the plan saved as CSV, and at the end
// a fresh Auto Search that confirms each changed device at its new address.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/common_secret.h"
#include "front/front_plan.h"
#include "front/front_plan_run.h"
#include "front/front_strings.h"
#include "mc/mc_client.h"

// What the plan model posts to its own window thread.
enum PlanEvent {
    PLAN_EVENT_ROWS,       // rows of the run changed
    PLAN_EVENT_ENDED,      // every request of the run has ended
    PLAN_EVENT_CONFIRMED,  // the search after the run has ended
};

enum PlanPhase {
    PLAN_PHASE_REFUSED,     // the checks found problems: nothing can be sent
    PLAN_PHASE_READY,       // shown; nothing is sent until the user confirms
    PLAN_PHASE_RUNNING,     // requests go out
    PLAN_PHASE_CONFIRMING,  // a search looks for the changed devices at their new addresses
    PLAN_PHASE_ENDED,       // the summary is final
};

// The main window's list as a plan sees it.
class IPlanList {
public:
    virtual ~IPlanList() = default;
    // The devices listed now, which the plan's checks and matches are made against.
    virtual std::vector<CDiscoveryBean> ListedDevices() const = 0;
    // The row's device took its new address: the list's row of the device is rewritten.
    virtual void OnDeviceMoved(const PlanRow& row) = 0;
};

// What a plan window does for the model. Post may be called on any thread; everything else
// on the window thread. Texts are UTF-8.
class IPlanView {
public:
    virtual ~IPlanView() = default;
    // Has the window thread call the model's OnEvent(event) soon, in the order of posting.
    virtual bool Post(PlanEvent event) = 0;
    // The table: one row's cells changed; every row changed.
    virtual void RowChanged(int row) = 0;
    virtual void RowsReset() = 0;
    // The phase changed: the buttons, the problems, the progress and the summary are shown as
    // the model tells them now.
    virtual void PhaseChanged() = 0;
    // The progress bar: ended of total requests.
    virtual void ShowProgress(int ended, int total) = 0;
    // Modal steps; false: cancelled. AskPassword asks for the administrator password of the
    // batch; AskPlanPath for the CSV file to save the plan in.
    virtual bool AskPassword(CSecretText* pPassword) = 0;
    virtual bool AskPlanPath(std::string* pPath) = 0;
    virtual void ShowMessage(const std::string& text, MessageIcon icon) = 0;
};

class CPlanModel : public IPlanObserver {
public:
    // The rows as matched to the listed devices (BuildAssignPlan, MatchPlanRows); Start checks
    // them.
    CPlanModel(IDiscoveryClient* pClient, IPlanList* pList, IPlanView* pView,
               std::vector<PlanRow> rows);
    // Calls Close.
    ~CPlanModel() override;
    CPlanModel(const CPlanModel&) = delete;
    CPlanModel& operator=(const CPlanModel&) = delete;

    // Checks the plan and shows it.
    void Start();
    // The window is going: a run is cancelled and waited for, so that nothing is posted to the
    // view any more.
    void Close();

    // Window thread: the user's input. OnConfirm asks for the password and starts the run;
    // OnCancel sends no further request; OnSaveCsv asks for a file and writes the plan with
    // each row's state; OnClose tells whether the window may close now (while requests are
    // out it cancels them instead, and the window stays until they have ended).
    void OnConfirm();
    void OnCancel();
    void OnSaveCsv();
    bool OnClose();
    void OnEvent(PlanEvent event);

    // Window thread: what the view shows.
    PlanPhase Phase() const { return m_phase; }
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    std::string CellText(int row, int column) const;
    const std::vector<PlanRow>& Rows() const { return m_rows; }
    // One line per problem of a refused plan.
    const std::vector<std::string>& Problems() const { return m_problems; }
    // The line under the table: what is ready, the search after the run, or the summary.
    std::string StatusText() const;
    bool CanConfirm() const;
    bool CanCancel() const { return m_phase == PLAN_PHASE_RUNNING && !m_cancelled; }
    int Ended() const { return static_cast<int>(m_ended); }
    int Total() const { return static_cast<int>(m_total); }

    // IPlanObserver: the runner's threads.
    void OnPlanRow(size_t index, const PlanRow& row, size_t ended, size_t total) override;
    void OnPlanEnded(const PlanSummary& summary) override;

private:
    void SetPhase(PlanPhase phase);
    // The rows that the runner changed since the last call, shown.
    void TakeRows();
    void OnRunEnded();
    void StartConfirm();
    void OnConfirmed();

    IDiscoveryClient* m_pClient;
    IPlanList* m_pList;
    IPlanView* m_pView;
    std::vector<PlanRow> m_rows;
    std::vector<std::string> m_problems;
    PlanPhase m_phase = PLAN_PHASE_READY;
    bool m_cancelled = false;
    size_t m_ended = 0;
    size_t m_total = 0;
    std::unique_ptr<CPlanRunner> m_pRunner;

    // What the runner's threads hand over, and whether a PLAN_EVENT_ROWS is on its way.
    std::mutex m_lock;
    std::vector<std::pair<size_t, PlanRow>> m_changed;
    size_t m_changedEnded = 0;
    size_t m_changedTotal = 0;
    bool m_rowsPosted = false;

    // The search after the run, on a worker of its own, and what it found.
    std::thread m_confirmWorker;
    std::vector<CDiscoveryBean> m_found;
};
