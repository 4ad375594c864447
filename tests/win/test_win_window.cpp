// The main window's own plumbing under Wine on the fake client, driven by the messages a user's
// clicks send: buttons, menus and header clicks reach the window model, the list renders the
// model's rows, the dialogs and boxes carry what the model asks and tells. The flows
// themselves are the model's (tests/front).

#include "PlanDlg.h"
#include "ScoutcamDlg.h"
#include "WaitDlg.h"
#include "fake_client.h"
#include "front/front_export.h"
#include "front/front_request.h"
#include "front/front_strings.h"
#include "resource.h"
#include "win_driver.h"
#include "win_text.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs a check every 20 ms on this thread's timer, also inside the modal loops of the dialogs
// a command opens, until it returns true.
class CPoll {
public:
    explicit CPoll(std::function<bool()> check) : m_check(std::move(check)) {
        s_pPoll = this;
        m_timer = SetTimer(nullptr, 0, 20, &CPoll::Tick);
    }
    ~CPoll() {
        KillTimer(nullptr, m_timer);
        s_pPoll = nullptr;
    }
    CPoll(const CPoll&) = delete;
    CPoll& operator=(const CPoll&) = delete;

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        if (s_pPoll != nullptr && !s_pPoll->m_done) {
            s_pPoll->m_done = s_pPoll->m_check();
        }
    }

    static CPoll* s_pPoll;
    std::function<bool()> m_check;
    UINT_PTR m_timer = 0;
    bool m_done = false;
};

CPoll* CPoll::s_pPoll = nullptr;

class WinWindow : public CWinTest {
protected:
    void SetUp() override {
        CWinTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        m_pDlg.reset(new CScoutcamDlg(&m_client));
        m_hWnd = m_pDlg->Create(nullptr);
        ASSERT_NE(m_hWnd, nullptr);
        ShowWindow(m_hWnd, SW_SHOW);
        m_list = GetDlgItem(m_hWnd, IDC_DEVICE_LIST);
    }

    void TearDown() override { m_pDlg.reset(); }

    // Clicks a button and waits until the search window has ended.
    void Search(int button) {
        PostClick(m_hWnd, button);
        ASSERT_TRUE(PumpUntil([this]() { return m_pDlg->Model().Searching(); }));
        ASSERT_TRUE(PumpUntil([this]() { return !m_pDlg->Model().Searching(); }));
        PumpFor(50);
    }

    std::wstring Cell(int row, int column) {
        wchar_t text[256] = {};
        ListView_GetItemText(m_list, row, column, text, 256);
        return text;
    }

    std::vector<std::wstring> Column(int column) {
        std::vector<std::wstring> cells;
        for (int row = 0; row < ListView_GetItemCount(m_list); ++row) {
            cells.push_back(Cell(row, column));
        }
        return cells;
    }

    int SortFormat(int column) {
        HDITEMW item = {};
        item.mask = HDI_FORMAT;
        Header_GetItem(ListView_GetHeader(m_list), column, &item);
        return item.fmt & (HDF_SORTUP | HDF_SORTDOWN);
    }

    // A click on a column's header.
    void ClickHeader(int column) {
        HWND header = ListView_GetHeader(m_list);
        RECT rect = {};
        Header_GetItemRect(header, column, &rect);
        const LPARAM at = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(header, WM_LBUTTONUP, 0, at);
        PumpFor(20);
    }

    COLORREF RowBackground(int row) { return RowColours(row).clrTextBk; }
    COLORREF RowText(int row) { return RowColours(row).clrText; }
    NMLVCUSTOMDRAW RowColours(int row) {
        NMLVCUSTOMDRAW draw = {};
        draw.nmcd.hdr.hwndFrom = m_list;
        draw.nmcd.hdr.idFrom = IDC_DEVICE_LIST;
        draw.nmcd.hdr.code = NM_CUSTOMDRAW;
        draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        draw.nmcd.dwItemSpec = static_cast<DWORD_PTR>(row);
        SendMessageW(m_hWnd, WM_NOTIFY, IDC_DEVICE_LIST, reinterpret_cast<LPARAM>(&draw));
        return draw;
    }

    // A right-click on a row (the list's notification) opens the device menu, which the
    // user leaves without a choice; the command then comes as the menu would send it.
    void ChooseFromMenu(int row, int command) {
        bool menuShown = false;
        CWindowWatch menu(L"#32768", L"", [&menuShown](HWND) {
            menuShown = true;
            EndMenu();
        });
        NMITEMACTIVATE click = {};
        click.hdr.hwndFrom = m_list;
        click.hdr.idFrom = IDC_DEVICE_LIST;
        click.hdr.code = NM_RCLICK;
        click.iItem = row;
        click.iSubItem = 1;
        SendMessageW(m_hWnd, WM_NOTIFY, IDC_DEVICE_LIST, reinterpret_cast<LPARAM>(&click));
        EXPECT_EQ(menuShown, row >= 0);
        EXPECT_EQ(m_pDlg->MenuRow(), row);
        if (command != 0) {
            PostMessageW(m_hWnd, WM_COMMAND, command, 0);
        }
    }

    // The keyboard state a click or key finds: the modifier down (0: none) for this thread.
    void HoldModifier(int modifier) {
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_SHIFT] = keys[VK_CONTROL] = 0;
        if (modifier != 0) {
            keys[modifier] = 0x80;
        }
        SetKeyboardState(keys);
    }

    // A left click on a row's address cell with the modifier held, as the mouse posts it.
    void ClickRow(int row, int modifier) {
        RECT cell = {};
        ListView_GetSubItemRect(m_list, row, 1, LVIR_LABEL, &cell);
        const LPARAM at = MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        const WPARAM keys = modifier == VK_SHIFT     ? MK_SHIFT
                            : modifier == VK_CONTROL ? MK_CONTROL
                                                     : 0;
        HoldModifier(modifier);
        PostMessageW(m_list, WM_LBUTTONUP, keys, at);
        SendMessageW(m_list, WM_LBUTTONDOWN, keys | MK_LBUTTON, at);
        PumpFor(20);
        HoldModifier(0);
    }

    // A key pressed in the list with the modifier held.
    void PressKey(WPARAM key, int modifier) {
        HoldModifier(modifier);
        SendMessageW(m_list, WM_KEYDOWN, key, 1);
        SendMessageW(m_list, WM_KEYUP, key, 0xC0000001);
        HoldModifier(0);
    }

    // A right-click on a row, as the list reports it.
    void RightClickRow(int row) {
        NMITEMACTIVATE click = {};
        click.hdr.hwndFrom = m_list;
        click.hdr.idFrom = IDC_DEVICE_LIST;
        click.hdr.code = NM_RCLICK;
        click.iItem = row;
        click.iSubItem = 1;
        SendMessageW(m_hWnd, WM_NOTIFY, IDC_DEVICE_LIST, reinterpret_cast<LPARAM>(&click));
    }

    CFakeClient m_client;
    std::unique_ptr<CScoutcamDlg> m_pDlg;
    HWND m_hWnd = nullptr;
    HWND m_list = nullptr;
};

TEST_F(WinWindow, StartsEmptyWithoutSearching) {
    EXPECT_EQ(ListView_GetItemCount(m_list), 0);
    EXPECT_EQ(ItemText(m_hWnd, IDC_COUNT), L"0");
    EXPECT_TRUE(m_client.Searches().empty());
    EXPECT_EQ(SortFormat(0), HDF_SORTUP);
    const wchar_t* titles[] = {
        L"",        L"IP Address", L"Type", L"Serial Number", L"Physical Address",
        L"Version", L"Interface"};
    for (int c = 0; c < kListColumnCount; ++c) {
        wchar_t text[64] = {};
        LVCOLUMNW column = {};
        column.mask = LVCF_TEXT;
        column.pszText = text;
        column.cchTextMax = 64;
        ListView_GetColumn(m_list, c, &column);
        EXPECT_STREQ(text, titles[c]);
    }
    EXPECT_EQ(ListView_GetColumnWidth(m_list, 0), 0);
}

TEST_F(WinWindow, AutoSearchListsEachDeviceOnceSortsAndColoursTheRows) {
    CDiscoveryBean newer = FakeDevice("192.168.1.10", "KV2");
    newer.m_version = "V2";
    m_client.SetFleet({FakeDevice("192.168.1.9", "KV1"), FakeDevice("192.168.1.10", "KV2"),
                       FakeDevice("192.168.1.9", "KV1"), FakeDevice("10.0.0.5", "KV3", "abc"),
                       newer});
    bool waitShown = false;
    CWindowWatch wait(L"#32770", L"", [&waitShown](HWND hWnd) {
        waitShown = waitShown || TextOf(GetDlgItem(hWnd, IDC_WAIT_TEXT)) == L"Searching devices...";
    });
    Search(IDC_AUTO_SEARCH);
    EXPECT_TRUE(waitShown);
    EXPECT_EQ(CurrentWait(), nullptr);
    EXPECT_TRUE(IsWindowEnabled(m_hWnd));
    ASSERT_EQ(m_client.Searches().size(), 1u);
    EXPECT_EQ(m_client.Searches()[0].first, 0u);

    // The exact copy is dropped; a record that differs in one field is a row of its own.
    EXPECT_EQ(Column(1), (std::vector<std::wstring>{L"192.168.1.9", L"192.168.1.10", L"10.0.0.5",
                                                    L"192.168.1.10"}));
    EXPECT_EQ(ItemText(m_hWnd, IDC_COUNT), L"4");
    EXPECT_EQ(Cell(0, 4), L"00-12-AB-CD-EF-01");
    EXPECT_EQ(Cell(2, 4), L"AB-C");
    EXPECT_EQ(Cell(3, 5), L"V2");
    EXPECT_EQ(Column(0), (std::vector<std::wstring>{L"0", L"1", L"2", L"3"}));

    // By the model's order (addresses by value), ascending, then reversed by a second click;
    // the mark follows.
    ClickHeader(1);
    EXPECT_EQ(Column(1), (std::vector<std::wstring>{L"10.0.0.5", L"192.168.1.9", L"192.168.1.10",
                                                    L"192.168.1.10"}));
    EXPECT_EQ(SortFormat(1), HDF_SORTUP);
    EXPECT_EQ(SortFormat(0), 0);
    ClickHeader(1);
    EXPECT_EQ(Column(1), (std::vector<std::wstring>{L"192.168.1.10", L"192.168.1.10",
                                                    L"192.168.1.9", L"10.0.0.5"}));
    EXPECT_EQ(SortFormat(1), HDF_SORTDOWN);
    // Rows keep their records, and equal cells their order.
    EXPECT_EQ(Cell(0, 5) + Cell(1, 5), L"V1V2");

    // Backgrounds alternate by index, also after the sort.
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(RowBackground(row), row % 2 == 0 ? RGB(248, 252, 255) : RGB(234, 238, 241));
    }

    // A new search empties the list first and puts the mark back on the arrival order.
    m_client.SetFleet({FakeDevice("192.168.1.30", "KV9")});
    Search(IDC_AUTO_SEARCH);
    EXPECT_EQ(Column(1), std::vector<std::wstring>{L"192.168.1.30"});
    EXPECT_EQ(ItemText(m_hWnd, IDC_COUNT), L"1");
    EXPECT_EQ(SortFormat(0), HDF_SORTUP);
}

TEST_F(WinWindow, ExactSearchAsksForTheRangeAndListsIt) {
    const std::wstring key = L"Software\\Korvane\\" + AppName();
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    m_client.SetFleet({FakeDevice("192.168.1.9", "KV1"), FakeDevice("192.168.1.20", "KV2"),
                       FakeDevice("192.168.1.21", "KV3"), FakeDevice("not an address", "KV4")});
    CWindowWatch range(L"#32770", L"Network Segment", [](HWND hWnd) {
        SetIp(hWnd, IDC_BEGIN_IP, Ip(192, 168, 1, 5));
        SetIp(hWnd, IDC_END_IP, Ip(192, 168, 1, 20));
        PostClick(hWnd, IDOK);
    });
    Search(IDC_EXACT_SEARCH);
    EXPECT_TRUE(range.Seen());
    EXPECT_EQ(m_client.ExactCalls(), 1);
    ASSERT_EQ(m_client.Searches().size(), 1u);
    EXPECT_EQ(m_client.Searches()[0].first, Ip(192, 168, 1, 5));
    EXPECT_EQ(m_client.Searches()[0].second, Ip(192, 168, 1, 20));
    EXPECT_EQ(Column(1), (std::vector<std::wstring>{L"192.168.1.9", L"192.168.1.20"}));
    EXPECT_EQ(m_pDlg->Model().Mode(), CScoutcamModel::SEARCH_EXACT);

    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
}

TEST_F(WinWindow, ASearchThatFindsNothingSaysSo) {
    CMessageBoxWatch box;
    Search(IDC_AUTO_SEARCH);
    EXPECT_TRUE(PumpUntil([&box]() { return box.Seen(); }));
    EXPECT_EQ(box.Text(), LoadResString(IDS_NO_DEVICE));
    EXPECT_EQ(ItemText(m_hWnd, IDC_COUNT), L"0");
}

TEST_F(WinWindow, EditNetworkAddressThroughItsDialogAndTheWaitWindow) {
    m_client.SetFleet({FakeDevice("192.168.1.9", "KV1"), FakeDevice("192.168.1.10", "KV2")});
    Search(IDC_AUTO_SEARCH);
    m_client.SetFleet({FakeDevice("192.168.1.77", "KV2")});  // it answers at its new address
    m_client.Hold();
    uint32_t preset = 0;
    CWindowWatch input(L"#32770", L"Edit Network Address", [&preset](HWND hWnd) {
        preset = GetIp(hWnd, IDC_IP);
        SetIp(hWnd, IDC_IP, Ip(192, 168, 1, 77));
        SetIp(hWnd, IDC_MASK, Ip(255, 255, 255, 0));
        SetIp(hWnd, IDC_GATEWAY, Ip(192, 168, 1, 1));
        SetDlgItemTextW(hWnd, IDC_PASSWORD, L"pa55");
        PostClick(hWnd, IDOK);
    });
    ChooseFromMenu(1, ID_EDIT_NETWORK_ADDRESS);
    ASSERT_TRUE(PumpUntil([this]() { return m_client.RequestWaiting(); }));
    EXPECT_EQ(preset, Ip(192, 168, 1, 10));
    // The request waits behind the wait window; the window takes no input.
    ASSERT_NE(CurrentWait(), nullptr);
    EXPECT_EQ(ItemText(CurrentWait(), IDC_WAIT_TEXT), L"Being Modified...");
    EXPECT_FALSE(IsWindowEnabled(m_hWnd));
    CMessageBoxWatch result;
    m_client.Release();
    ASSERT_TRUE(PumpUntil([&]() { return result.Seen() && !m_pDlg->Model().CommandRunning(); }));
    EXPECT_EQ(result.Text(),
              L"Succeed: the device answers at 192.168.1.77 (subnet mask 255.255.255.0, default "
              L"gateway 192.168.1.1).");
    EXPECT_EQ(Cell(1, 1), L"192.168.1.77");
    EXPECT_EQ(Cell(1, 3), L"KV2");

    // What was typed reached the request.
    const std::vector<CFakeClient::Request> requests = m_client.Requests();
    ASSERT_EQ(requests.size(), 1u);
    UserInfo user;
    ASSERT_EQ(MakeOperator(CSecretText("pa55"), user), 0);
    EXPECT_EQ(requests[0].authCode, user.m_authCode.View());
    EXPECT_EQ(requests[0].device.m_serialNo, "KV2");
    EXPECT_EQ(requests[0].newAddr.m_ipAddr, "192.168.1.77");
    EXPECT_EQ(requests[0].newAddr.m_mask, "255.255.255.0");
    EXPECT_EQ(requests[0].newAddr.m_gateway, "192.168.1.1");
}

TEST_F(WinWindow, RestorePasswordTakesTheCodeFromItsDialog) {
    m_client.SetFleet({FakeDevice("192.168.1.9", "KV1", "001b89010001")});
    CWindowWatch range(L"#32770", L"Network Segment", [](HWND hWnd) {
        SetIp(hWnd, IDC_BEGIN_IP, Ip(192, 168, 1, 1));
        SetIp(hWnd, IDC_END_IP, Ip(192, 168, 1, 20));
        PostClick(hWnd, IDOK);
    });
    Search(IDC_EXACT_SEARCH);

    CWindowWatch input(L"#32770", L"Serial Code", [](HWND hWnd) {
        SetDlgItemTextW(hWnd, IDC_SERIAL_CODE, L"SC-123");
        PostClick(hWnd, IDOK);
    });
    CMessageBoxWatch result;
    m_client.SetResult(11003);
    ChooseFromMenu(0, ID_RESTORE_PASSWORD);
    ASSERT_TRUE(PumpUntil([&]() { return result.Seen() && !m_pDlg->Model().CommandRunning(); }));
    EXPECT_EQ(result.Text(), L"Device serial code is invalid.");
    const std::vector<CFakeClient::Request> requests = m_client.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, 2);
    EXPECT_EQ(requests[0].target, Ip(192, 168, 1, 9)) << "after an Exact Search: to the device";
    EXPECT_EQ(requests[0].serialCode, "SC-123");
    EXPECT_EQ(requests[0].device.m_deviceId, "001b89010001");
    EXPECT_EQ(Column(1), std::vector<std::wstring>{L"192.168.1.9"});
}

TEST_F(WinWindow, ARightClickBelowTheRowsOpensNoMenuTheMenuKeyTheSelectedRows) {
    m_client.SetFleet({FakeDevice("192.168.1.9", "KV1"), FakeDevice("192.168.1.10", "KV2")});
    Search(IDC_AUTO_SEARCH);
    ChooseFromMenu(-1, 0);
    PumpFor(100);
    EXPECT_TRUE(m_client.Requests().empty());

    // The menu key (or Shift+F10) in the list: the list reports it without a position.
    bool menuShown = false;
    CWindowWatch menu(L"#32768", L"", [&menuShown](HWND) {
        menuShown = true;
        EndMenu();
    });
    ListView_SetItemState(m_list, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    SendMessageW(m_hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_list), -1);
    EXPECT_TRUE(menuShown);
    EXPECT_EQ(m_pDlg->MenuRow(), 1);
}

// The Live box, clicked as a button is; announced devices join the list and leave it greyed.
TEST_F(WinWindow, LiveBoxAndAnnouncedDevices) {
    HWND live = GetDlgItem(m_hWnd, IDC_LIVE);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(TextOf(live), L"&Live");
    EXPECT_EQ(IsDlgButtonChecked(m_hWnd, IDC_LIVE), BST_CHECKED);
    EXPECT_TRUE(m_client.Attached());
    SendMessageW(live, BM_CLICK, 0, 0);
    EXPECT_FALSE(m_pDlg->Model().Live());
    EXPECT_FALSE(m_client.Attached());
    SendMessageW(live, BM_CLICK, 0, 0);
    EXPECT_TRUE(m_pDlg->Model().Live());

    CDiscoveryBean hello = FakeDevice("192.168.1.9", "KV1");
    hello.m_endpoint = "urn:uuid:1";
    hello.m_kind = RECORD_HELLO;
    m_client.Deliver({hello});
    ASSERT_TRUE(PumpUntil([this]() { return ListView_GetItemCount(m_list) == 1; }));
    EXPECT_EQ(Cell(0, 1), L"192.168.1.9");
    const COLORREF text = RowText(0);

    CDiscoveryBean bye;
    bye.m_endpoint = "urn:uuid:1";
    bye.m_kind = RECORD_BYE;
    m_client.Deliver({bye});
    ASSERT_TRUE(
        PumpUntil([this]() { return ItemText(m_hWnd, IDC_COUNT) == L"0 present, 1 left"; }));
    EXPECT_NE(RowText(0), text);
}

TEST_F(WinWindow, SeveralRowsAreSelectedWithTheMouseAndKeysAndCopied) {
    const std::vector<CDiscoveryBean> devices = {
        FakeDevice("192.168.1.10", "KV1", "01"), FakeDevice("192.168.1.11", "KV2", "02"),
        FakeDevice("192.168.1.12", "KV3", "03"), FakeDevice("192.168.1.13", "KV4", "04")};
    m_client.SetFleet(devices);
    Search(IDC_AUTO_SEARCH);
    SetFocus(m_list);
    struct Step {
        const char* name;
        std::function<void()> act;
        std::vector<int> selected;
    } steps[] = {
        {"a click", [this]() { ClickRow(0, 0); }, {0}},
        {"Shift+click", [this]() { ClickRow(2, VK_SHIFT); }, {0, 1, 2}},
        {"Ctrl+click", [this]() { ClickRow(1, VK_CONTROL); }, {0, 2}},
        {"Ctrl+A", [this]() { PressKey('A', VK_CONTROL); }, {0, 1, 2, 3}},
        {"a click, then Shift+Up",
         [this]() {
             ClickRow(3, 0);
             PressKey(VK_UP, VK_SHIFT);
         },
         {2, 3}},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(m_pDlg->List().SelectedRows(), step.selected) << step.name;
    }

    // Ctrl+C: the selected rows as the list shows them, tab-separated.
    PressKey('C', VK_CONTROL);
    std::wstring copied;
    ASSERT_TRUE(OpenClipboard(m_hWnd));
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (data != nullptr) {
        copied = static_cast<const wchar_t*>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    EXPECT_EQ(copied, FromUtf8(FormatTabSeparated({devices[2], devices[3]}).c_str()));

    // The menu of a selected row keeps the selection; the commands for one device are off.
    std::vector<UINT> grayed;
    CWindowWatch menu(L"#32768", L"", [&grayed](HWND hWnd) {
        HMENU items = reinterpret_cast<HMENU>(SendMessageW(hWnd, MN_GETHMENU, 0, 0));
        for (UINT id : {ID_EDIT_NETWORK_ADDRESS, ID_RESTORE_PASSWORD, ID_BROWSE_WEB_PAGE,
                        ID_ASSIGN_ADDRESSES, ID_IMPORT_PLAN, ID_EXPORT_LIST}) {
            if ((GetMenuState(items, id, MF_BYCOMMAND) & MF_GRAYED) != 0) {
                grayed.push_back(id);
            }
        }
        EndMenu();
    });
    RightClickRow(2);
    EXPECT_TRUE(menu.Seen());
    EXPECT_EQ(grayed, (std::vector<UINT>{ID_EDIT_NETWORK_ADDRESS, ID_RESTORE_PASSWORD,
                                         ID_BROWSE_WEB_PAGE}));
    EXPECT_EQ(m_pDlg->List().SelectedRows(), (std::vector<int>{2, 3}));
    EXPECT_TRUE(m_client.Requests().empty());
}

TEST_F(WinWindow, AssignAddressesOpensThePlanWindowWhichRunsThePlan) {
    std::vector<CDiscoveryBean> devices = {FakeDevice("192.168.1.10", "KV1", "01"),
                                           FakeDevice("192.168.1.11", "KV2", "02"),
                                           FakeDevice("192.168.1.12", "KV3", "03")};
    m_client.SetFleet(devices);
    Search(IDC_AUTO_SEARCH);
    m_client.SetResultFor("KV2", 11004);
    SetFocus(m_list);
    PressKey('A', VK_CONTROL);

    CWindowWatch assign(L"#32770", L"Assign Addresses", [](HWND hWnd) {
        SetIp(hWnd, IDC_IP, Ip(192, 168, 1, 100));
        SetIp(hWnd, IDC_MASK, Ip(255, 255, 255, 0));
        PostClick(hWnd, IDOK);
    });
    std::vector<std::wstring> ready;
    std::wstring readyStatus;
    CWindowWatch plan(L"#32770", L"Address Plan", [&](HWND hWnd) {
        HWND list = GetDlgItem(hWnd, IDC_PLAN_LIST);
        for (int row = 0; row < ListView_GetItemCount(list); ++row) {
            wchar_t ip[64] = {};
            wchar_t state[64] = {};
            ListView_GetItemText(list, row, PLAN_COL_IP, ip, 64);
            ListView_GetItemText(list, row, PLAN_COL_STATE, state, 64);
            ready.push_back(std::wstring(ip) + L" " + state);
        }
        readyStatus = ItemText(hWnd, IDC_PLAN_STATUS);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hWnd, IDC_PLAN_CANCEL)));
        PostClick(hWnd, IDOK);
    });
    CWindowWatch password(L"#32770", L"Admin Password", [](HWND hWnd) {
        TypeText(GetDlgItem(hWnd, IDC_PASSWORD), L"secret");
        PostClick(hWnd, IDOK);
    });
    std::vector<std::wstring> states;
    std::wstring summary;
    int progress = -1;
    std::vector<std::wstring> listed;
    bool closed = false;
    // Inside the plan window's modal loop: once the run has ended, what it shows, then Close.
    CPoll ended([&]() {
        CPlanDlg* pPlan = m_pDlg->Plan();
        if (pPlan == nullptr || pPlan->Model().Phase() != PLAN_PHASE_ENDED) {
            return false;
        }
        HWND list = GetDlgItem(pPlan->Handle(), IDC_PLAN_LIST);
        for (int row = 0; row < ListView_GetItemCount(list); ++row) {
            wchar_t state[64] = {};
            ListView_GetItemText(list, row, PLAN_COL_STATE, state, 64);
            states.push_back(state);
        }
        summary = ItemText(pPlan->Handle(), IDC_PLAN_STATUS);
        progress = static_cast<int>(
            SendMessageW(GetDlgItem(pPlan->Handle(), IDC_PLAN_PROGRESS), PBM_GETPOS, 0, 0));
        listed = Column(1);
        PostClick(pPlan->Handle(), IDCANCEL);
        closed = true;
        return true;
    });
    ChooseFromMenu(0, ID_ASSIGN_ADDRESSES);
    ASSERT_TRUE(PumpUntil([&]() { return closed; }));
    ASSERT_TRUE(PumpUntil([this]() { return m_pDlg->Plan() == nullptr; }));

    EXPECT_TRUE(assign.Seen());
    EXPECT_TRUE(password.Seen());
    EXPECT_EQ(ready, (std::vector<std::wstring>{L"192.168.1.100 ready", L"192.168.1.101 ready",
                                                L"192.168.1.102 ready"}));
    EXPECT_EQ(readyStatus, L"3 of 3 devices ready. Nothing is sent until you confirm.");
    EXPECT_EQ(states,
              (std::vector<std::wstring>{L"Succeed", L"Device password error.", L"Succeed"}));
    EXPECT_EQ(summary, L"2 changed, 1 refused, 0 no answer");
    EXPECT_EQ(progress, 3);
    EXPECT_EQ(listed,
              (std::vector<std::wstring>{L"192.168.1.100", L"192.168.1.11", L"192.168.1.102"}));
    const std::vector<CFakeClient::Request> requests = m_client.Requests();
    ASSERT_EQ(requests.size(), 3u);
    UserInfo user;
    ASSERT_EQ(MakeOperator(CSecretText("secret"), user), 0);
    for (const CFakeClient::Request& request : requests) {
        EXPECT_EQ(request.authCode, user.m_authCode.View());
    }
}

}  // namespace
