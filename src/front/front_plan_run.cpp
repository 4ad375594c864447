#include "front/front_plan_run.h"

#include <algorithm>

#include "common/common_error.h"
#include "common/common_log.h"
#include "front/front_request.h"

CPlanRunner::~CPlanRunner() {
    Cancel();
    Wait();
}

int CPlanRunner::Start(std::vector<PlanRow> rows, const CSecretText& password,
                       IPlanObserver* pObserver) {
    auto pUser = std::make_unique<UserInfo>();
    if (MakeOperator(password, *pUser) != RESULT_OK) {
        return ERR_INVALID_PARAM;
    }
    size_t workers = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_started) {
            LOG_ERROR("plan already started");
            return ERR_INVALID_PARAM;
        }
        m_started = true;
        m_pObserver = pObserver;
        m_rows = std::move(rows);
        for (PlanRow& row : m_rows) {
            if (row.match == PLAN_MATCHED && row.state == PLAN_ROW_READY) {
                row.state = PLAN_ROW_WAITING;
                ++m_total;
            }
        }
        m_pUser = std::move(pUser);
        workers = std::min(m_total, kMaxRequestsInFlight);
        m_working = workers;
    }
    LOG_INFO("plan started(devices:%zu workers:%zu)", m_total, workers);
    if (workers == 0) {
        Finish();
        return RESULT_OK;
    }
    for (size_t i = 0; i < workers; ++i) {
        m_threads.emplace_back([this] { Work(); });
    }
    return RESULT_OK;
}

void CPlanRunner::Cancel() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_started && !m_cancelled) {
        m_cancelled = true;
        LOG_INFO("plan cancelled(ended:%zu of:%zu)", m_ended, m_total);
    }
}

void CPlanRunner::Wait() {
    for (std::thread& thread : m_threads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
}

std::vector<PlanRow> CPlanRunner::Rows() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_rows;
}

bool CPlanRunner::TakeNext(size_t* pIndex, PlanRow* pRow, size_t* pEnded) {
    std::lock_guard<std::mutex> guard(m_lock);
    while (!m_cancelled && m_next < m_rows.size()) {
        PlanRow& row = m_rows[m_next++];
        if (row.state == PLAN_ROW_WAITING) {
            row.state = PLAN_ROW_SENT;
            *pIndex = m_next - 1;
            *pRow = row;
            *pEnded = m_ended;
            return true;
        }
    }
    return false;
}

void CPlanRunner::Work() {
    size_t index = 0;
    size_t ended = 0;
    PlanRow row;
    while (TakeNext(&index, &row, &ended)) {
        Tell(index, row, ended);
        const int result = m_pClient->SetDeviceAddr(
            PlanTarget(row.device), *m_pUser, MakeDeviceIdentity(row.device),
            MakeDeviceAddress(row.ip, row.mask, row.gateway));
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_rows[index].state = PLAN_ROW_DONE;
            m_rows[index].result = result;
            row = m_rows[index];
            ended = ++m_ended;
        }
        Tell(index, row, ended);
    }
    bool last = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        last = --m_working == 0;
    }
    if (last) {
        Finish();
    }
}

// The last worker (or Start, with nothing to send): the rows left are not sent, the scrambled
// password goes, and the observer hears the end.
void CPlanRunner::Finish() {
    std::vector<std::pair<size_t, PlanRow>> notSent;
    PlanSummary summary;
    size_t ended = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (size_t i = 0; i < m_rows.size(); ++i) {
            if (m_rows[i].state == PLAN_ROW_WAITING) {
                m_rows[i].state = PLAN_ROW_NOT_SENT;
                m_rows[i].skip = PLAN_SKIP_CANCELLED;
                notSent.emplace_back(i, m_rows[i]);
            }
        }
        m_pUser.reset();
        summary = SummarizePlan(m_rows);
        ended = m_ended;
    }
    for (const auto& entry : notSent) {
        Tell(entry.first, entry.second, ended);
    }
    LOG_INFO("plan ended(%s)", PlanSummaryText(summary).c_str());
    if (m_pObserver != nullptr) {
        std::lock_guard<std::mutex> guard(m_tellLock);
        m_pObserver->OnPlanEnded(summary);
    }
}

void CPlanRunner::Tell(size_t index, const PlanRow& row, size_t ended) {
    if (m_pObserver != nullptr) {
        std::lock_guard<std::mutex> guard(m_tellLock);
        m_pObserver->OnPlanRow(index, row, ended, m_total);
    }
}
