#pragma once

// The main window of both programs without a toolkit: the searches and their window, the
// records that arrive and the slices that list them, the rows and their order, and the device
// commands with what they show. A window implements IScoutcamView: it renders what the model
// tells, runs the dialogs the model asks for, posts and times what the model hands it, and
// feeds the user's input to the model. Every rule lives here, once.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/common_secret.h"
#include "front/front_device_list.h"
#include "front/front_live.h"
#include "front/front_marks.h"
#include "front/front_plan.h"
#include "front/front_plan_model.h"
#include "front/front_request.h"
#include "front/front_search.h"
#include "mc/mc_client.h"

// What the model posts to its own window thread.
enum ModelEvent {
    EVENT_RECORDS,       // the client queued records: list them
    EVENT_SEARCH_ENDED,  // the search window closed: tell what it found
    EVENT_COMMAND_DONE,  // a device command's request ended; the value is its result
};

enum ModelTimer {
    TIMER_SEARCH,  // the search window
    TIMER_SLICE,   // the next slice of queued records
};

// The commands of a row's menu, in the menu's order: those for one device, then those for the
// selected rows and the list.
enum DeviceCommand {
    CMD_EDIT_ADDRESS,
    CMD_RESTORE_PASSWORD,
    CMD_BROWSE_WEB_PAGE,
    CMD_ASSIGN_ADDRESSES,
    CMD_IMPORT_PLAN,
    CMD_EXPORT_LIST,
    CMD_COUNT,
};

// The formats of "Export List...".
enum ExportFormat { EXPORT_CSV, EXPORT_JSON };

// What Edit Network Address asks the user: the device's new settings (host byte order), filled
// with what the dialog opens with, and the administrator password typed. nets: the networks of
// the interface the device answered on, from which the dialog suggests the mask of an address
// (SuggestMask) as it is typed.
struct AddressForm {
    uint32_t ip = 0;
    uint32_t mask = 0;
    uint32_t gateway = 0;
    CSecretText password;
    std::vector<LocalNet> nets;
};

// What a window does for the model. Post may be called on any thread; everything else is
// called on the window thread. Texts are UTF-8.
class IScoutcamView {
public:
    virtual ~IScoutcamView() = default;

    // Has the window thread call the model's OnEvent(event, value) soon, in the order of
    // posting. false when it cannot.
    virtual bool Post(ModelEvent event, int value) = 0;
    // The model's OnTimer(timer) once, ms from now; starting a running timer restarts it.
    virtual void StartTimer(ModelTimer timer, int ms) = 0;
    virtual void StopTimer(ModelTimer timer) = 0;

    // The list: rows [first, first + count) were appended at its end; every row changed (the
    // list was emptied or reordered); one row's cells changed; the rows' marks may have changed
    // (they are drawn again as they are shown).
    virtual void RowsAppended(int first, int count) = 0;
    virtual void RowsReset() = 0;
    virtual void RowChanged(int row) = 0;
    virtual void RowsRedraw() = 0;
    // The header's mark: the list is sorted by that list column.
    virtual void ShowSortMark(int column, bool ascending) = 0;
    // The number beside "Total:", with what the list marks.
    virtual void ShowTotal(const std::string& text) = 0;
    // The status line: a notice about the search or the selected row; empty clears it.
    virtual void ShowStatus(const std::string& text) = 0;
    // New rows came in: the list takes the keyboard focus.
    virtual void FocusList() = 0;

    // The wait window with its text, modal over the window; returns at once.
    virtual void ShowWait(const std::string& text) = 0;
    virtual void CloseWait() = 0;

    // Modal steps; each returns once the user has answered. false: cancelled. AskRange opens
    // on the range last searched, else on *pRange; AskNewAddress on the form's values.
    virtual bool AskRange(SearchRange* pRange) = 0;
    virtual bool AskNewAddress(const CDiscoveryBean& device, AddressForm* pForm) = 0;
    virtual bool AskSerialCode(const CDiscoveryBean& device, CSecretText* pSerialCode) = 0;
    virtual void ShowMessage(const std::string& text, MessageIcon icon) = 0;
    // A question with Yes (the default, Enter) and No; true for Yes.
    virtual bool AskYesNo(const std::string& text) = 0;
    // Hands the address to the default browser, or says that none could be started.
    virtual void OpenUrl(const std::string& url) = 0;
    // "Assign Addresses...": the first address, mask and gateway, opening on the form's values;
    // note tells which devices get them; nets as in AddressForm.
    virtual bool AskAssignForm(const std::string& note, const std::vector<LocalNet>& nets,
                               AssignForm* pForm) = 0;
    // The plan file to import, and the file and format to export the list to (UTF-8 paths).
    virtual bool AskPlanFile(std::string* pPath) = 0;
    virtual bool AskExportFile(std::string* pPath, ExportFormat* pFormat) = 0;
    // The plan window over the main window, on the rows (CPlanModel); returns when it closes.
    virtual void OpenPlan(std::vector<PlanRow> rows) = 0;
    virtual void SetClipboardText(const std::string& text) = 0;

    // The search window has ended and what it found is shown; a command has shown its result.
    virtual void SearchEnded() {}
    virtual void CommandEnded(int /*result*/) {}
};

// The list's columns: column 0 holds each row's index as it was last written and stays
// hidden; column c > 0 shows the device list's column c - 1.
const int kListColumnCount = DEVICE_COL_COUNT + 1;
enum ColumnAlign { ALIGN_LEFT, ALIGN_CENTER };
struct ListColumn {
    int titleId;  // 0: no title
    int width;    // pixels
    ColumnAlign align;
};
const ListColumn& GetListColumn(int column);

// A row menu's item: its text (with its mnemonic marked by '&') and command, and whether a
// separator stands before it.
struct MenuItem {
    const char* text;
    DeviceCommand command;
    bool separatorBefore;
};
const MenuItem& GetDeviceMenuItem(int index);
// Whether a command can be chosen with that many rows selected: a command for one device with
// at most one, Assign Addresses with at least one, the others always.
bool DeviceCommandEnabled(DeviceCommand command, size_t selectedRows);

class CScoutcamModel : public IObserver<CDiscoveryBean>, public IPlanList {
public:
    enum SearchMode { SEARCH_AUTO = 0, SEARCH_EXACT = 1 };
    static constexpr int kSearchWindowMs = 3000;

    CScoutcamModel(IDiscoveryClient* pClient, IScoutcamView* pView);
    // Calls Close.
    ~CScoutcamModel() override;

    // The window is ready to show what the model tells: the count and the standing notices.
    void Start();
    CScoutcamModel(const CScoutcamModel&) = delete;
    CScoutcamModel& operator=(const CScoutcamModel&) = delete;

    // The window is going: no record arrives after it and a running command is waited for, so
    // that nothing is posted to the view any more. The view calls it first thing as it is
    // destroyed.
    void Close();

    // A client thread: queues a copy of the record for the window thread.
    void Update(const CDiscoveryBean* pData) override;

    // Window thread: the user's input.
    void OnAutoSearch();
    void OnExactSearch();
    // A click on a list column's header: ascending first, reversed by each further click.
    // *pSelectedRows, the rows selected before, become the rows where those devices are now.
    void OnSortBy(int column, std::vector<int>* pSelectedRows);
    void OnDeviceCommand(int row, DeviceCommand command);
    // A command of the row menu, opened on a row with the rows selected (in any order): the
    // commands for one device act on that row, the others on the selected rows or the list.
    void OnMenuCommand(DeviceCommand command, int row, const std::vector<int>& selectedRows);
    // Ctrl+C: the selected rows, as shown, to the clipboard as tab-separated text.
    void OnCopyRows(const std::vector<int>& selectedRows);
    // The selection moved to a row (-1: none): the status line tells its marks.
    void OnRowSelected(int row);
    // Esc in the window: whether it is to close. With rows in the list the user confirms.
    bool ConfirmQuit();
    // The window closes: the list is emptied.
    void OnQuit();
    // The Live check box (on when the window opens): while it is on, the devices' announcements
    // update the list between searches and during them; off, only searches list devices.
    void OnLive(bool on);

    // Window thread: what the view was asked to post or time.
    void OnEvent(ModelEvent event, int value);
    void OnTimer(ModelTimer timer);

    // Window thread: what the view shows.
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    // A cell's text (UTF-8, GetDeviceCell); empty for a row that does not exist.
    std::string CellText(int row, int column) const;
    // The colours of a row, 0xRRGGBB: its background by index, or by its mark (an address in
    // conflict, a device this computer cannot reach); its text dark on them, in any theme.
    uint32_t RowBackground(int row) const;
    uint32_t RowForeground(int row) const;
    // Why a row is marked (its tooltip); empty for a row without a mark.
    std::string RowNote(int row) const;
    // The record behind a row; null for a row that does not exist.
    const CDiscoveryBean* RecordOfRow(int row) const;
    int Total() const { return m_total; }
    SearchMode Mode() const { return m_mode; }
    bool Searching() const { return m_searching; }
    bool CommandRunning() const { return m_worker.joinable(); }
    bool Live() const { return m_liveOn; }
    int SortColumn() const { return m_sortColumn; }
    bool SortAscending() const { return m_sortAscending; }

    // IPlanList: the plan window's view of the list.
    std::vector<CDiscoveryBean> ListedDevices() const override;
    void OnDeviceMoved(const PlanRow& row) override;

private:
    using Clock = std::chrono::steady_clock;
    using RecordBatch = std::vector<std::unique_ptr<CDiscoveryBean>>;
    struct Row {
        int key;           // of the record in m_devices
        int writtenIndex;  // the row's index when its cells were last written
    };

    void ClearList();
    void StartSearch(SearchMode mode, const SearchRange& range);
    void OnSearchTimer();
    // The search window has closed and every queued record is listed.
    void FinishSearch();
    void OnSearchEnded();
    // Takes up to `most` queued records; false when none are left queued after them.
    bool TakePending(size_t most, RecordBatch& batch);
    void ScheduleSlice();
    void ListSlice();
    // Appends a row for each answer of the batch that the device list takes, and follows the
    // announcements; true when listed rows changed.
    bool ListRecords(const RecordBatch& batch);
    // Appends a row for the record when the device list takes it; its key, or -1.
    int AppendRow(const CDiscoveryBean& record);
    // A Hello or Bye: a device not listed joins the list, a listed one moves, leaves or comes
    // back. true when a listed row changed.
    bool ListAnnouncement(const CDiscoveryBean& record);
    // The row of a key shows the record now (a new address, a device's new fields).
    void RewriteRow(int key, const CDiscoveryBean& record);
    void ShowTotal();
    // Slices lists rows [first, RowCount()): tells the view.
    void ShowAppended(int first);
    int RowOfKey(int key) const;
    bool Exact() const { return m_mode == SEARCH_EXACT; }
    // Where a command for the device goes; false (and the user told why) when it cannot go.
    bool TargetOf(const CDiscoveryBean& record, RequestTarget* pTarget);

    // The dialog opens on the device's address, or on what was typed before (pTyped) after a
    // refusal.
    void EditNetworkAddress(int row, const AddressForm* pTyped);
    void RestorePassword(int row);
    void BrowseWebPage(int row);
    // The records of rows, in list order.
    std::vector<CDiscoveryBean> RecordsOfRows(std::vector<int> rows) const;
    // The dialog opens on what was typed before after a refusal (pTyped).
    void AssignAddresses(const std::vector<int>& selectedRows, const AssignForm* pTyped);
    void ImportPlan();
    void ExportList();
    // Runs the request on a worker behind the wait window; OnCommandDone shows the end.
    void StartRequest(DeviceCommand command, DeviceRequest request);
    void OnCommandDone(int result);
    void ShowResult(int result);

    IDiscoveryClient* m_pClient;
    IScoutcamView* m_pView;

    SearchMode m_mode = SEARCH_AUTO;
    bool m_searching = false;
    bool m_draining = false;  // the window has closed; queued records are still being listed
    int m_total = 0;
    // Notices of the search and the program (reverse-path filters, where the log is) that the
    // status line shows when the selected row has none of its own.
    std::string m_notice;
    // The record behind each row, under its key, with the search's range; the rows in the
    // order shown.
    CDeviceList m_devices;
    CConflictIndex m_conflicts;
    // Live updates: whether the check box is on; whether answers are listed (a search window
    // is open; answers after it are for another search's eyes); the devices heard since the
    // search, each listed one's key; the rows that joined by their Hello, and those that left,
    // with the clock text of their Bye.
    std::atomic<bool> m_liveOn{true};
    std::atomic<bool> m_takeAnswers{false};
    CLiveDevices m_live;
    std::map<std::string, int> m_keyOfDevice;
    std::set<int> m_joined;
    std::map<int, std::string> m_leftAt;
    std::vector<Row> m_rows;
    int m_sortColumn = 0;
    bool m_sortAscending = true;

    // Records that the client handed over and the list does not hold yet, and whether an
    // EVENT_RECORDS or the next slice is on its way to list them.
    std::mutex m_pendingLock;
    std::deque<std::unique_ptr<CDiscoveryBean>> m_pending;
    // Rows listed, for the queue's bound: listed and queued records together stay within the
    // list's cap, so that a flood costs bounded memory and listing it bounded time.
    std::atomic<size_t> m_listed{0};
    bool m_queueFull = false;  // said once per search
    bool m_reportPosted = false;
    bool m_sliceDue = false;
    Clock::time_point m_lastSlice;

    // The running device command: its worker, what a successful address change writes into
    // its row, and whether the device then answered at its new address.
    std::thread m_worker;
    DeviceCommand m_command = CMD_COUNT;
    int m_commandKey = -1;
    DeviceAddress m_commandAddress;
    AddressForm m_commandForm;  // the settings typed, without the password
    std::atomic<bool> m_commandAnswers{false};
};
