#include "front/front_plan_model.h"

#include <algorithm>
#include <set>

#include "common/common_error.h"
#include "common/common_log.h"
#include "common/common_util.h"
#include "front/front_device_list.h"
#include "front/front_file.h"
#include "front/front_plan_csv.h"
#include "front/front_request.h"
#include "front/front_search.h"

namespace {

bool Changed(const PlanRow& row) {
    return row.state == PLAN_ROW_DONE && row.result == RESULT_OK;
}

// A changed device at its new address, as the search after the run finds it.
std::string FoundKey(const std::string& serialNo, const std::string& macAddr,
                     const std::string& ip) {
    return serialNo + '\n' + FormatMacAddr(macAddr) + '\n' + ip;
}

}  // namespace

CPlanModel::CPlanModel(IDiscoveryClient* pClient, IPlanList* pList, IPlanView* pView,
                       std::vector<PlanRow> rows)
    : m_pClient(pClient), m_pList(pList), m_pView(pView), m_rows(std::move(rows)) {}

CPlanModel::~CPlanModel() {
    Close();
}

void CPlanModel::Start() {
    m_problems = CheckPlan(m_rows, m_pList->ListedDevices(), m_pClient->LocalNetworks());
    m_total = ReadyRows(m_rows);
    LOG_INFO("plan shown(rows:%zu ready:%zu problems:%zu)", m_rows.size(), m_total,
             m_problems.size());
    m_pView->RowsReset();
    m_pView->ShowProgress(0, static_cast<int>(m_total));
    SetPhase(m_problems.empty() ? PLAN_PHASE_READY : PLAN_PHASE_REFUSED);
}

void CPlanModel::Close() {
    if (m_pRunner) {
        m_pRunner->Cancel();
        m_pRunner->Wait();
    }
    if (m_confirmWorker.joinable()) {
        m_confirmWorker.join();
    }
}

void CPlanModel::SetPhase(PlanPhase phase) {
    m_phase = phase;
    m_pView->PhaseChanged();
}

bool CPlanModel::CanConfirm() const {
    return m_phase == PLAN_PHASE_READY && ReadyRows(m_rows) > 0;
}

std::string CPlanModel::CellText(int row, int column) const {
    if (row < 0 || row >= RowCount()) {
        return std::string();
    }
    // A matched row names its device as the list does, whichever of serial number and MAC
    // the file gave.
    const PlanRow& planRow = m_rows[static_cast<size_t>(row)];
    if (planRow.match == PLAN_MATCHED && column == PLAN_COL_SERIAL) {
        return planRow.device.m_serialNo;
    }
    if (planRow.match == PLAN_MATCHED && column == PLAN_COL_MAC) {
        return FormatMacAddr(planRow.device.m_macAddr);
    }
    return PlanCell(planRow, column);
}

std::string CPlanModel::StatusText() const {
    switch (m_phase) {
    case PLAN_PHASE_REFUSED:
        return LoadResText(IDS_PLAN_REFUSED);
    case PLAN_PHASE_READY:
        return FormatResTextWith(IDS_PLAN_READY,
                                 {std::to_string(m_total), std::to_string(m_rows.size())});
    case PLAN_PHASE_CONFIRMING:
        return LoadResText(IDS_PLAN_CONFIRMING);
    case PLAN_PHASE_RUNNING:
    case PLAN_PHASE_ENDED:
        break;
    }
    return PlanSummaryText(SummarizePlan(m_rows));
}

void CPlanModel::OnConfirm() {
    if (!CanConfirm()) {
        return;
    }
    // The one password of the batch: the runner keeps its scrambled form until the last request
    // has ended, and this text is wiped as it goes.
    CSecretText password;
    if (!m_pView->AskPassword(&password)) {
        return;
    }
    auto pRunner = std::make_unique<CPlanRunner>(m_pClient);
    m_cancelled = false;
    m_ended = 0;
    m_phase = PLAN_PHASE_RUNNING;
    const int ret = pRunner->Start(m_rows, password, this);
    if (ret != RESULT_OK) {
        SetPhase(PLAN_PHASE_READY);
        m_pView->ShowMessage(GetErrMsg(ret), ICON_WARNING);
        return;
    }
    m_pRunner = std::move(pRunner);
    m_rows = m_pRunner->Rows();
    m_pView->RowsReset();
    m_pView->ShowProgress(0, static_cast<int>(m_total));
    SetPhase(PLAN_PHASE_RUNNING);
}

void CPlanModel::OnCancel() {
    if (!CanCancel()) {
        return;
    }
    m_cancelled = true;
    m_pRunner->Cancel();
    m_pView->PhaseChanged();
}

bool CPlanModel::OnClose() {
    if (m_phase == PLAN_PHASE_RUNNING) {
        OnCancel();
        return false;
    }
    return m_phase != PLAN_PHASE_CONFIRMING;
}

void CPlanModel::OnSaveCsv() {
    std::string path;
    if (!m_pView->AskPlanPath(&path)) {
        return;
    }
    if (WriteFileBytes(path, WritePlanCsv(m_rows, true)) != RESULT_OK) {
        m_pView->ShowMessage(FormatResText(IDS_FILE_WRITE_FAILED, path), ICON_WARNING);
        return;
    }
    LOG_INFO("plan saved(rows:%zu)", m_rows.size());
}

void CPlanModel::OnPlanRow(size_t index, const PlanRow& row, size_t ended, size_t total) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_changed.emplace_back(index, row);
    // The runner's threads report in any order: the count only grows.
    m_changedEnded = std::max(m_changedEnded, ended);
    m_changedTotal = total;
    // One event for a burst of changes.
    if (m_rowsPosted) {
        return;
    }
    if (!m_pView->Post(PLAN_EVENT_ROWS)) {
        LOG_ERROR("post PLAN_EVENT_ROWS failed");
        return;
    }
    m_rowsPosted = true;
}

void CPlanModel::OnPlanEnded(const PlanSummary& /*summary*/) {
    if (!m_pView->Post(PLAN_EVENT_ENDED)) {
        LOG_ERROR("post PLAN_EVENT_ENDED failed");
    }
}

void CPlanModel::OnEvent(PlanEvent event) {
    switch (event) {
    case PLAN_EVENT_ROWS:
        TakeRows();
        break;
    case PLAN_EVENT_ENDED:
        OnRunEnded();
        break;
    case PLAN_EVENT_CONFIRMED:
        OnConfirmed();
        break;
    }
}

void CPlanModel::TakeRows() {
    std::vector<std::pair<size_t, PlanRow>> changed;
    size_t ended = 0;
    size_t total = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        changed.swap(m_changed);
        ended = m_changedEnded;
        total = m_changedTotal;
        m_rowsPosted = false;
    }
    if (changed.empty()) {
        return;
    }
    for (const auto& entry : changed) {
        if (entry.first >= m_rows.size()) {
            continue;
        }
        m_rows[entry.first] = entry.second;
        m_pView->RowChanged(static_cast<int>(entry.first));
        if (Changed(entry.second)) {
            m_pList->OnDeviceMoved(entry.second);
        }
    }
    m_ended = ended;
    m_pView->ShowProgress(static_cast<int>(ended), static_cast<int>(total));
    m_pView->PhaseChanged();
}

void CPlanModel::OnRunEnded() {
    TakeRows();
    m_pRunner->Wait();
    m_rows = m_pRunner->Rows();
    m_pView->RowsReset();
    const PlanSummary summary = SummarizePlan(m_rows);
    m_ended = summary.changed + summary.refused + summary.noAnswer;
    m_pView->ShowProgress(static_cast<int>(m_ended), static_cast<int>(m_total));
    if (summary.changed == 0) {
        SetPhase(PLAN_PHASE_ENDED);
        return;
    }
    StartConfirm();
}

void CPlanModel::StartConfirm() {
    // The search ends once every changed device has answered at its new address, else after
    // the search window.
    std::set<std::string> awaited;
    for (const PlanRow& row : m_rows) {
        if (Changed(row)) {
            awaited.insert(
                FoundKey(row.device.m_serialNo, row.device.m_macAddr, HostToIpText(row.ip)));
        }
    }
    SetPhase(PLAN_PHASE_CONFIRMING);
    IDiscoveryClient* pClient = m_pClient;
    IPlanView* pView = m_pView;
    std::vector<CDiscoveryBean>* pFound = &m_found;
    std::mutex* pLock = &m_lock;
    m_confirmWorker = std::thread([pClient, pView, pFound, pLock, awaited]() mutable {
        CDeviceCollector collector(SearchRange(), [&awaited](const CDiscoveryBean& device) {
            awaited.erase(FoundKey(device.m_serialNo, device.m_macAddr, device.m_ipAddr));
            return awaited.empty();
        });
        pClient->Attach(&collector);
        SendSearch(pClient, SearchRange());
        collector.Wait(kConfirmWindowMs);
        pClient->Detach(&collector);
        {
            std::lock_guard<std::mutex> guard(*pLock);
            *pFound = collector.Devices();
        }
        if (!pView->Post(PLAN_EVENT_CONFIRMED)) {
            LOG_ERROR("post PLAN_EVENT_CONFIRMED failed");
        }
    });
}

void CPlanModel::OnConfirmed() {
    if (m_confirmWorker.joinable()) {
        m_confirmWorker.join();
    }
    std::vector<CDiscoveryBean> found;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        found.swap(m_found);
    }
    ConfirmPlanRows(found, &m_rows);
    const PlanSummary summary = SummarizePlan(m_rows);
    LOG_INFO("plan confirmed(%s)", PlanSummaryText(summary).c_str());
    m_pView->RowsReset();
    SetPhase(PLAN_PHASE_ENDED);
}
