#pragma once

// Applies a checked plan through the discovery client: each ready row's address change by
// broadcast through the interface its device answered on (PlanTarget), by serial number and
// MAC, at most kMaxRequestsInFlight at once, each with its own message number and its own wait
// of up to 10 s. Without a toolkit: the windows post what the observer hears to their thread,
// the command line prints it.

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/common_secret.h"
#include "front/front_plan.h"
#include "mc/mc_client.h"

// Most address changes of a plan waiting for their answers at once.
const size_t kMaxRequestsInFlight = 16;

// Hears a run. Called on the runner's worker threads, one call at a time.
class IPlanObserver {
public:
    virtual ~IPlanObserver() = default;
    // Row `index` of the plan changed: its request went out (PLAN_ROW_SENT), ended
    // (PLAN_ROW_DONE with its result), or will not go (PLAN_ROW_NOT_SENT after Cancel). ended
    // of total rows to send have ended, as a progress bar counts them.
    virtual void OnPlanRow(size_t index, const PlanRow& row, size_t ended, size_t total) = 0;
    // Every request has ended: the last call of a run (from Start itself when the plan has no
    // row to send).
    virtual void OnPlanEnded(const PlanSummary& summary) = 0;
};

class CPlanRunner {
public:
    explicit CPlanRunner(IDiscoveryClient* pClient) : m_pClient(pClient) {}
    // Cancels a run that is still going and waits for its requests to end.
    ~CPlanRunner();
    CPlanRunner(const CPlanRunner&) = delete;
    CPlanRunner& operator=(const CPlanRunner&) = delete;

    // Starts the run of the plan's ready rows (they become PLAN_ROW_WAITING) and returns at
    // once. The password, the administrator's for the whole batch, is scrambled here; the
    // scrambled form is wiped once the last request has ended. 0; ERR_INVALID_PARAM when the
    // password cannot be scrambled (longer than 127 bytes) or a run has been started already:
    // nothing is sent.
    int Start(std::vector<PlanRow> rows, const CSecretText& password, IPlanObserver* pObserver);
    // No further request is sent; those out finish and are reported; the rows not sent become
    // PLAN_ROW_NOT_SENT (cancelled).
    void Cancel();
    // Returns once every request of the run has ended and OnPlanEnded has returned.
    void Wait();

    // The rows as they stand now.
    std::vector<PlanRow> Rows();

private:
    void Work();
    // Takes the next row to send and marks it sent; false when none is left or the run is
    // cancelled.
    bool TakeNext(size_t* pIndex, PlanRow* pRow, size_t* pEnded);
    void Finish();
    void Tell(size_t index, const PlanRow& row, size_t ended);

    IDiscoveryClient* const m_pClient;
    IPlanObserver* m_pObserver = nullptr;
    std::mutex m_lock;  // guards what follows, up to m_threads
    std::vector<PlanRow> m_rows;
    std::unique_ptr<UserInfo> m_pUser;
    size_t m_next = 0;   // the next row to look at
    size_t m_total = 0;  // rows to send
    size_t m_ended = 0;
    size_t m_working = 0;
    bool m_started = false;
    bool m_cancelled = false;
    std::mutex m_tellLock;  // one observer call at a time
    std::vector<std::thread> m_threads;
};
