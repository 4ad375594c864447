// The main window's model on the fake client, through a view that records what it is told and
// answers the dialogs from a script: the searches and their window, the list and its order,
// and the device commands.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/common_error.h"
#include "common/common_util.h"
#include "fake_client.h"
#include "front/front_address.h"
#include "front/front_export.h"
#include "front/front_scoutcam_model.h"
#include "front/front_strings.h"

namespace {

// A window that only records: posted events wait in a queue until the test runs them, timers
// until the test fires them; dialogs answer from the functions the test sets.
class CRecordingView : public IScoutcamView {
public:
    bool Post(ModelEvent event, int value) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_posted.emplace_back(event, value);
        m_postedEvent.notify_all();
        return true;
    }
    void StartTimer(ModelTimer timer, int ms) override { timers[timer] = ms; }
    void StopTimer(ModelTimer timer) override { timers.erase(timer); }
    void RowsAppended(int first, int count) override {
        appended.emplace_back(first, count);
        rows += count;
    }
    void RowsReset() override {
        ++resets;
        rows = pModel->RowCount();
    }
    void RowChanged(int row) override { changed.push_back(row); }
    void RowsRedraw() override { ++redraws; }
    void ShowSortMark(int column, bool ascending) override { sortMark = {column, ascending}; }
    void ShowTotal(const std::string& text) override { total = text; }
    void ShowStatus(const std::string& text) override { status = text; }
    void FocusList() override {}
    void ShowWait(const std::string& text) override {
        EXPECT_TRUE(wait.empty()) << "a second wait window over " << wait;
        wait = text;
        waits.push_back(text);
    }
    void CloseWait() override { wait.clear(); }
    bool AskRange(SearchRange* pRange) override {
        ++dialogs;
        return onRange && onRange(pRange);
    }
    bool AskNewAddress(const CDiscoveryBean& device, AddressForm* pForm) override {
        ++dialogs;
        dialogDevice = device;
        return onAddress && onAddress(pForm);
    }
    bool AskSerialCode(const CDiscoveryBean& device, CSecretText* pSerialCode) override {
        ++dialogs;
        dialogDevice = device;
        return onSerial && onSerial(pSerialCode);
    }
    void ShowMessage(const std::string& text, MessageIcon icon) override {
        messages.emplace_back(text, icon);
    }
    bool AskYesNo(const std::string& text) override {
        questions.push_back(text);
        return yes;
    }
    void OpenUrl(const std::string& url) override { urls.push_back(url); }
    bool AskAssignForm(const std::string& note, const std::vector<LocalNet>&,
                       AssignForm* pForm) override {
        ++dialogs;
        assignNote = note;
        return onAssign && onAssign(pForm);
    }
    bool AskPlanFile(std::string* pPath) override {
        ++dialogs;
        *pPath = filePath;
        return !filePath.empty();
    }
    bool AskExportFile(std::string* pPath, ExportFormat* pFormat) override {
        ++dialogs;
        *pPath = filePath;
        *pFormat = exportFormat;
        return !filePath.empty();
    }
    void OpenPlan(std::vector<PlanRow> plan) override { plans.push_back(std::move(plan)); }
    void SetClipboardText(const std::string& text) override { clipboard = text; }
    void SearchEnded() override { ++searchesEnded; }
    void CommandEnded(int result) override { commandResults.push_back(result); }

    // Runs the posted events in their order, also those that running them posts.
    void RunPosted() {
        for (;;) {
            std::pair<ModelEvent, int> next;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                if (m_posted.empty()) {
                    return;
                }
                next = m_posted.front();
                m_posted.pop_front();
            }
            pModel->OnEvent(next.first, next.second);
        }
    }
    // Waits until an event is posted (by a command's worker); false after 5 s.
    bool WaitPosted() {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_postedEvent.wait_for(guard, std::chrono::seconds(5),
                                      [this]() { return !m_posted.empty(); });
    }
    size_t PostedCount() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_posted.size();
    }
    // Fires a running timer as its time comes.
    bool Fire(ModelTimer timer) {
        if (timers.count(timer) == 0) {
            return false;
        }
        timers.erase(timer);
        pModel->OnTimer(timer);
        return true;
    }

    CScoutcamModel* pModel = nullptr;
    std::map<ModelTimer, int> timers;
    std::vector<std::pair<int, int>> appended;
    int rows = 0;
    int resets = 0;
    std::vector<int> changed;
    int redraws = 0;
    std::string status;
    std::pair<int, bool> sortMark{-1, false};
    std::string total;
    std::string wait;
    std::vector<std::string> waits;
    int dialogs = 0;
    CDiscoveryBean dialogDevice;
    std::function<bool(SearchRange*)> onRange;
    std::function<bool(AddressForm*)> onAddress;
    std::function<bool(CSecretText*)> onSerial;
    std::function<bool(AssignForm*)> onAssign;
    std::string assignNote;
    std::string filePath;
    ExportFormat exportFormat = EXPORT_CSV;
    std::vector<std::vector<PlanRow>> plans;
    std::string clipboard;
    std::vector<std::pair<std::string, MessageIcon>> messages;
    std::vector<std::string> urls;
    std::vector<std::string> questions;
    bool yes = false;
    int searchesEnded = 0;
    std::vector<int> commandResults;

private:
    std::mutex m_lock;
    std::condition_variable m_postedEvent;
    std::deque<std::pair<ModelEvent, int>> m_posted;
};

// Live updates off, the window as the searches alone make it; LiveModel below turns them on.
class ScoutcamModel : public ::testing::Test {
protected:
    explicit ScoutcamModel(bool live = false) : m_model(&m_client, &m_view) {
        m_view.pModel = &m_model;
        m_model.OnLive(live);
        m_model.Start();
    }

    // A search whose probes the fleet answers at once; the window then ends.
    void Search(const std::vector<CDiscoveryBean>& fleet, bool exact = false) {
        m_client.SetFleet(fleet);
        if (exact) {
            m_model.OnExactSearch();
        } else {
            m_model.OnAutoSearch();
        }
        EndWindow();
    }

    void EndWindow() {
        ASSERT_TRUE(m_model.Searching());
        ASSERT_EQ(m_view.wait, LoadResText(IDS_SEARCHING));
        ASSERT_EQ(m_view.timers[TIMER_SEARCH], CScoutcamModel::kSearchWindowMs);
        const int ended = m_view.searchesEnded;
        ASSERT_TRUE(m_view.Fire(TIMER_SEARCH));
        EXPECT_EQ(m_client.Attached(), m_model.Live());
        // What was queued when the window closed is listed in slices behind the wait window.
        while (m_view.timers.count(TIMER_SLICE) != 0) {
            EXPECT_FALSE(m_view.wait.empty());
            m_view.Fire(TIMER_SLICE);
        }
        EXPECT_TRUE(m_view.wait.empty());
        EXPECT_FALSE(m_model.Searching());
        m_view.RunPosted();
        EXPECT_EQ(m_view.searchesEnded, ended + 1);
    }

    std::vector<std::string> Column(int column) {
        std::vector<std::string> cells;
        for (int row = 0; row < m_model.RowCount(); ++row) {
            cells.push_back(m_model.CellText(row, column));
        }
        return cells;
    }

    // Runs a device command on a row; a command that sends a request is waited for.
    void Command(int row, DeviceCommand command) {
        const size_t before = m_client.Requests().size();
        m_model.OnDeviceCommand(row, command);
        if (!m_model.CommandRunning()) {
            EXPECT_EQ(m_client.Requests().size(), before);
            return;
        }
        EXPECT_EQ(m_view.wait, LoadResText(IDS_BEING_MODIFIED));
        ASSERT_TRUE(m_view.WaitPosted());
        m_view.RunPosted();
        EXPECT_FALSE(m_model.CommandRunning());
        EXPECT_TRUE(m_view.wait.empty());
    }

    CFakeClient m_client;
    CRecordingView m_view;
    CScoutcamModel m_model;
};

TEST_F(ScoutcamModel, StartsEmptyAndSendsNothing) {
    EXPECT_EQ(m_model.RowCount(), 0);
    EXPECT_TRUE(m_client.Searches().empty());
    EXPECT_FALSE(m_client.Attached());
    std::vector<int> titles;
    std::vector<int> widths;
    for (int c = 0; c < kListColumnCount; ++c) {
        titles.push_back(GetListColumn(c).titleId);
        widths.push_back(GetListColumn(c).width);
    }
    EXPECT_EQ(titles, (std::vector<int>{0, IDS_COL_IP, IDS_COL_TYPE, IDS_COL_SERIAL, IDS_COL_MAC,
                                        IDS_COL_VERSION, IDS_COL_INTERFACE}));
    EXPECT_EQ(widths, (std::vector<int>{0, 120, 120, 200, 200, 150, 200}));
    EXPECT_EQ(GetListColumn(0).align, ALIGN_CENTER);
    std::vector<std::string> menu;
    for (int i = 0; i < CMD_COUNT; ++i) {
        menu.push_back(GetDeviceMenuItem(i).text);
        EXPECT_EQ(GetDeviceMenuItem(i).command, i);
    }
    EXPECT_EQ(menu,
              (std::vector<std::string>{"&Edit Network Address...", "&Restore Device Password...",
                                        "&Browse Web Page", "&Assign Addresses...",
                                        "&Import Plan...", "E&xport List..."}));
}

TEST_F(ScoutcamModel, AutoSearchListsEachDeviceOnceInArrivalOrder) {
    const CDiscoveryBean a = TypedDevice("198.18.0.10", "IPC-A", "SN-A", "0012abcdef01");
    const CDiscoveryBean aOther =
        TypedDevice("198.18.0.10", "IPC-A", "SN-A", "0012abcdef01", "V1.0", 1);
    const CDiscoveryBean b = TypedDevice("198.18.0.11", "IPC-B", "SN-B", "abc");
    const CDiscoveryBean aVersion =
        TypedDevice("198.18.0.10", "IPC-A", "SN-A", "0012abcdef01", "V2.0");
    Search({a, a, b, aOther, b, aVersion, a});
    ASSERT_EQ(m_client.Searches().size(), size_t(1));
    EXPECT_EQ(m_client.Searches()[0], std::make_pair(0u, 0u));
    // A differing field makes a row of its own, even at the same address.
    EXPECT_EQ(m_model.RowCount(), 4);
    EXPECT_EQ(m_view.rows, 4);
    EXPECT_EQ(m_model.Total(), 4);
    EXPECT_EQ(m_view.total, "4");
    EXPECT_EQ(Column(0), (std::vector<std::string>{"0", "1", "2", "3"}));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"198.18.0.10", "198.18.0.11", "198.18.0.10",
                                                   "198.18.0.10"}));
    EXPECT_EQ(Column(4), (std::vector<std::string>{"00-12-AB-CD-EF-01", "AB-C", "00-12-AB-CD-EF-01",
                                                   "00-12-AB-CD-EF-01"}));
    EXPECT_EQ(Column(5), (std::vector<std::string>{"V1.0", "V1.0", "V1.0", "V2.0"}));
    ASSERT_NE(m_model.RecordOfRow(2), nullptr);
    EXPECT_TRUE(*m_model.RecordOfRow(2) == aOther);
    EXPECT_EQ(m_model.RecordOfRow(4), nullptr);
    EXPECT_TRUE(m_view.messages.empty());
    EXPECT_EQ(m_view.sortMark, std::make_pair(0, true));

    // Records after the search window are not shown.
    m_client.Deliver({TypedDevice("198.18.0.99", "IPC-Z", "SN-Z", "ff")});
    m_view.RunPosted();
    EXPECT_FALSE(m_view.Fire(TIMER_SLICE));
    EXPECT_EQ(m_model.RowCount(), 4);

    // A new search empties the list first, also when it finds nothing, and says so.
    Search({});
    EXPECT_EQ(m_model.RowCount(), 0);
    EXPECT_EQ(m_view.rows, 0);
    EXPECT_EQ(m_view.total, "0");
    ASSERT_EQ(m_view.messages.size(), size_t(1));
    EXPECT_EQ(m_view.messages[0].first, "No device answered the search.");
}

// Probes that the system refused: the search's end says where to and why instead of "No
// device answered the search."; with a device listed nothing is said.
TEST_F(ScoutcamModel, ProbesThatCouldNotBeSentAreNamedAtTheSearchsEnd) {
    const auto sends = [](uint32_t sent, uint32_t refused, SendFailure failure, int error,
                          const char* pFirst, const char* pLast,
                          std::vector<std::string> interfaces) {
        SearchSends s;
        s.sent = sent;
        s.refused = refused;
        s.failure = failure;
        s.systemError = error;
        s.firstRefused = pFirst != nullptr ? IpTextToHost(pFirst) : 0;
        s.lastRefused = pLast != nullptr ? IpTextToHost(pLast) : 0;
        s.refusedInterfaces = std::move(interfaces);
        return s;
    };
    const struct {
        const char* name;
        SearchSends sends;
        bool device;
        const char* shown;  // null: nothing
    } cases[] = {
        {"all sent", sends(11, 0, SEND_FAILURE_NONE, 0, nullptr, nullptr, {}), false,
         "No device answered the search."},
        {"range without route",
         sends(0, 11, SEND_NO_ROUTE, 101, "192.168.1.60", "192.168.1.70", {}), false,
         "The probes could not be sent to 192.168.1.60 to 192.168.1.70: no route to that "
         "network"},
        {"one address", sends(0, 1, SEND_NOT_PERMITTED, 1, "10.1.2.3", "10.1.2.3", {}), false,
         "The probe could not be sent to 10.1.2.3: permission denied"},
        {"every interface", sends(0, 4, SEND_NETWORK_DOWN, 100, nullptr, nullptr, {"eth0", "eth1"}),
         false, "The probes could not be sent to the local networks: the network is down"},
        {"some interfaces", sends(2, 4, SEND_FAILURE_OTHER, 105, nullptr, nullptr, {"eth1", "wg0"}),
         false,
         "The probes could not be sent through eth1, wg0: refused by the system (error 105)"},
        {"a device answered", sends(5, 6, SEND_NO_ROUTE, 101, "192.168.1.60", "192.168.1.65", {}),
         true, nullptr},
    };
    for (const auto& c : cases) {
        m_client.SetSearchSends(c.sends);
        m_view.messages.clear();
        Search(c.device ? std::vector<CDiscoveryBean>{FakeDevice("198.18.0.10", "S")}
                        : std::vector<CDiscoveryBean>{});
        if (c.shown == nullptr) {
            EXPECT_TRUE(m_view.messages.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(m_view.messages.size(), size_t(1)) << c.name;
        EXPECT_EQ(m_view.messages[0].first, c.shown) << c.name;
        EXPECT_EQ(m_view.messages[0].second, ICON_WARNING) << c.name;
    }
}

TEST_F(ScoutcamModel, RecordsWithinTheWindowAreListedInSlices) {
    m_model.OnAutoSearch();
    m_client.Deliver(
        {TypedDevice("198.18.0.1", "t", "1", "1"), TypedDevice("198.18.0.2", "t", "2", "2")});
    m_client.Deliver({TypedDevice("198.18.0.3", "t", "3", "3")});
    // One report for the burst, then one slice, due after the pause since the last one.
    EXPECT_EQ(m_view.PostedCount(), size_t(1));
    m_view.RunPosted();
    ASSERT_EQ(m_view.timers.count(TIMER_SLICE), size_t(1));
    EXPECT_LE(m_view.timers[TIMER_SLICE], 40);
    EXPECT_EQ(m_model.RowCount(), 0);
    ASSERT_TRUE(m_view.Fire(TIMER_SLICE));
    EXPECT_EQ(m_model.RowCount(), 3);
    EXPECT_EQ(m_view.appended, (std::vector<std::pair<int, int>>{{0, 3}}));
    EXPECT_EQ(m_view.total, "3");
    // The next record posts a new report.
    m_client.Deliver({TypedDevice("198.18.0.4", "t", "4", "4")});
    EXPECT_EQ(m_view.PostedCount(), size_t(1));
    EndWindow();
    EXPECT_EQ(m_model.RowCount(), 4);
}

TEST_F(ScoutcamModel, ABurstQueuedAtTheWindowsEndIsListedAndCountedWhenItEnds) {
    const int devices = 5000;
    std::vector<CDiscoveryBean> records;
    for (int i = 0; i < devices; ++i) {
        records.push_back(NumberedDevice(i));
        records.push_back(NumberedDevice(i));
    }
    Search(records);
    EXPECT_EQ(m_model.RowCount(), devices);
    EXPECT_EQ(m_view.total, std::to_string(devices));
    EXPECT_EQ(m_view.timers.count(TIMER_SLICE), size_t(0));
    for (int row = 0; row < devices; row += 997) {
        EXPECT_TRUE(*m_model.RecordOfRow(row) == records[static_cast<size_t>(2 * row)]);
    }
}

TEST_F(ScoutcamModel, ExactSearchProbesTheRangeAndListsOnlyIt) {
    const std::vector<CDiscoveryBean> fleet{TypedDevice("198.18.0.9", "t", "below", "1"),
                                            TypedDevice("198.18.0.10", "t", "first", "2"),
                                            TypedDevice("198.18.0.20", "t", "last", "3"),
                                            TypedDevice("198.18.0.21", "t", "above", "4"),
                                            TypedDevice("not-an-ip", "t", "text", "5"),
                                            TypedDevice("10.0.0.15", "t", "other", "6"),
                                            TypedDevice("198.18.0.15", "t", "inside", "7")};
    const struct {
        const char* begin;
        const char* end;
        int exactCalls;  // ExactSearch, else one unicast Search
        std::vector<std::string> serials;
    } cases[] = {
        {"198.18.0.10", "198.18.0.20", 1, {"first", "last", "inside"}},
        {"198.18.0.15", "198.18.0.15", 0, {"inside"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.begin);
        const int exactBefore = m_client.ExactCalls();
        m_view.onRange = [&c](SearchRange* pRange) {
            pRange->begin = IpTextToHost(c.begin);
            pRange->end = IpTextToHost(c.end);
            return true;
        };
        Search(fleet, true);
        EXPECT_EQ(m_model.Mode(), CScoutcamModel::SEARCH_EXACT);
        EXPECT_EQ(m_client.ExactCalls() - exactBefore, c.exactCalls);
        EXPECT_EQ(m_client.Searches().back(),
                  std::make_pair(IpTextToHost(c.begin), IpTextToHost(c.end)));
        EXPECT_EQ(Column(1 + DEVICE_COL_SERIAL), c.serials);
    }
    // Cancelling the range dialog keeps rows, mode and range, and sends nothing.
    const size_t searches = m_client.Searches().size();
    m_view.onRange = nullptr;
    m_model.OnExactSearch();
    EXPECT_EQ(m_client.Searches().size(), searches);
    EXPECT_FALSE(m_model.Searching());
    EXPECT_EQ(m_model.RowCount(), 1);
    EXPECT_EQ(m_model.Mode(), CScoutcamModel::SEARCH_EXACT);
    EXPECT_TRUE(m_view.wait.empty());
}

TEST_F(ScoutcamModel, SortingByAColumnKeepsSelectionAndIsStable) {
    Search({TypedDevice("192.168.1.9", "b", "S9", "09"),
            TypedDevice("192.168.1.10", "B", "S10", "10"),
            TypedDevice("10.0.0.1", "a", "S1", "01")});
    const int ip = 1 + DEVICE_COL_IP;
    const int type = 1 + DEVICE_COL_TYPE;
    const struct {
        int column;
        bool ascending;
        std::vector<std::string> ips;
    } clicks[] = {
        // Addresses by their value, not their text.
        {ip, true, {"10.0.0.1", "192.168.1.9", "192.168.1.10"}},
        {ip, false, {"192.168.1.10", "192.168.1.9", "10.0.0.1"}},
        {ip, true, {"10.0.0.1", "192.168.1.9", "192.168.1.10"}},
        // Types without case; "b" and "B" are equal and keep the order they had.
        {type, true, {"10.0.0.1", "192.168.1.9", "192.168.1.10"}},
        {type, false, {"192.168.1.9", "192.168.1.10", "10.0.0.1"}},
    };
    std::vector<int> selected{0};  // the first row listed: 192.168.1.9
    for (const auto& click : clicks) {
        const int resets = m_view.resets;
        m_model.OnSortBy(click.column, &selected);
        EXPECT_EQ(Column(ip), click.ips);
        EXPECT_EQ(m_view.sortMark, std::make_pair(click.column, click.ascending));
        EXPECT_EQ(m_view.resets, resets + 1);
        ASSERT_EQ(selected.size(), size_t(1));
        EXPECT_EQ(m_model.CellText(selected[0], ip), "192.168.1.9");
        // The record behind each row moved with it.
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(m_model.RecordOfRow(row)->m_ipAddr, m_model.CellText(row, ip));
        }
    }
    // A new search lists in the order of arrival again, and the mark says so.
    Search(
        {TypedDevice("198.18.0.9", "b", "S9", "9"), TypedDevice("198.18.0.10", "a", "S10", "10")});
    EXPECT_EQ(Column(ip), (std::vector<std::string>{"198.18.0.9", "198.18.0.10"}));
    EXPECT_EQ(m_view.sortMark, std::make_pair(0, true));
    selected.clear();
    m_model.OnSortBy(ip, &selected);
    EXPECT_EQ(m_view.sortMark, std::make_pair(ip, true));
}

// Each command against each outcome: what is asked, what is sent where, what is shown, and
// whether the row changes.
TEST_F(ScoutcamModel, DeviceCommands) {
    const CDiscoveryBean device =
        TypedDevice("198.19.0.20", "IPC-A", "SN-A", "0012abcdef01", "V7", 1);
    const uint32_t deviceIp = IpTextToHost("198.19.0.20");
    CSecretText cipher;
    ASSERT_EQ(Text2CipherString(CSecretText("pw"), cipher), RESULT_OK);
    const struct {
        const char* name;
        bool exact;  // the list came from an Exact Search
        DeviceCommand command;
        bool confirm;
        const char* password;  // for an address change
        int result;            // the client's answer
        int requestKind;       // 0: nothing is sent
        const char* shown;     // the message; null: none
        MessageIcon icon;
        const char* rowIp;  // the row's address afterwards
    } cases[] = {
        {"address by broadcast", false, CMD_EDIT_ADDRESS, true, "pw", RESULT_OK, 1,
         "Succeed: the device answers at 198.19.0.50 (subnet mask 255.255.0.0, default gateway "
         "198.19.0.1).",
         ICON_INFORMATION, "198.19.0.50"},
        {"address to the device", true, CMD_EDIT_ADDRESS, true, "pw", RESULT_OK, 1,
         "Succeed: the device answers at 198.19.0.50 (subnet mask 255.255.0.0, default gateway "
         "198.19.0.1).",
         ICON_INFORMATION, "198.19.0.50"},
        {"address refused", false, CMD_EDIT_ADDRESS, true, "pw", 11004, 1, "Device password error.",
         ICON_WARNING, "198.19.0.20"},
        {"address timed out", true, CMD_EDIT_ADDRESS, true, "pw", ERR_TIMEOUT, 1, "Timeout",
         ICON_WARNING, "198.19.0.20"},
        {"address cancelled", false, CMD_EDIT_ADDRESS, false, "pw", RESULT_OK, 0, nullptr,
         ICON_WARNING, "198.19.0.20"},
        // 64 characters of two bytes each: 128 bytes, one more than the scrambler takes.
        {"password too long", false, CMD_EDIT_ADDRESS, true,
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
         RESULT_OK, 0, "Invalid parameter", ICON_WARNING, "198.19.0.20"},
        {"password by broadcast", false, CMD_RESTORE_PASSWORD, true, "", RESULT_OK, 2, "Succeed",
         ICON_INFORMATION, "198.19.0.20"},
        {"password refused", true, CMD_RESTORE_PASSWORD, true, "", 11003, 2,
         "Device serial code is invalid.", ICON_WARNING, "198.19.0.20"},
        {"password cancelled", true, CMD_RESTORE_PASSWORD, false, "", RESULT_OK, 0, nullptr,
         ICON_WARNING, "198.19.0.20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_view.onRange = [](SearchRange* pRange) {
            pRange->begin = IpTextToHost("198.19.0.1");
            pRange->end = IpTextToHost("198.19.0.50");
            return true;
        };
        Search({device}, c.exact);
        m_client.SetResult(c.result);
        m_view.messages.clear();
        m_view.changed.clear();
        // The first opening is answered; an opening again (after a refusal) is cancelled.
        std::vector<std::vector<uint32_t>> opened;
        m_view.onAddress = [&c, &opened](AddressForm* pForm) {
            opened.push_back({pForm->ip, pForm->mask, pForm->gateway});
            EXPECT_TRUE(pForm->password.Empty());
            if (opened.size() > 1) {
                return false;
            }
            pForm->ip = IpTextToHost("198.19.0.50");
            pForm->mask = IpTextToHost("255.255.0.0");
            pForm->gateway = IpTextToHost("198.19.0.1");
            pForm->password = CSecretText(c.password);
            return c.confirm;
        };
        m_view.onSerial = [&c](CSecretText* pCode) {
            *pCode = CSecretText("SC-1");
            return c.confirm;
        };
        // The device answers at its new address after a success, except in one case.
        CDiscoveryBean moved = device;
        moved.m_ipAddr = "198.19.0.50";
        m_client.SetFleet({moved});
        const size_t before = m_client.Requests().size();
        Command(0, c.command);
        EXPECT_TRUE(m_view.dialogDevice == device);
        if (c.command == CMD_EDIT_ADDRESS) {
            ASSERT_FALSE(opened.empty());
            // The device's address and the mask that goes with it.
            EXPECT_EQ(opened[0],
                      (std::vector<uint32_t>{deviceIp, IpTextToHost("255.255.255.0"), 0}));
            // Refused (by the device or at once): open again with what was typed.
            const bool again = c.confirm && std::string(c.rowIp) != "198.19.0.50";
            ASSERT_EQ(opened.size(), again ? 2u : 1u);
            if (again) {
                EXPECT_EQ(opened[1], (std::vector<uint32_t>{IpTextToHost("198.19.0.50"),
                                                            IpTextToHost("255.255.0.0"),
                                                            IpTextToHost("198.19.0.1")}));
            }
        }
        const std::vector<CFakeClient::Request> requests = m_client.Requests();
        ASSERT_EQ(requests.size(), before + (c.requestKind != 0 ? 1 : 0));
        if (c.requestKind != 0) {
            const CFakeClient::Request& r = requests.back();
            EXPECT_EQ(r.kind, c.requestKind);
            EXPECT_TRUE(r.target == (c.exact ? RequestTarget(deviceIp) : RequestTarget()));
            EXPECT_EQ(r.device.m_serialNo, "SN-A");
            EXPECT_EQ(r.device.m_deviceId, "0012abcdef01");
            if (c.requestKind == 1) {
                EXPECT_EQ(r.userName, "admin");
                EXPECT_EQ(r.authCode, cipher.View());
                EXPECT_EQ(r.newAddr.m_ipAddr, "198.19.0.50");
                EXPECT_EQ(r.newAddr.m_mask, "255.255.0.0");
                EXPECT_EQ(r.newAddr.m_gateway, "198.19.0.1");
            } else {
                EXPECT_EQ(r.serialCode, "SC-1");
            }
            EXPECT_EQ(m_view.commandResults.back(), c.result);
        }
        if (c.shown == nullptr) {
            EXPECT_TRUE(m_view.messages.empty());
        } else {
            ASSERT_EQ(m_view.messages.size(), size_t(1));
            EXPECT_EQ(m_view.messages[0].first, c.shown);
            EXPECT_EQ(m_view.messages[0].second, c.icon);
        }
        // Only the address changes; the record keeps its other fields.
        EXPECT_EQ(m_model.CellText(0, 1 + DEVICE_COL_IP), c.rowIp);
        EXPECT_EQ(m_model.RecordOfRow(0)->m_foreign, 1);
        EXPECT_EQ(m_model.CellText(0, 1 + DEVICE_COL_VERSION), "V7");
        EXPECT_EQ(m_view.changed.size(), std::string(c.rowIp) == "198.19.0.50" ? 1u : 0u);
    }
}

TEST_F(ScoutcamModel, ACommandOnARowThatMovedBySortingChangesThatDevice) {
    Search(
        {TypedDevice("198.18.0.9", "t", "S9", "9"), TypedDevice("198.18.0.10", "t", "S10", "10")});
    std::vector<int> selected;
    m_model.OnSortBy(1 + DEVICE_COL_SERIAL, &selected);  // "S10" first
    m_view.onAddress = [](AddressForm* pForm) {
        pForm->ip = IpTextToHost("198.18.0.77");
        pForm->mask = IpTextToHost("255.255.0.0");
        return true;
    };
    m_client.SetFleet({TypedDevice("198.18.0.77", "t", "S10", "10")});  // answers there
    Command(0, CMD_EDIT_ADDRESS);
    EXPECT_EQ(m_client.Requests().back().device.m_serialNo, "S10");
    EXPECT_EQ(m_model.CellText(0, 1 + DEVICE_COL_IP), "198.18.0.77");
    EXPECT_EQ(m_model.CellText(1, 1 + DEVICE_COL_IP), "198.18.0.9");
    EXPECT_EQ(m_view.changed, std::vector<int>{0});
}

TEST_F(ScoutcamModel, ASucceedFromADeviceThatDoesNotAnswerThereIsSaidSo) {
    Search({TypedDevice("198.18.0.10", "IPC", "SN-1", "01")});
    m_client.SetFleet({});  // nothing answers at the new address
    m_view.onAddress = [](AddressForm* pForm) {
        pForm->ip = IpTextToHost("198.18.0.60");
        pForm->mask = IpTextToHost("255.255.0.0");
        return true;
    };
    Command(0, CMD_EDIT_ADDRESS);
    ASSERT_EQ(m_view.messages.size(), size_t(1));
    EXPECT_EQ(m_view.messages[0].first,
              "Succeed reported, but the device does not answer at 198.18.0.60 (subnet mask "
              "255.255.0.0, default gateway 0.0.0.0).");
    EXPECT_EQ(m_view.messages[0].second, ICON_WARNING);
    // The device said it took the address: the row shows it.
    EXPECT_EQ(m_model.CellText(0, 1 + DEVICE_COL_IP), "198.18.0.60");
    // The probe went to the new address.
    EXPECT_EQ(m_client.Searches().back(),
              std::make_pair(IpTextToHost("198.18.0.60"), IpTextToHost("198.18.0.60")));
}

// Devices on one address are marked as they come, the total counts the addresses, and an
// address change that ends the conflict takes the mark away; commands for a device in conflict
// after an Exact Search go by broadcast through the interface of its answer.
TEST_F(ScoutcamModel, IpConflictsAreMarkedAndFollowTheRows) {
    CDiscoveryBean a = TypedDevice("198.18.0.64", "IPC", "SN-A", "00:1b:00:00:00:0a");
    CDiscoveryBean b = TypedDevice("198.18.0.64", "IPC", "SN-B", "00:1b:00:00:00:0b");
    CDiscoveryBean c = TypedDevice("198.18.0.65", "IPC", "SN-C", "00:1b:00:00:00:0c");
    for (CDiscoveryBean* pDevice : {&a, &b, &c}) {
        pDevice->m_interface = "eth0";
        pDevice->m_localAddr = "198.18.0.1";
        pDevice->m_localNets = {LocalNet{IpTextToHost("198.18.0.1"), 16}};
    }
    m_model.OnAutoSearch();
    m_client.Deliver({a, c});
    m_view.RunPosted();
    ASSERT_TRUE(m_view.Fire(TIMER_SLICE));
    EXPECT_EQ(m_model.RowBackground(0), RowBackgroundRgb(0));
    EXPECT_EQ(m_view.total, "2");
    const int redraws = m_view.redraws;
    m_client.Deliver({b});
    m_view.RunPosted();
    ASSERT_TRUE(m_view.Fire(TIMER_SLICE));
    // The first row is marked by the third, which came later: it is drawn again.
    EXPECT_GT(m_view.redraws, redraws);
    EXPECT_EQ(m_view.total, "3, IP conflicts: 1");
    for (int row : {0, 2}) {
        EXPECT_NE(m_model.RowBackground(row), RowBackgroundRgb(row));
        EXPECT_EQ(m_model.RowNote(row), "IP conflict: 2 devices use 198.18.0.64");
        EXPECT_EQ(m_model.RowForeground(row), 0x000000u);
    }
    EXPECT_EQ(m_model.RowBackground(1), RowBackgroundRgb(1));
    EXPECT_EQ(m_model.RowNote(1), "");
    m_model.OnRowSelected(2);
    EXPECT_EQ(m_view.status, "IP conflict: 2 devices use 198.18.0.64");
    m_model.OnRowSelected(1);
    EXPECT_EQ(m_view.status, "");
    EndWindow();

    // Moving one of the two away ends the conflict for both.
    m_view.onAddress = [](AddressForm* pForm) {
        pForm->ip = IpTextToHost("198.18.0.70");
        pForm->mask = IpTextToHost("255.255.0.0");
        return true;
    };
    CDiscoveryBean moved = b;
    moved.m_ipAddr = "198.18.0.70";
    m_client.SetFleet({moved});
    m_model.OnRowSelected(2);
    Command(2, CMD_EDIT_ADDRESS);
    EXPECT_TRUE(m_client.Requests().back().target == RequestTarget());
    EXPECT_EQ(m_view.total, "3");
    EXPECT_EQ(m_view.status, "");  // the row's conflict is over
    EXPECT_EQ(m_model.RowBackground(0), RowBackgroundRgb(0));
    EXPECT_EQ(m_model.RowNote(2), "");

    // After an Exact Search, a device in conflict is reached through its interface, not by
    // unicast to the address the others use too.
    m_view.onRange = [](SearchRange* pRange) {
        pRange->begin = IpTextToHost("198.18.0.60");
        pRange->end = IpTextToHost("198.18.0.70");
        return true;
    };
    Search({a, b}, true);
    m_view.onSerial = [](CSecretText* pCode) {
        *pCode = CSecretText("SC");
        return true;
    };
    Command(1, CMD_RESTORE_PASSWORD);
    EXPECT_TRUE(m_client.Requests().back().target ==
                RequestTarget::Through(IpTextToHost("198.18.0.1")));
}

TEST_F(ScoutcamModel, DevicesOutsideTheNetworksAreMarkedAndTheirWebPageIsNotOpened) {
    CDiscoveryBean outside = TypedDevice("192.168.1.64", "IPC", "SN-O", "0a");
    outside.m_interface = "eth0";
    outside.m_localAddr = "198.18.0.1";
    outside.m_localNets = {LocalNet{IpTextToHost("198.18.0.1"), 16}};
    CDiscoveryBean inside = outside;
    inside.m_ipAddr = "198.18.0.20";
    inside.m_serialNo = "SN-I";
    inside.m_xaddrs = {"https://198.18.0.20/onvif/device_service"};
    m_client.SetStrictReturnPath({"eth1"});
    Search({outside, inside});
    EXPECT_EQ(m_view.status, ReturnPathText("eth1"));
    const std::string note =
        "Not in this computer's networks (eth0 198.18.0.1/16): change its address to reach it";
    EXPECT_EQ(m_model.RowNote(0), note);
    EXPECT_NE(m_model.RowBackground(0), RowBackgroundRgb(0));
    EXPECT_EQ(m_model.RowNote(1), "");
    Command(0, CMD_BROWSE_WEB_PAGE);
    Command(1, CMD_BROWSE_WEB_PAGE);
    EXPECT_EQ(m_view.urls, std::vector<std::string>{"https://198.18.0.20"});
    ASSERT_EQ(m_view.messages.size(), size_t(1));
    EXPECT_EQ(m_view.messages[0].first, note);
}

// A flood of records waits in a queue bounded by the list's cap: what is beyond it is dropped
// where it arrives, and listing the rest at the window's end goes in slices.
TEST_F(ScoutcamModel, TheQueueOfRecordsIsBoundedByTheList) {
    m_model.OnAutoSearch();
    std::vector<CDiscoveryBean> flood;
    for (size_t i = 0; i < kMaxListedDevices + 100; ++i) {
        flood.push_back(NumberedDevice(static_cast<int>(i)));
    }
    m_client.Deliver(flood);
    EndWindow();
    EXPECT_EQ(static_cast<size_t>(m_model.RowCount()), kMaxListedDevices);
    EXPECT_EQ(m_model.RecordOfRow(0)->m_serialNo, NumberedDevice(0).m_serialNo);
}

TEST_F(ScoutcamModel, BrowseWebPageOpensTheRowsAddress) {
    Search({TypedDevice("198.18.0.10", "IPC", "SN-1", "01"),
            TypedDevice("198.18.0.11", "IPC", "SN-2", "02")});
    Command(1, CMD_BROWSE_WEB_PAGE);
    Command(5, CMD_BROWSE_WEB_PAGE);  // no such row: nothing
    EXPECT_EQ(m_view.urls, std::vector<std::string>{"http://198.18.0.11"});
    EXPECT_TRUE(m_client.Requests().empty());
    EXPECT_EQ(m_view.dialogs, 0);
}

TEST_F(ScoutcamModel, EscQuitsAnEmptyWindowAtOnceAndAsksWithRowsListed) {
    EXPECT_TRUE(m_model.ConfirmQuit());
    EXPECT_TRUE(m_view.questions.empty());
    Search({TypedDevice("198.18.0.10", "IPC", "SN-1", "01"),
            TypedDevice("198.18.0.11", "IPC", "SN-2", "02")});
    m_view.yes = false;
    EXPECT_FALSE(m_model.ConfirmQuit());
    m_view.yes = true;
    EXPECT_TRUE(m_model.ConfirmQuit());
    EXPECT_EQ(m_view.questions,
              std::vector<std::string>(2, "Quit Scoutcam? The list of 2 devices is not kept."));
    m_model.OnQuit();
    EXPECT_EQ(m_model.RowCount(), 0);
}

TEST_F(ScoutcamModel, ExactSearchOffersThisComputersNetwork) {
    m_client.SetLocalNetworks({LocalNet{IpTextToHost("198.18.0.1"), 16}});
    SearchRange offered;
    m_view.onRange = [&offered](SearchRange* pRange) {
        offered = *pRange;
        return false;
    };
    m_model.OnExactSearch();
    EXPECT_EQ(offered.begin, IpTextToHost("198.18.0.1"));
    EXPECT_EQ(offered.end, IpTextToHost("198.18.0.254"));
}

std::string ReadFileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST_F(ScoutcamModel, TheCommandsForOneDeviceAreRefusedWithSeveralRowsSelected) {
    struct Case {
        DeviceCommand command;
        std::vector<bool> enabled;  // with 0, 1 and 2 rows selected
    } cases[] = {
        {CMD_EDIT_ADDRESS, {true, true, false}},    {CMD_RESTORE_PASSWORD, {true, true, false}},
        {CMD_BROWSE_WEB_PAGE, {true, true, false}}, {CMD_ASSIGN_ADDRESSES, {false, true, true}},
        {CMD_IMPORT_PLAN, {true, true, true}},      {CMD_EXPORT_LIST, {true, true, true}},
    };
    for (const Case& c : cases) {
        for (size_t selected = 0; selected < 3; ++selected) {
            EXPECT_EQ(DeviceCommandEnabled(c.command, selected), c.enabled[selected])
                << c.command << " with " << selected;
        }
    }
    Search({FakeDevice("198.18.0.10", "SN-A"), FakeDevice("198.18.0.11", "SN-B")});
    m_model.OnMenuCommand(CMD_EDIT_ADDRESS, 1, {0, 1});
    EXPECT_EQ(m_view.dialogs, 0);
    ASSERT_EQ(m_view.messages.size(), 1u);
    EXPECT_EQ(m_view.messages[0].first, LoadResText(IDS_MANY_SELECTED));
    m_model.OnMenuCommand(CMD_BROWSE_WEB_PAGE, 1, {1});
    EXPECT_EQ(m_view.urls, std::vector<std::string>{"http://198.18.0.11"});
}

TEST_F(ScoutcamModel, CopyAssignImportAndExportActOnTheSelectedRowsInListOrder) {
    const CDiscoveryBean a = TypedDevice("198.18.0.10", "IPC-A", "SN-A", "0012abcdef01");
    const CDiscoveryBean b = TypedDevice("198.18.0.11", "IPC-B", "SN-B", "0012abcdef02");
    const CDiscoveryBean c = TypedDevice("198.18.0.12", "IPC-C", "SN-C", "0012abcdef03");
    Search({a, b, c});

    // Ctrl+C: the rows as shown, in list order whatever the order of selecting.
    m_model.OnCopyRows({2, 0});
    EXPECT_EQ(m_view.clipboard, FormatTabSeparated({a, c}));

    // Assign Addresses: a refused form opens again with what was typed, then the plan.
    std::vector<AssignForm> forms;
    m_view.onAssign = [&forms](AssignForm* pForm) {
        forms.push_back(*pForm);
        pForm->first = 0xC612000Au;  // 198.18.0.10
        pForm->mask = forms.size() == 1 ? 0x00FF00FFu : 0xFFFFFF00u;
        return true;
    };
    m_model.OnMenuCommand(CMD_ASSIGN_ADDRESSES, 2, {2, 0});
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_EQ(forms[1].mask, 0x00FF00FFu);
    EXPECT_EQ(m_view.assignNote,
              "2 selected devices get addresses from the first address on, in list order.");
    ASSERT_EQ(m_view.messages.size(), 1u);
    EXPECT_EQ(m_view.messages[0].first.rfind(LoadResText(IDS_ASSIGN_REFUSED), 0), 0u);
    ASSERT_EQ(m_view.plans.size(), 1u);
    const std::vector<PlanRow>& assigned = m_view.plans[0];
    ASSERT_EQ(assigned.size(), 2u);
    EXPECT_EQ(assigned[0].device, a);
    EXPECT_EQ(assigned[1].device, c);
    // a moves off .10, which is free then; .11 stays with b.
    EXPECT_EQ(HostToIpText(assigned[0].ip), "198.18.0.10");
    EXPECT_EQ(HostToIpText(assigned[1].ip), "198.18.0.12");

    // A success rewrites the device's row.
    PlanRow moved = assigned[1];
    moved.ip = 0xC6120063u;
    m_model.OnDeviceMoved(moved);
    EXPECT_EQ(Column(1), (std::vector<std::string>{"198.18.0.10", "198.18.0.11", "198.18.0.99"}));
    EXPECT_EQ(m_view.changed.back(), 2);

    // Import Plan: the file's rows matched to the listed devices; a bad file is refused.
    const std::string path = ::testing::TempDir() + "model_plan.csv";
    struct ImportCase {
        const char* text;
        size_t plans;
        const char* message;  // the refusal's first line, or empty
    } imports[] = {
        {"mac,ip,mask,gateway\n00-12-AB-CD-EF-02,198.18.0.50,255.255.255.0,\n"
         "00-12-AB-CD-EF-09,198.18.0.51,255.255.255.0,\n",
         2, ""},
        {"mac,ip,mask\n00-12-AB-CD-EF-02,198.18.0.50,255.255.255.0\n", 2,
         "The plan file %s is refused:"},
    };
    for (const ImportCase& i : imports) {
        {
            std::ofstream file(path, std::ios::binary);
            file << i.text;
        }
        m_view.messages.clear();
        m_view.filePath = path;
        m_model.OnMenuCommand(CMD_IMPORT_PLAN, 0, {0});
        ASSERT_EQ(m_view.plans.size(), i.plans);
        if (*i.message == '\0') {
            EXPECT_TRUE(m_view.messages.empty());
            const std::vector<PlanRow>& imported = m_view.plans.back();
            ASSERT_EQ(imported.size(), 2u);
            EXPECT_EQ(imported[0].match, PLAN_MATCHED);
            EXPECT_EQ(imported[0].device, b);
            EXPECT_EQ(imported[1].match, PLAN_NO_MATCH);
        } else {
            ASSERT_EQ(m_view.messages.size(), 1u);
            EXPECT_EQ(m_view.messages[0].first.rfind(FormatResText(IDS_PLAN_FILE_REFUSED, path), 0),
                      0u);
        }
    }

    // Export List: the listed rows as CSV or JSON, as the chosen type says.
    struct ExportCase {
        ExportFormat format;
        std::string text;
    } exports[] = {
        {EXPORT_CSV, FormatCsv(m_model.ListedDevices(), false)},
        {EXPORT_JSON, FormatJson(m_model.ListedDevices(), false)},
    };
    for (const ExportCase& e : exports) {
        m_view.exportFormat = e.format;
        m_model.OnMenuCommand(CMD_EXPORT_LIST, 0, {0});
        EXPECT_EQ(ReadFileText(path), e.text);
    }
    std::remove(path.c_str());
}

TEST(FrontSearch, TheRangeOfferedIsTheHostsAroundThisComputersFirstAddress) {
    const struct {
        std::vector<LocalNet> nets;
        const char* begin;
        const char* end;
    } cases[] = {
        {{{IpTextToHost("10.1.2.3"), 8}, {IpTextToHost("192.168.1.5"), 24}},
         "10.1.2.1",
         "10.1.2.254"},
        {{{IpTextToHost("192.168.1.5"), 24}}, "192.168.1.1", "192.168.1.254"},
        {{{IpTextToHost("192.168.1.70"), 26}}, "192.168.1.65", "192.168.1.126"},
        {{{IpTextToHost("192.168.1.5"), 32}}, "192.168.1.5", "192.168.1.6"},
        {{}, "0.0.0.0", "0.0.0.0"},
    };
    for (const auto& c : cases) {
        const SearchRange range = LocalRange(c.nets);
        EXPECT_TRUE(range.exact);
        EXPECT_EQ(HostToIpText(range.begin), c.begin);
        EXPECT_EQ(HostToIpText(range.end), c.end);
    }
}

// The window with live updates on, as it opens: announcements between and during searches.
class LiveModel : public ScoutcamModel {
protected:
    LiveModel() : ScoutcamModel(true) {}

    // What the client hands on from the listening socket, listed as the window lists it.
    void Hear(CDiscoveryBean record, RecordKind kind) {
        record.m_kind = kind;
        m_client.Deliver({record});
        m_view.RunPosted();
        while (m_view.Fire(TIMER_SLICE)) {
        }
    }

    static CDiscoveryBean Device(const char* pIp, const char* pSerial, const char* pEndpoint) {
        CDiscoveryBean device = TypedDevice(pIp, "IPC-1", pSerial, pSerial);
        device.m_endpoint = pEndpoint;
        return device;
    }
};

TEST_F(LiveModel, DevicesJoinMoveLeaveAndComeBack) {
    EXPECT_TRUE(m_model.Live());
    EXPECT_TRUE(m_client.Attached());  // from the start, before any search
    const CDiscoveryBean a = Device("198.18.0.10", "SN-A", "urn:uuid:a");
    const CDiscoveryBean b = Device("198.18.0.11", "SN-B", "urn:uuid:b");
    Search({a, b});
    ASSERT_EQ(m_model.RowCount(), 2);
    EXPECT_TRUE(m_client.Attached());

    const struct {
        const char* what;
        CDiscoveryBean record;
        RecordKind kind;
        std::vector<std::string> addresses;  // of the rows, in order
        const char* total;
        std::vector<bool> left;  // greyed rows
    } steps[] = {
        {"a device joins",
         Device("198.18.0.12", "SN-C", "urn:uuid:c"),
         RECORD_HELLO,
         {"198.18.0.10", "198.18.0.11", "198.18.0.12"},
         "3",
         {false, false, false}},
        {"the same Hello again",
         Device("198.18.0.12", "SN-C", "urn:uuid:c"),
         RECORD_HELLO,
         {"198.18.0.10", "198.18.0.11", "198.18.0.12"},
         "3",
         {false, false, false}},
        {"a listed device moves",
         Device("198.18.0.20", "SN-A", "urn:uuid:a"),
         RECORD_HELLO,
         {"198.18.0.20", "198.18.0.11", "198.18.0.12"},
         "3",
         {false, false, false}},
        {"a device leaves",
         Device("0.0.0.0", "", "urn:uuid:b"),
         RECORD_BYE,
         {"198.18.0.20", "198.18.0.11", "198.18.0.12"},
         "2 present, 1 left",
         {false, true, false}},
        {"a device never listed says Bye",
         Device("0.0.0.0", "", "urn:uuid:x"),
         RECORD_BYE,
         {"198.18.0.20", "198.18.0.11", "198.18.0.12"},
         "2 present, 1 left",
         {false, true, false}},
        {"the device comes back",
         Device("198.18.0.11", "SN-B", "urn:uuid:b"),
         RECORD_HELLO,
         {"198.18.0.20", "198.18.0.11", "198.18.0.12"},
         "3",
         {false, false, false}},
        {"a device moves onto another's address",
         Device("198.18.0.12", "SN-A", "urn:uuid:a"),
         RECORD_HELLO,
         {"198.18.0.12", "198.18.0.11", "198.18.0.12"},
         "3, IP conflicts: 1",
         {false, false, false}},
        {"a device in conflict leaves: its address is free",
         Device("0.0.0.0", "", "urn:uuid:c"),
         RECORD_BYE,
         {"198.18.0.12", "198.18.0.11", "198.18.0.12"},
         "2 present, 1 left",
         {false, false, true}},
        {"it comes back",
         Device("198.18.0.12", "SN-C", "urn:uuid:c"),
         RECORD_HELLO,
         {"198.18.0.12", "198.18.0.11", "198.18.0.12"},
         "3, IP conflicts: 1",
         {false, false, false}},
    };
    for (const auto& step : steps) {
        Hear(step.record, step.kind);
        EXPECT_EQ(Column(1), step.addresses) << step.what;
        EXPECT_EQ(m_view.total, step.total) << step.what;
        EXPECT_EQ(m_view.rows, m_model.RowCount()) << step.what;
        for (int row = 0; row < m_model.RowCount(); ++row) {
            EXPECT_EQ(m_model.RowForeground(row) != 0, step.left[static_cast<size_t>(row)])
                << step.what << ", row " << row;
        }
    }
    // The device that joined has a mark of its own, until a mark that matters more.
    const uint32_t joined = m_model.RowBackground(2);
    EXPECT_EQ(m_model.RowBackground(0), joined);  // both in conflict now
    Hear(Device("198.18.0.30", "SN-A", "urn:uuid:a"), RECORD_HELLO);
    EXPECT_NE(m_model.RowBackground(2), RowBackgroundRgb(2));
    EXPECT_NE(m_model.RowNote(2).find(LoadResText(IDS_JOINED)), std::string::npos);
    EXPECT_EQ(m_model.RowNote(1), "");

    Hear(Device("0.0.0.0", "", "urn:uuid:b"), RECORD_BYE);
    const std::string note = m_model.RowNote(1);
    EXPECT_EQ(note.rfind("Left at ", 0), 0u) << note;
    EXPECT_EQ(note.size(), std::string("Left at 14:02:11.").size()) << note;

    // A new search shows the site as it answers: the marks of the last one go.
    Search({a, b});
    EXPECT_EQ(m_model.RowCount(), 2);
    EXPECT_EQ(m_view.total, "2");
    EXPECT_EQ(m_model.RowForeground(1), m_model.RowForeground(0));
    EXPECT_EQ(m_model.RowNote(0), "");
}

TEST_F(LiveModel, AnswersCountOnlyWithinTheSearchWindowAnnouncementsOnlyWhileLive) {
    const CDiscoveryBean a = Device("198.18.0.10", "SN-A", "urn:uuid:a");
    Search({a});
    Hear(Device("198.18.0.11", "SN-B", "urn:uuid:b"), RECORD_ANSWER);  // late: another search's
    EXPECT_EQ(m_model.RowCount(), 1);

    m_model.OnLive(false);
    EXPECT_FALSE(m_client.Attached());
    Hear(Device("198.18.0.12", "SN-C", "urn:uuid:c"), RECORD_HELLO);
    EXPECT_EQ(m_model.RowCount(), 1);

    m_model.OnLive(true);
    Hear(Device("198.18.0.12", "SN-C", "urn:uuid:c"), RECORD_HELLO);
    EXPECT_EQ(m_model.RowCount(), 2);
}

TEST_F(LiveModel, AnnouncedDevicesFollowTheListRule) {
    // An exact search's range holds announced devices as it holds answers; a Hello that equals
    // a listed row in its six fields is that row.
    const CDiscoveryBean a = Device("198.18.0.10", "SN-A", "urn:uuid:a");
    m_view.onRange = [](SearchRange* pRange) {
        pRange->begin = 0xC6120001;  // 198.18.0.1
        pRange->end = 0xC6120014;    // 198.18.0.20
        return true;
    };
    Search({a}, true);
    Hear(Device("198.18.0.50", "SN-B", "urn:uuid:b"), RECORD_HELLO);
    Hear(Device("198.18.0.10", "SN-A", "urn:uuid:other"), RECORD_HELLO);
    EXPECT_EQ(m_model.RowCount(), 1);
    Hear(Device("198.18.0.15", "SN-C", "urn:uuid:c"), RECORD_HELLO);
    EXPECT_EQ(m_model.RowCount(), 2);
}

TEST_F(LiveModel, UnavailableLiveUpdatesAreSaidInTheStatusLine) {
    m_client.SetLive(LIVE_UNAVAILABLE);
    Search({});
    EXPECT_NE(m_view.status.find(LiveStateText(LIVE_UNAVAILABLE)), std::string::npos)
        << m_view.status;
    m_model.OnLive(false);
    m_client.SetFleet({});
    m_model.OnAutoSearch();
    EXPECT_EQ(m_view.status.find(LiveStateText(LIVE_UNAVAILABLE)), std::string::npos);
}

}  // namespace
