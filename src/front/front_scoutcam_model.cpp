#include "front/front_scoutcam_model.h"

#include <algorithm>

#include "common/common_error.h"
#include "common/common_log.h"
#include "front/front_address.h"
#include "front/front_export.h"
#include "front/front_file.h"
#include "front/front_log.h"
#include "front/front_plan_csv.h"
#include "front/front_sort.h"
#include "front/front_strings.h"

namespace {

// Queued records are listed in slices of about this many milliseconds, taken this many at a
// time, with at least a pause between two slices: painting, input and the search timer get
// their turn, and the list is redrawn a few times a second, not after every record of a
// trickle or every slice of a burst, while the discovery client still reads the answers.
const int kListSliceMs = 20;
const int kListPauseMs = 40;
const size_t kListBatch = 256;

const ListColumn kListColumns[kListColumnCount] = {
    {0, 0, ALIGN_CENTER},
    {IDS_COL_IP, 120, ALIGN_LEFT},
    {IDS_COL_TYPE, 120, ALIGN_LEFT},
    {IDS_COL_SERIAL, 200, ALIGN_LEFT},
    {IDS_COL_MAC, 200, ALIGN_LEFT},
    {IDS_COL_VERSION, 150, ALIGN_LEFT},
    {IDS_COL_INTERFACE, 200, ALIGN_LEFT},
};

// Marked rows, on backgrounds of their own; the text on every row is dark, as all the
// backgrounds are light, so that a dark theme's light text never stands on them.
const uint32_t kConflictBackground = 0xFFD9A8;     // amber
const uint32_t kUnreachableBackground = 0xDCDCF5;  // lavender
const uint32_t kJoinedBackground = 0xD4F2D4;       // light green: announced since the search
const uint32_t kRowText = 0x000000;
const uint32_t kLeftRowText = 0x767676;  // greyed, still readable on every background

const MenuItem kDeviceMenu[CMD_COUNT] = {
    {"&Edit Network Address...", CMD_EDIT_ADDRESS, false},
    {"&Restore Device Password...", CMD_RESTORE_PASSWORD, false},
    {"&Browse Web Page", CMD_BROWSE_WEB_PAGE, false},
    {"&Assign Addresses...", CMD_ASSIGN_ADDRESSES, true},
    {"&Import Plan...", CMD_IMPORT_PLAN, false},
    {"E&xport List...", CMD_EXPORT_LIST, false},
};

// A refusal with one line per problem.
std::string ProblemsText(const std::string& title, const std::vector<std::string>& problems) {
    std::string text = title;
    for (const std::string& problem : problems) {
        text += "\n" + problem;
    }
    return text;
}

}  // namespace

const ListColumn& GetListColumn(int column) {
    return kListColumns[std::clamp(column, 0, kListColumnCount - 1)];
}

const MenuItem& GetDeviceMenuItem(int index) {
    return kDeviceMenu[std::clamp(index, 0, CMD_COUNT - 1)];
}

bool DeviceCommandEnabled(DeviceCommand command, size_t selectedRows) {
    switch (command) {
    case CMD_EDIT_ADDRESS:
    case CMD_RESTORE_PASSWORD:
    case CMD_BROWSE_WEB_PAGE:
        return selectedRows <= 1;
    case CMD_ASSIGN_ADDRESSES:
        return selectedRows >= 1;
    case CMD_IMPORT_PLAN:
    case CMD_EXPORT_LIST:
    case CMD_COUNT:
        break;
    }
    return true;
}

CScoutcamModel::CScoutcamModel(IDiscoveryClient* pClient, IScoutcamView* pView)
    : m_pClient(pClient), m_pView(pView) {}

CScoutcamModel::~CScoutcamModel() {
    Close();
}

void CScoutcamModel::Start() {
    if (m_liveOn) {
        m_pClient->Attach(this);  // announcements are listed before the first search too
    }
    m_notice = GetProgramLogNote();
    m_pView->ShowStatus(m_notice);
    ShowTotal();
}

void CScoutcamModel::Close() {
    m_pClient->Detach(this);
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

void CScoutcamModel::ClearList() {
    m_devices.Clear();
    m_conflicts.Clear();
    m_rows.clear();
    m_live.Clear();
    m_keyOfDevice.clear();
    m_joined.clear();
    m_leftAt.clear();
    m_listed = 0;
    // New rows come in the order of arrival, which the mark of the hidden index column tells.
    m_sortColumn = 0;
    m_sortAscending = true;
    m_pView->RowsReset();
    m_pView->ShowSortMark(m_sortColumn, m_sortAscending);
    m_total = 0;
    ShowTotal();
}

void CScoutcamModel::ShowTotal() {
    const std::string conflicts = ConflictCountText(m_conflicts);
    const std::string count =
        m_leftAt.empty()
            ? std::to_string(m_total)
            : FormatResTextWith(IDS_TOTAL_LEFT, {std::to_string(m_total - m_leftAt.size()),
                                                 std::to_string(m_leftAt.size())});
    m_pView->ShowTotal(count + (conflicts.empty() ? "" : ", " + conflicts));
}

void CScoutcamModel::OnAutoSearch() {
    StartSearch(SEARCH_AUTO, SearchRange());
}

void CScoutcamModel::OnExactSearch() {
    SearchRange range = LocalRange(m_pClient->LocalNetworks());
    if (!m_pView->AskRange(&range)) {
        return;
    }
    range.exact = true;
    StartSearch(SEARCH_EXACT, range);
}

void CScoutcamModel::StartSearch(SearchMode mode, const SearchRange& range) {
    ClearList();
    m_mode = mode;
    {
        std::lock_guard<std::mutex> guard(m_pendingLock);
        m_queueFull = false;
    }
    m_notice = GetProgramLogNote();
    for (const std::string& name : m_pClient->StrictReturnPathInterfaces()) {
        m_notice += (m_notice.empty() ? "" : " ") + ReturnPathText(name);
    }
    const std::string live = m_liveOn ? LiveStateText(m_pClient->Live()) : std::string();
    m_notice += (m_notice.empty() || live.empty() ? "" : " ") + live;
    m_pView->ShowStatus(m_notice);
    m_takeAnswers = true;
    m_pClient->Attach(this);
    m_devices.SetRange(range);
    SendSearch(m_pClient, range);
    m_searching = true;
    m_pView->ShowWait(LoadResText(IDS_SEARCHING));
    m_pView->StartTimer(TIMER_SEARCH, kSearchWindowMs);
}

void CScoutcamModel::OnSearchTimer() {
    m_pView->StopTimer(TIMER_SEARCH);
    m_takeAnswers = false;
    if (!m_liveOn) {
        m_pClient->Detach(this);
    }
    // Records queued before the detach are still listed, in slices, so that the window stays
    // responsive; the wait window stays up and the count is final when it closes.
    m_draining = true;
    ScheduleSlice();
    if (!m_sliceDue) {
        FinishSearch();
    }
}

void CScoutcamModel::FinishSearch() {
    m_draining = false;
    m_pView->CloseWait();
    m_searching = false;
    // The result comes once the wait window is gone and this handler has returned.
    if (!m_pView->Post(EVENT_SEARCH_ENDED, 0)) {
        LOG_ERROR("post search end failed");
    }
}

void CScoutcamModel::OnSearchEnded() {
    if (m_rows.empty()) {
        // Probes the system refused say why nothing answered.
        const std::string notSent = NotSentText(m_pClient->LastSearchSends());
        m_pView->ShowMessage(notSent.empty() ? LoadResText(IDS_NO_DEVICE) : notSent, ICON_WARNING);
    }
    m_pView->SearchEnded();
}

void CScoutcamModel::Update(const CDiscoveryBean* pData) {
    // Answers count within a search window, announcements while Live is on.
    if (pData->m_kind == RECORD_ANSWER ? !m_takeAnswers : !m_liveOn) {
        return;
    }
    std::unique_ptr<CDiscoveryBean> pDiscoveryData(new (std::nothrow) CDiscoveryBean(*pData));
    if (!pDiscoveryData) {
        LOG_ERROR("new pDiscoveryData failed");
        return;
    }
    std::lock_guard<std::mutex> guard(m_pendingLock);
    if (m_pending.size() + m_listed >= kMaxListedDevices) {
        if (!m_queueFull) {
            m_queueFull = true;
            LOG_WARN("device list full(%lu), further records dropped",
                     static_cast<unsigned long>(kMaxListedDevices));
        }
        return;
    }
    m_pending.push_back(std::move(pDiscoveryData));
    // One event for a whole burst of records.
    if (m_reportPosted) {
        return;
    }
    if (!m_pView->Post(EVENT_RECORDS, 0)) {
        LOG_ERROR("post EVENT_RECORDS failed");
        m_pending.pop_back();
        return;
    }
    m_reportPosted = true;
}

bool CScoutcamModel::TakePending(size_t most, RecordBatch& batch) {
    std::lock_guard<std::mutex> guard(m_pendingLock);
    while (batch.size() < most && !m_pending.empty()) {
        batch.push_back(std::move(m_pending.front()));
        m_pending.pop_front();
    }
    if (m_pending.empty()) {
        m_reportPosted = false;  // the next record posts a new report
        return false;
    }
    return true;
}

void CScoutcamModel::ScheduleSlice() {
    if (m_sliceDue) {
        return;  // the next slice is already due
    }
    {
        std::lock_guard<std::mutex> guard(m_pendingLock);
        if (m_pending.empty()) {
            return;  // listed already, when the search window ended
        }
    }
    const auto since =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_lastSlice).count();
    m_sliceDue = true;
    m_pView->StartTimer(TIMER_SLICE, static_cast<int>(std::max<int64_t>(0, kListPauseMs - since)));
}

void CScoutcamModel::ListSlice() {
    m_sliceDue = false;
    const Clock::time_point start = Clock::now();
    // One change of the list's row count for the whole slice: the list's own work per change
    // (scroll bars, layout) is then paid once, not once per batch.
    const int first = RowCount();
    bool more = true;
    bool changed = false;
    while (more && Clock::now() - start < std::chrono::milliseconds(kListSliceMs)) {
        RecordBatch batch;
        more = TakePending(kListBatch, batch);
        changed = ListRecords(batch) || changed;
    }
    ShowAppended(first);
    if (changed) {
        m_pView->RowsRedraw();
        ShowTotal();
    }
    m_lastSlice = Clock::now();
    if (more) {
        m_sliceDue = true;
        m_pView->StartTimer(TIMER_SLICE, kListPauseMs);
    } else if (m_draining) {
        FinishSearch();
    }
}

void CScoutcamModel::ShowAppended(int first) {
    if (RowCount() == first) {
        return;
    }
    const size_t conflicts = m_conflicts.ConflictCount();
    m_pView->RowsAppended(first, RowCount() - first);
    // A new row may put listed rows in conflict; their marks are drawn again.
    if (conflicts > 0) {
        m_pView->RowsRedraw();
    }
    ShowTotal();
    // Only a search's rows take the focus: a device that joins must not take it from a dialog.
    if (m_searching) {
        m_pView->FocusList();
    }
}

bool CScoutcamModel::ListRecords(const RecordBatch& batch) {
    bool changed = false;
    for (const auto& pRecord : batch) {
        if (pRecord->m_kind != RECORD_ANSWER) {
            changed = ListAnnouncement(*pRecord) || changed;
            continue;
        }
        const int key = AppendRow(*pRecord);
        // The device is known to the live list: a later Bye or Hello finds its row, and a
        // device that had left is back.
        std::string previous;
        m_live.Classify(*pRecord, std::string(), &previous);
        const auto known = m_keyOfDevice.emplace(LiveIdentity(*pRecord), key).first;
        if (known->second < 0) {
            known->second = key;
        } else if (key < 0 && m_leftAt.erase(known->second) > 0) {
            m_conflicts.Add(known->second, *m_devices.Find(known->second));
            changed = true;
        }
    }
    m_listed = m_devices.Size();
    return changed;
}

int CScoutcamModel::AppendRow(const CDiscoveryBean& record) {
    // New rows go to the end of the list; the list is not sorted as they come in.
    const int key = m_devices.Add(record);
    if (key >= 0) {
        m_conflicts.Add(key, record);
        m_rows.push_back({key, RowCount()});
        ++m_total;
    }
    return key;
}

bool CScoutcamModel::ListAnnouncement(const CDiscoveryBean& record) {
    const std::string clock = LiveClockText();
    std::string previous;
    const LiveEvent event = m_live.Classify(record, clock, &previous);
    if (event == LIVE_EVENT_NONE) {
        return false;
    }
    const std::string identity = LiveIdentity(record);
    const auto found = m_keyOfDevice.find(identity);
    if (found == m_keyOfDevice.end() || found->second < 0) {
        if (event == LIVE_EVENT_BYE) {
            return false;
        }
        const int key = AppendRow(record);
        if (key >= 0) {
            m_keyOfDevice[identity] = key;
            m_joined.insert(key);
        }
        return false;
    }
    const int key = found->second;
    const CDiscoveryBean* pListed = m_devices.Find(key);
    if (pListed == nullptr) {
        return false;
    }
    // A device that left uses its address no more: it is in no conflict until it is back.
    if (event == LIVE_EVENT_BYE) {
        m_leftAt[key] = clock;
        m_conflicts.Remove(key);
        return true;
    }
    if (m_leftAt.erase(key) > 0) {
        m_conflicts.Add(key, *pListed);
    }
    if (!(*pListed == record)) {
        RewriteRow(key, record);
    }
    return true;
}

void CScoutcamModel::RewriteRow(int key, const CDiscoveryBean& record) {
    m_devices.Replace(key, record);
    m_conflicts.Replace(key, record);
}

void CScoutcamModel::OnEvent(ModelEvent event, int value) {
    switch (event) {
    case EVENT_RECORDS:
        ScheduleSlice();
        break;
    case EVENT_SEARCH_ENDED:
        OnSearchEnded();
        break;
    case EVENT_COMMAND_DONE:
        OnCommandDone(value);
        break;
    }
}

void CScoutcamModel::OnTimer(ModelTimer timer) {
    switch (timer) {
    case TIMER_SEARCH:
        OnSearchTimer();
        break;
    case TIMER_SLICE:
        m_pView->StopTimer(TIMER_SLICE);
        ListSlice();
        break;
    }
}

void CScoutcamModel::OnSortBy(int column, std::vector<int>* pSelectedRows) {
    if (column < 0 || column >= kListColumnCount) {
        return;
    }
    m_sortAscending = !(column == m_sortColumn && m_sortAscending);
    m_sortColumn = column;
    // The rows in their new order, each by the row it was; the hidden index column orders by
    // arrival, every device column by its own rule (front_sort).
    std::vector<int> order(m_rows.size());
    for (size_t row = 0; row < order.size(); ++row) {
        order[row] = static_cast<int>(row);
    }
    if (column == 0) {
        std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
            return m_sortAscending
                       ? m_rows[static_cast<size_t>(a)].key < m_rows[static_cast<size_t>(b)].key
                       : m_rows[static_cast<size_t>(b)].key < m_rows[static_cast<size_t>(a)].key;
        });
    } else {
        SortRows(
            &order, [this](int row) -> const CDiscoveryBean& { return *RecordOfRow(row); },
            column - 1, m_sortAscending);
    }
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    std::vector<int> newRowOf(m_rows.size());
    for (int oldRow : order) {
        newRowOf[static_cast<size_t>(oldRow)] = static_cast<int>(sorted.size());
        sorted.push_back(m_rows[static_cast<size_t>(oldRow)]);
    }
    m_rows.swap(sorted);
    for (int& row : *pSelectedRows) {
        row = row >= 0 && row < RowCount() ? newRowOf[static_cast<size_t>(row)] : -1;
    }
    m_pView->ShowSortMark(m_sortColumn, m_sortAscending);
    m_pView->RowsReset();
}

std::string CScoutcamModel::CellText(int row, int column) const {
    const CDiscoveryBean* pRecord = RecordOfRow(row);
    if (pRecord == nullptr) {
        return std::string();
    }
    if (column == 0) {
        return std::to_string(m_rows[static_cast<size_t>(row)].writtenIndex);
    }
    return GetDeviceCell(*pRecord, column - 1);
}

uint32_t CScoutcamModel::RowBackground(int row) const {
    const CDiscoveryBean* pRecord = RecordOfRow(row);
    if (pRecord == nullptr) {
        return RowBackgroundRgb(row);
    }
    if (m_conflicts.InConflict(*pRecord)) {
        return kConflictBackground;
    }
    if (ReachOf(*pRecord, Exact()) == REACH_NO) {
        return kUnreachableBackground;
    }
    if (m_joined.count(m_rows[static_cast<size_t>(row)].key) != 0) {
        return kJoinedBackground;
    }
    return RowBackgroundRgb(row);
}

uint32_t CScoutcamModel::RowForeground(int row) const {
    return RecordOfRow(row) != nullptr && m_leftAt.count(m_rows[static_cast<size_t>(row)].key) != 0
               ? kLeftRowText
               : kRowText;
}

std::string CScoutcamModel::RowNote(int row) const {
    const CDiscoveryBean* pRecord = RecordOfRow(row);
    if (pRecord == nullptr) {
        return std::string();
    }
    std::string note;
    const auto add = [&note](const std::string& text) {
        note += (note.empty() || text.empty() ? "" : " ") + text;
    };
    const int key = m_rows[static_cast<size_t>(row)].key;
    const auto left = m_leftAt.find(key);
    if (left != m_leftAt.end()) {
        add(LeftAtText(left->second) + ".");
    }
    add(ConflictText(m_conflicts, *pRecord));
    add(ReachText(*pRecord, Exact()));
    if (m_joined.count(key) != 0) {
        add(LoadResText(IDS_JOINED));
    }
    return note;
}

void CScoutcamModel::OnRowSelected(int row) {
    const std::string note = RowNote(row);
    m_pView->ShowStatus(note.empty() ? m_notice : note);
}

const CDiscoveryBean* CScoutcamModel::RecordOfRow(int row) const {
    if (row < 0 || row >= RowCount()) {
        return nullptr;
    }
    return m_devices.Find(m_rows[static_cast<size_t>(row)].key);
}

int CScoutcamModel::RowOfKey(int key) const {
    for (int row = 0; row < RowCount(); ++row) {
        if (m_rows[static_cast<size_t>(row)].key == key) {
            return row;
        }
    }
    return -1;
}

bool CScoutcamModel::ConfirmQuit() {
    return m_rows.empty() ||
           m_pView->AskYesNo(FormatResText(IDS_QUIT_CONFIRM, std::to_string(RowCount())));
}

void CScoutcamModel::OnLive(bool on) {
    m_liveOn = on;
    if (on) {
        m_pClient->Attach(this);
    } else if (!m_takeAnswers) {
        m_pClient->Detach(this);
    }
}

void CScoutcamModel::OnQuit() {
    m_devices.Clear();
    m_conflicts.Clear();
    m_rows.clear();
    LOG_INFO("exit the program");
}

void CScoutcamModel::OnDeviceCommand(int row, DeviceCommand command) {
    if (RecordOfRow(row) == nullptr) {
        LOG_WARN("no device in row(%d)", row);
        return;
    }
    switch (command) {
    case CMD_EDIT_ADDRESS:
        EditNetworkAddress(row, nullptr);
        break;
    case CMD_RESTORE_PASSWORD:
        RestorePassword(row);
        break;
    case CMD_BROWSE_WEB_PAGE:
        BrowseWebPage(row);
        break;
    case CMD_ASSIGN_ADDRESSES:
        AssignAddresses({row}, nullptr);
        break;
    case CMD_IMPORT_PLAN:
        ImportPlan();
        break;
    case CMD_EXPORT_LIST:
        ExportList();
        break;
    case CMD_COUNT:
        LOG_WARN("unknown command(%d)", static_cast<int>(command));
        break;
    }
}

bool CScoutcamModel::TargetOf(const CDiscoveryBean& record, RequestTarget* pTarget) {
    const int refusal =
        DeviceCommandTarget(Exact(), record, m_conflicts.InConflict(record), pTarget);
    if (refusal != 0) {
        LOG_WARN("device(%s) cannot be reached(%d)", record.m_ipAddr.c_str(), refusal);
        m_pView->ShowMessage(FormatResText(refusal, record.m_ipAddr), ICON_WARNING);
        return false;
    }
    return true;
}

void CScoutcamModel::EditNetworkAddress(int row, const AddressForm* pTyped) {
    const CDiscoveryBean record = *RecordOfRow(row);
    RequestTarget target;
    if (!TargetOf(record, &target)) {
        return;
    }
    AddressForm form;
    form.nets = record.m_localNets;
    if (pTyped != nullptr) {
        form.ip = pTyped->ip;
        form.mask = pTyped->mask;
        form.gateway = pTyped->gateway;
    } else if (ParseIpv4(record.m_ipAddr, &form.ip)) {  // else blank: no IPv4 address
        form.mask = SuggestMask(form.ip, form.nets);
    }
    if (!m_pView->AskNewAddress(record, &form)) {
        return;
    }
    m_commandKey = m_rows[static_cast<size_t>(row)].key;
    m_commandForm.ip = form.ip;
    m_commandForm.mask = form.mask;
    m_commandForm.gateway = form.gateway;
    const DeviceAddress newAddr = MakeDeviceAddress(form.ip, form.mask, form.gateway);
    DeviceRequest request;
    const int ret = MakeAddressRequest(m_pClient, target, record, form.password, newAddr, &request);
    if (ret != RESULT_OK) {
        ShowResult(ret);
        EditNetworkAddress(row, &m_commandForm);
        return;
    }
    m_commandAddress = newAddr;
    // A "Succeed" may come from any host of the segment: the device must answer at its new
    // address too.
    const DeviceIdentity device = MakeDeviceIdentity(record);
    IDiscoveryClient* pClient = m_pClient;
    std::atomic<bool>* pAnswers = &m_commandAnswers;
    const uint32_t newIp = form.ip;
    StartRequest(CMD_EDIT_ADDRESS, [request, device, pClient, pAnswers, newIp]() {
        const int result = request();
        *pAnswers =
            result == RESULT_OK && DeviceAnswersAt(pClient, device, newIp, kConfirmWindowMs);
        return result;
    });
}

void CScoutcamModel::RestorePassword(int row) {
    const CDiscoveryBean record = *RecordOfRow(row);
    RequestTarget target;
    if (!TargetOf(record, &target)) {
        return;
    }
    CSecretText serialCode;
    if (!m_pView->AskSerialCode(record, &serialCode)) {
        return;
    }
    LOG_INFO("start resume password");
    m_commandKey = -1;
    StartRequest(CMD_RESTORE_PASSWORD,
                 MakePasswordRequest(m_pClient, target, record, std::move(serialCode)));
}

void CScoutcamModel::StartRequest(DeviceCommand command, DeviceRequest request) {
    m_command = command;
    m_pView->ShowWait(LoadResText(IDS_BEING_MODIFIED));
    // The worker sees only its own copies; the result comes back as a posted event.
    IScoutcamView* pView = m_pView;
    m_worker = std::thread([pView, request]() {
        const int result = request();
        if (!pView->Post(EVENT_COMMAND_DONE, result)) {
            LOG_ERROR("post command result(%d) failed", result);
        }
    });
}

void CScoutcamModel::OnCommandDone(int result) {
    if (m_worker.joinable()) {
        m_worker.join();
    }
    m_pView->CloseWait();
    if (m_command != CMD_EDIT_ADDRESS) {
        ShowResult(result);
        m_pView->CommandEnded(result);
        return;
    }
    const CDiscoveryBean* pRecord = m_devices.Find(m_commandKey);
    if (result == RESULT_OK && pRecord != nullptr) {
        CDiscoveryBean changed = *pRecord;
        changed.m_ipAddr = m_commandAddress.m_ipAddr;
        RewriteRow(m_commandKey, changed);
        const int row = RowOfKey(m_commandKey);
        m_rows[static_cast<size_t>(row)].writtenIndex = row;
        m_pView->RowChanged(row);
        // The change may end a conflict, or start one, of other rows; the status line tells the
        // changed row's marks as they are now.
        m_pView->RowsRedraw();
        ShowTotal();
        OnRowSelected(row);
    }
    const bool answers = m_commandAnswers;
    m_pView->ShowMessage(AddressChangeText(result, answers, m_commandAddress),
                         result == RESULT_OK && answers ? ICON_INFORMATION : ICON_WARNING);
    m_pView->CommandEnded(result);
    // Refused or unanswered: the dialog opens again with what was typed, but the password.
    const int row = RowOfKey(m_commandKey);
    if (result != RESULT_OK && row >= 0) {
        const AddressForm typed = std::move(m_commandForm);
        EditNetworkAddress(row, &typed);
    }
}

void CScoutcamModel::ShowResult(int result) {
    m_pView->ShowMessage(GetErrMsg(result), result == RESULT_OK ? ICON_INFORMATION : ICON_WARNING);
}

void CScoutcamModel::BrowseWebPage(int row) {
    const CDiscoveryBean& record = *RecordOfRow(row);
    // A device outside this computer's networks cannot be reached: a browser would time out.
    const std::string unreachable = ReachText(record, Exact());
    if (!unreachable.empty()) {
        m_pView->ShowMessage(unreachable, ICON_WARNING);
        return;
    }
    m_pView->OpenUrl(WebPageUrl(record));
}

void CScoutcamModel::OnMenuCommand(DeviceCommand command, int row,
                                   const std::vector<int>& selectedRows) {
    if (!DeviceCommandEnabled(command, selectedRows.size())) {
        LOG_WARN("command(%d) refused with rows(%zu) selected", static_cast<int>(command),
                 selectedRows.size());
        m_pView->ShowMessage(LoadResText(IDS_MANY_SELECTED), ICON_WARNING);
        return;
    }
    switch (command) {
    case CMD_ASSIGN_ADDRESSES:
        AssignAddresses(selectedRows, nullptr);
        break;
    case CMD_IMPORT_PLAN:
        ImportPlan();
        break;
    case CMD_EXPORT_LIST:
        ExportList();
        break;
    default:
        OnDeviceCommand(row, command);
        break;
    }
}

std::vector<CDiscoveryBean> CScoutcamModel::RecordsOfRows(std::vector<int> rows) const {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<CDiscoveryBean> records;
    for (int row : rows) {
        const CDiscoveryBean* pRecord = RecordOfRow(row);
        if (pRecord != nullptr) {
            records.push_back(*pRecord);
        }
    }
    return records;
}

void CScoutcamModel::OnCopyRows(const std::vector<int>& selectedRows) {
    const std::vector<CDiscoveryBean> records = RecordsOfRows(selectedRows);
    if (records.empty()) {
        return;
    }
    m_pView->SetClipboardText(FormatTabSeparated(records));
}

std::vector<CDiscoveryBean> CScoutcamModel::ListedDevices() const {
    std::vector<CDiscoveryBean> records;
    records.reserve(m_rows.size());
    for (const Row& row : m_rows) {
        const CDiscoveryBean* pRecord = m_devices.Find(row.key);
        if (pRecord != nullptr) {
            records.push_back(*pRecord);
        }
    }
    return records;
}

void CScoutcamModel::OnDeviceMoved(const PlanRow& planRow) {
    for (int row = 0; row < RowCount(); ++row) {
        const int key = m_rows[static_cast<size_t>(row)].key;
        const CDiscoveryBean* pRecord = m_devices.Find(key);
        if (pRecord == nullptr || !(*pRecord == planRow.device)) {
            continue;
        }
        CDiscoveryBean changed = *pRecord;
        changed.m_ipAddr = HostToIpText(planRow.ip);
        m_devices.Replace(key, changed);
        m_conflicts.Replace(key, changed);
        m_rows[static_cast<size_t>(row)].writtenIndex = row;
        m_pView->RowChanged(row);
        m_pView->RowsRedraw();
        ShowTotal();
        return;
    }
}

void CScoutcamModel::AssignAddresses(const std::vector<int>& selectedRows,
                                     const AssignForm* pTyped) {
    const std::vector<CDiscoveryBean> selected = RecordsOfRows(selectedRows);
    if (selected.empty()) {
        return;
    }
    AssignForm form;
    if (pTyped != nullptr) {
        form = *pTyped;
    }
    const std::vector<LocalNet> nets = m_pClient->LocalNetworks();
    const std::string note = FormatResText(IDS_ASSIGN_DEVICES, std::to_string(selected.size()));
    if (!m_pView->AskAssignForm(note, selected.front().m_localNets, &form)) {
        return;
    }
    std::vector<PlanRow> rows;
    std::vector<std::string> problems;
    if (BuildAssignPlan(form, selected, ListedDevices(), nets, &rows, &problems) != RESULT_OK) {
        LOG_WARN("assign addresses refused(problems:%zu)", problems.size());
        m_pView->ShowMessage(ProblemsText(LoadResText(IDS_ASSIGN_REFUSED), problems), ICON_WARNING);
        AssignAddresses(selectedRows, &form);
        return;
    }
    LOG_INFO("assign addresses(devices:%zu)", rows.size());
    m_pView->OpenPlan(std::move(rows));
}

void CScoutcamModel::ImportPlan() {
    std::string path;
    if (!m_pView->AskPlanFile(&path)) {
        return;
    }
    std::string bytes;
    if (ReadFileBytes(path, kMaxPlanBytes, &bytes) != RESULT_OK) {
        m_pView->ShowMessage(FormatResText(IDS_FILE_READ_FAILED, path), ICON_WARNING);
        return;
    }
    std::vector<PlanRow> rows;
    std::vector<std::string> problems;
    if (ReadPlanCsv(bytes, &rows, &problems) != RESULT_OK) {
        LOG_WARN("plan file refused(problems:%zu)", problems.size());
        m_pView->ShowMessage(ProblemsText(FormatResText(IDS_PLAN_FILE_REFUSED, path), problems),
                             ICON_WARNING);
        return;
    }
    MatchPlanRows(ListedDevices(), &rows);
    LOG_INFO("plan imported(rows:%zu)", rows.size());
    m_pView->OpenPlan(std::move(rows));
}

void CScoutcamModel::ExportList() {
    std::string path;
    ExportFormat format = EXPORT_CSV;
    if (!m_pView->AskExportFile(&path, &format)) {
        return;
    }
    const std::vector<CDiscoveryBean> records = ListedDevices();
    const std::string text =
        format == EXPORT_JSON ? FormatJson(records, Exact()) : FormatCsv(records, Exact());
    if (WriteFileBytes(path, text) != RESULT_OK) {
        m_pView->ShowMessage(FormatResText(IDS_FILE_WRITE_FAILED, path), ICON_WARNING);
        return;
    }
    LOG_INFO("list exported(devices:%zu)", records.size());
}
