#include "ScoutcamDlg.h"

#include "AboutDlg.h"
#include "AssignDlg.h"
#include "ErrMsg.h"
#include "PlanDlg.h"
#include "SerialDlg.h"
#include "SetAddrDlg.h"
#include "SubnetSectDlg.h"
#include "WaitDlg.h"
#include "WebPage.h"
#include "common/common_log.h"
#include "common/common_secret.h"
#include "front/front_strings.h"
#include "resource.h"
#include "win_text.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The window's timers: kTimerBase + the model's timer.
const UINT_PTR kTimerBase = 1;

// The menu's command ids, by the model's device command.
const int kCommandIds[CMD_COUNT] = {ID_EDIT_NETWORK_ADDRESS, ID_RESTORE_PASSWORD,
                                    ID_BROWSE_WEB_PAGE,      ID_ASSIGN_ADDRESSES,
                                    ID_IMPORT_PLAN,          ID_EXPORT_LIST};

// A file dialog's path; false when cancelled. filterIndex: the type chosen (1 for the first).
bool AskFile(HWND owner, bool save, const wchar_t* pTitle, const wchar_t* pFilter,
             const wchar_t* pName, std::string* pPath, DWORD* pFilterIndex) {
    wchar_t file[MAX_PATH] = {};
    lstrcpynW(file, pName, MAX_PATH);
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = pFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrTitle = pTitle;
    ofn.lpstrDefExt = L"csv";
    ofn.Flags =
        OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    if (!(save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn))) {
        return false;
    }
    *pPath = ToUtf8(file);
    if (pFilterIndex != nullptr) {
        *pFilterIndex = ofn.nFilterIndex;
    }
    return true;
}

}  // namespace

CScoutcamDlg::CScoutcamDlg(IDiscoveryClient* pClient)
    : CDialog(IDD_SCOUTCAM_DIALOG), m_pClient(pClient), m_model(pClient, this) {}

CScoutcamDlg::~CScoutcamDlg() {
    // No record or result may reach a window that is gone.
    m_model.Close();
    {
        std::lock_guard<std::mutex> guard(m_postLock);
        m_postTarget = nullptr;
    }
    if (m_bigIcon != nullptr) {
        DestroyIcon(m_bigIcon);
    }
    if (m_smallIcon != nullptr) {
        DestroyIcon(m_smallIcon);
    }
}

BOOL CScoutcamDlg::OnInitDialog() {
    const std::wstring about = LoadResString(IDS_ABOUTBOX);
    HMENU systemMenu = GetSystemMenu(m_hWnd, FALSE);
    if (!about.empty() && systemMenu != nullptr) {
        AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(systemMenu, MF_STRING, IDM_ABOUTBOX, about.c_str());
    }
    HINSTANCE instance = GetModuleHandleW(nullptr);
    m_bigIcon =
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    m_smallIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME),
                                                IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                GetSystemMetrics(SM_CYSMICON), 0));
    SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_bigIcon));
    SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon));

    HWND list = Item(IDC_DEVICE_LIST);
    const DWORD styles =
        LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER | LVS_EX_INFOTIP;
    ListView_SetExtendedListViewStyleEx(list, styles, styles);
    m_list.Attach(list, &m_model);
    m_list.SetSortMark(0, true);
    m_logo.LoadPNG(IDB_LOGO);

    {
        std::lock_guard<std::mutex> guard(m_postLock);
        m_postTarget = m_hWnd;
    }
    CheckDlgButton(m_hWnd, IDC_LIVE, m_model.Live() ? BST_CHECKED : BST_UNCHECKED);
    m_laidOut = true;
    LayOut();
    m_model.Start();
    return TRUE;
}

void CScoutcamDlg::LayOut() {
    RECT client = {};
    GetClientRect(m_hWnd, &client);
    const int w = client.right;
    const int h = client.bottom;
    const UINT keep = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
    SetWindowPos(Item(IDC_LOGO), nullptr, 14, 7, 79, 20, SWP_NOZORDER | SWP_NOACTIVATE);
    HWND list = m_list.Handle();
    SetWindowPos(list, nullptr, 7, 34, w - 14, h - 73, SWP_NOZORDER | SWP_NOACTIVATE);
    m_list.FitLastColumn();
    RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    const int buttonY = h - 32;
    SetWindowPos(Item(IDCANCEL), nullptr, w - 95, buttonY, 0, 0, keep);
    SetWindowPos(Item(IDC_EXACT_SEARCH), nullptr, w - 190, buttonY, 0, 0, keep);
    SetWindowPos(Item(IDC_AUTO_SEARCH), nullptr, w - 285, buttonY, 0, 0, keep);
    RECT live = {};
    GetWindowRect(Item(IDC_LIVE), &live);
    const int liveX = w - 285 - 8 - (live.right - live.left);
    // The labels sit on the buttons' line, their text level with the buttons' captions.
    RECT button = {};
    RECT label = {};
    GetWindowRect(Item(IDCANCEL), &button);
    GetWindowRect(Item(IDC_TOTAL_LABEL), &label);
    const int labelY = buttonY + ((button.bottom - button.top) - (label.bottom - label.top)) / 2;
    SetWindowPos(Item(IDC_TOTAL_LABEL), nullptr, 7, labelY, 0, 0, keep);
    // The count and what the list marks take the room up to the buttons; the status line
    // stands beside the logo.
    SetWindowPos(Item(IDC_LIVE), nullptr, liveX,
                 buttonY + ((button.bottom - button.top) - (live.bottom - live.top)) / 2, 0, 0,
                 keep);
    SetWindowPos(Item(IDC_COUNT), nullptr, 57, labelY, liveX - 61, label.bottom - label.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    RECT status = {125, 5, 0, 32};
    MapDialogRect(m_hWnd, &status);
    SetWindowPos(Item(IDC_STATUS), nullptr, status.left, status.top, w - status.left - 7,
                 status.bottom - status.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

bool CScoutcamDlg::Post(ModelEvent event, int value) {
    std::lock_guard<std::mutex> guard(m_postLock);
    if (m_postTarget == nullptr) {
        return false;
    }
    if (!PostMessageW(m_postTarget, KVX_WM_EVENTREPORT, static_cast<WPARAM>(event),
                      static_cast<LPARAM>(value))) {
        LOG_ERROR("PostMessage KVX_WM_EVENTREPORT(%d) failed(%lu)", static_cast<int>(event),
                  GetLastError());
        return false;
    }
    return true;
}

void CScoutcamDlg::StartTimer(ModelTimer timer, int ms) {
    SetTimer(m_hWnd, kTimerBase + timer,
             static_cast<UINT>(ms) < USER_TIMER_MINIMUM ? USER_TIMER_MINIMUM : ms, nullptr);
}

void CScoutcamDlg::StopTimer(ModelTimer timer) {
    KillTimer(m_hWnd, kTimerBase + timer);
}

void CScoutcamDlg::RowsAppended(int /*first*/, int /*count*/) {
    // One change of the list's row count for all of them: the list control's own work per
    // change (scroll bars, invalidation) is then paid once.
    m_list.RowsChanged();
}

void CScoutcamDlg::RowsReset() {
    m_list.RowsChanged();
}

void CScoutcamDlg::RowChanged(int row) {
    m_list.RowChanged(row);
}

void CScoutcamDlg::RowsRedraw() {
    m_list.RowsRedraw();
}

void CScoutcamDlg::ShowSortMark(int column, bool ascending) {
    m_list.SetSortMark(column, ascending);
}

void CScoutcamDlg::ShowTotal(const std::string& text) {
    SetDlgItemTextW(m_hWnd, IDC_COUNT, FromUtf8(text.c_str()).c_str());
}

void CScoutcamDlg::ShowStatus(const std::string& text) {
    SetDlgItemTextW(m_hWnd, IDC_STATUS, FromUtf8(text.c_str()).c_str());
}

void CScoutcamDlg::FocusList() {
    SetFocus(m_list.Handle());
}

void CScoutcamDlg::ShowWait(const std::string& text) {
    ::ShowWait(m_hWnd, FromUtf8(text.c_str()));
}

void CScoutcamDlg::CloseWait() {
    ::CloseWait();
}

bool CScoutcamDlg::AskRange(SearchRange* pRange) {
    CSubnetSectDlg dlg;
    dlg.m_beginIp = pRange->begin;
    dlg.m_endIp = pRange->end;
    if (dlg.DoModal(m_hWnd) != IDOK) {
        return false;
    }
    pRange->begin = dlg.m_beginIp;
    pRange->end = dlg.m_endIp;
    return true;
}

bool CScoutcamDlg::AskNewAddress(const CDiscoveryBean& device, AddressForm* pForm) {
    CSetAddrDlg dlg;
    dlg.m_device = FromUtf8(DeviceTitle(device).c_str());
    dlg.m_nets = pForm->nets;
    dlg.m_ip = pForm->ip;
    dlg.m_mask = pForm->mask;
    dlg.m_gateway = pForm->gateway;
    if (dlg.DoModal(m_hWnd) != IDOK) {
        return false;
    }
    pForm->ip = dlg.m_ip;
    pForm->mask = dlg.m_mask;
    pForm->gateway = dlg.m_gateway;
    pForm->password = CSecretText(Narrow(dlg.m_password));
    return true;
}

bool CScoutcamDlg::AskSerialCode(const CDiscoveryBean& device, CSecretText* pSerialCode) {
    CSerialDlg dlg;
    dlg.m_device = FromUtf8(DeviceTitle(device).c_str());
    if (dlg.DoModal(m_hWnd) != IDOK) {
        return false;
    }
    *pSerialCode = CSecretText(Narrow(dlg.m_serialCode));
    return true;
}

void CScoutcamDlg::ShowMessage(const std::string& text, MessageIcon icon) {
    ::ShowMessage(m_hWnd, FromUtf8(text.c_str()), icon);
}

bool CScoutcamDlg::AskYesNo(const std::string& text) {
    return MessageBoxW(m_hWnd, FromUtf8(text.c_str()).c_str(), L"Scoutcam",
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1) == IDYES;
}

void CScoutcamDlg::OpenUrl(const std::string& url) {
    OpenWebPage(m_hWnd, FromUtf8(url.c_str()));
}

bool CScoutcamDlg::AskAssignForm(const std::string& note, const std::vector<LocalNet>& nets,
                                 AssignForm* pForm) {
    CAssignDlg dlg;
    dlg.m_devices = FromUtf8(note.c_str());
    dlg.m_nets = nets;
    dlg.m_first = pForm->first;
    dlg.m_mask = pForm->mask;
    dlg.m_gateway = pForm->gateway;
    if (dlg.DoModal(m_hWnd) != IDOK) {
        return false;
    }
    pForm->first = dlg.m_first;
    pForm->mask = dlg.m_mask;
    pForm->gateway = dlg.m_gateway;
    return true;
}

bool CScoutcamDlg::AskPlanFile(std::string* pPath) {
    return AskFile(m_hWnd, false, L"Import Plan", L"CSV files (*.csv)\0*.csv\0All files\0*.*\0",
                   L"", pPath, nullptr);
}

bool CScoutcamDlg::AskExportFile(std::string* pPath, ExportFormat* pFormat) {
    DWORD filter = 1;
    if (!AskFile(m_hWnd, true, L"Export List",
                 L"CSV files (*.csv)\0*.csv\0JSON files (*.json)\0*.json\0", L"devices", pPath,
                 &filter)) {
        return false;
    }
    *pFormat = filter == 2 ? EXPORT_JSON : EXPORT_CSV;
    return true;
}

void CScoutcamDlg::OpenPlan(std::vector<PlanRow> rows) {
    CPlanDlg dlg(m_pClient, &m_model, std::move(rows));
    m_pPlan = &dlg;
    dlg.DoModal(m_hWnd);
    m_pPlan = nullptr;
}

void CScoutcamDlg::SetClipboardText(const std::string& text) {
    const std::wstring wide = FromUtf8(text.c_str());
    const size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (memory == nullptr) {
        LOG_ERROR("GlobalAlloc(%zu) failed(%lu)", bytes, GetLastError());
        return;
    }
    memcpy(GlobalLock(memory), wide.c_str(), bytes);
    GlobalUnlock(memory);
    if (!OpenClipboard(m_hWnd)) {
        LOG_ERROR("OpenClipboard failed(%lu)", GetLastError());
        GlobalFree(memory);
        return;
    }
    EmptyClipboard();
    if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {
        LOG_ERROR("SetClipboardData failed(%lu)", GetLastError());
        GlobalFree(memory);
    }
    CloseClipboard();
}

bool CScoutcamDlg::OnListKey(WORD key) {
    if ((GetKeyState(VK_CONTROL) & 0x8000) == 0) {
        return false;
    }
    if (key == 'A') {
        ListView_SetItemState(m_list.Handle(), -1, LVIS_SELECTED, LVIS_SELECTED);
        return true;
    }
    if (key == 'C') {
        m_model.OnCopyRows(m_list.SelectedRows());
        return true;
    }
    return false;
}

void CScoutcamDlg::OnOK() {
    // Enter presses the default button, Auto Search, which has an id of its own.
}

void CScoutcamDlg::OnCancel() {
    // Esc comes here as the Quit button and the close box do; only Esc asks first.
    if ((GetKeyState(VK_ESCAPE) & 0x8000) != 0 && !m_model.ConfirmQuit()) {
        return;
    }
    m_model.OnQuit();
    m_list.RowsChanged();
    End(IDCANCEL);
}

bool CScoutcamDlg::OnNotify(const NMHDR* pHeader, LRESULT* pResult) {
    if (pHeader->idFrom == IDC_DEVICE_LIST && pHeader->code == static_cast<UINT>(NM_RCLICK)) {
        OnListRightClick(reinterpret_cast<const NMITEMACTIVATE*>(pHeader)->iItem);
        *pResult = 0;
        return true;
    }
    if (pHeader->idFrom == IDC_DEVICE_LIST && pHeader->code == static_cast<UINT>(LVN_ITEMCHANGED)) {
        const auto* pChange = reinterpret_cast<const NMLISTVIEW*>(pHeader);
        if ((pChange->uNewState & LVIS_FOCUSED) != 0 && (pChange->uOldState & LVIS_FOCUSED) == 0) {
            m_model.OnRowSelected(pChange->iItem);
        }
        *pResult = 0;
        return true;
    }
    if (pHeader->idFrom == IDC_DEVICE_LIST && pHeader->code == static_cast<UINT>(LVN_KEYDOWN)) {
        OnListKey(reinterpret_cast<const NMLVKEYDOWN*>(pHeader)->wVKey);
        *pResult = 0;
        return true;
    }
    if (pHeader->idFrom == IDC_DEVICE_LIST && pHeader->code == static_cast<UINT>(LVN_COLUMNCLICK)) {
        OnHeaderClicked(reinterpret_cast<const NMLISTVIEW*>(pHeader)->iSubItem);
        *pResult = 0;
        return true;
    }
    return m_list.OnNotify(pHeader, pResult);
}

void CScoutcamDlg::OnHeaderClicked(int column) {
    std::vector<int> selected = m_list.SelectedRows();
    m_model.OnSortBy(column, &selected);
    m_list.SelectRows(selected);
}

void CScoutcamDlg::OnListRightClick(int row) {
    m_menuRow = row;
    if (row == -1) {
        return;
    }
    POINT cursor = {};
    GetCursorPos(&cursor);
    OpenDeviceMenu(row, cursor);
}

void CScoutcamDlg::OnListMenuKey() {
    HWND list = m_list.Handle();
    // The focused row when it is selected, else the first selected one.
    const int focused = ListView_GetNextItem(list, -1, LVNI_FOCUSED | LVNI_SELECTED);
    const int row = focused != -1 ? focused : ListView_GetNextItem(list, -1, LVNI_SELECTED);
    if (row == -1) {
        return;
    }
    m_menuRow = row;
    // The menu opens below the row's address, as if the row had been clicked there.
    ListView_EnsureVisible(list, row, FALSE);
    RECT cell = {};
    ListView_GetSubItemRect(list, row, 1 + DEVICE_COL_IP, LVIR_LABEL, &cell);
    POINT at = {cell.left, cell.bottom};
    ClientToScreen(list, &at);
    OpenDeviceMenu(row, at);
}

void CScoutcamDlg::OpenDeviceMenu(int row, POINT screen) {
    // A row outside the selection becomes the selection; within it, the selection stays.
    m_menuSelected = m_list.SelectedRows();
    if (std::find(m_menuSelected.begin(), m_menuSelected.end(), row) == m_menuSelected.end()) {
        m_menuSelected = {row};
        m_list.SelectRows(m_menuSelected);
    }
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) {
        LOG_ERROR("CreatePopupMenu failed(%lu)", GetLastError());
        return;
    }
    for (int i = 0; i < CMD_COUNT; ++i) {
        const MenuItem& item = GetDeviceMenuItem(i);
        if (item.separatorBefore) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        }
        const UINT state =
            DeviceCommandEnabled(item.command, m_menuSelected.size()) ? MF_ENABLED : MF_GRAYED;
        AppendMenuW(menu, MF_STRING | state, kCommandIds[item.command],
                    FromUtf8(item.text).c_str());
    }
    // The chosen command arrives as WM_COMMAND.
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, 0, m_hWnd, nullptr);
    DestroyMenu(menu);
}

void CScoutcamDlg::OnCommand(int id) {
    switch (id) {
    case IDC_AUTO_SEARCH:
        m_model.OnAutoSearch();
        return;
    case IDC_EXACT_SEARCH:
        m_model.OnExactSearch();
        return;
    case IDC_LIVE:
        m_model.OnLive(IsDlgButtonChecked(m_hWnd, IDC_LIVE) == BST_CHECKED);
        return;
    default:
        break;
    }
    for (int command = 0; command < CMD_COUNT; ++command) {
        if (kCommandIds[command] == id) {
            m_model.OnMenuCommand(static_cast<DeviceCommand>(command), m_menuRow, m_menuSelected);
            return;
        }
    }
}

void CScoutcamDlg::OpenAboutBox() {
    CAboutDlg dlg;
    dlg.DoModal(m_hWnd);
}

INT_PTR CScoutcamDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NOTIFY: {
        LRESULT result = 0;
        if (!OnNotify(reinterpret_cast<const NMHDR*>(lParam), &result)) {
            return FALSE;
        }
        SetResult(result);
        return TRUE;
    }
    case WM_COMMAND:
        OnCommand(LOWORD(wParam));
        return TRUE;
    case WM_TIMER:
        if (wParam >= kTimerBase && wParam <= kTimerBase + TIMER_SLICE) {
            // Window timers repeat; the model's run once.
            KillTimer(m_hWnd, wParam);
            m_model.OnTimer(static_cast<ModelTimer>(wParam - kTimerBase));
        }
        return TRUE;
    case KVX_WM_EVENTREPORT:
        m_model.OnEvent(static_cast<ModelEvent>(wParam), static_cast<int>(lParam));
        return TRUE;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == IDM_ABOUTBOX) {
            OpenAboutBox();
            return TRUE;
        }
        return FALSE;
    case WM_CONTEXTMENU:
        // From the keyboard (lParam -1) in the list: the selected row's menu. A right-click
        // in the list opens it through NM_RCLICK.
        if (reinterpret_cast<HWND>(wParam) == m_list.Handle() && lParam == -1) {
            OnListMenuKey();
            return TRUE;
        }
        return FALSE;
    case WM_SIZE:
        if (m_laidOut) {
            LayOut();
        }
        return FALSE;
    case WM_DRAWITEM: {
        const auto* pItem = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (pItem->CtlID != IDC_LOGO) {
            return FALSE;
        }
        FillRect(pItem->hDC, &pItem->rcItem, GetSysColorBrush(COLOR_3DFACE));
        m_logo.Draw(pItem->hDC, pItem->rcItem);
        return TRUE;
    }
    case WM_HELP:
        // F1 tells what this program is.
        OpenAboutBox();
        return TRUE;
    case WM_GETMINMAXINFO: {
        // Smaller than its first size, to fit a small screen: the list takes what is left.
        RECT smallest = {0, 0, 320, 160};
        MapDialogRect(m_hWnd, &smallest);
        auto* pInfo = reinterpret_cast<MINMAXINFO*>(lParam);
        pInfo->ptMinTrackSize.x = smallest.right;
        pInfo->ptMinTrackSize.y = smallest.bottom;
        return TRUE;
    }
    case WM_QUERYDRAGICON:
        return reinterpret_cast<INT_PTR>(m_bigIcon);
    case WM_DESTROY: {
        std::lock_guard<std::mutex> guard(m_postLock);
        m_postTarget = nullptr;
        return FALSE;
    }
    default:
        return FALSE;
    }
}
