#include "PlanDlg.h"

#include "ErrMsg.h"
#include "PasswordDlg.h"
#include "common/common_log.h"
#include "resource.h"
#include "win_text.h"

#include <commctrl.h>
#include <commdlg.h>

namespace {

const int kColumnWidths[PLAN_COL_COUNT] = {110, 130, 100, 100, 100, 100, 200};

}  // namespace

CPlanDlg::CPlanDlg(IDiscoveryClient* pClient, IPlanList* pList, std::vector<PlanRow> rows)
    : CDialog(IDD_PLAN), m_model(pClient, pList, this, std::move(rows)) {}

CPlanDlg::~CPlanDlg() {
    // Nothing may be posted to a window that is gone.
    {
        std::lock_guard<std::mutex> guard(m_postLock);
        m_postTarget = nullptr;
    }
    m_model.Close();
}

BOOL CPlanDlg::OnInitDialog() {
    HWND list = Item(IDC_PLAN_LIST);
    const DWORD styles = LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER;
    ListView_SetExtendedListViewStyleEx(list, styles, styles);
    for (int c = 0; c < PLAN_COL_COUNT; ++c) {
        std::wstring title = FromUtf8(PlanColumnTitle(c));
        LVCOLUMNW column = {};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = LVCFMT_LEFT;
        column.cx = kColumnWidths[c];
        column.pszText = &title[0];
        column.iSubItem = c;
        ListView_InsertColumn(list, c, &column);
    }
    {
        std::lock_guard<std::mutex> guard(m_postLock);
        m_postTarget = m_hWnd;
    }
    m_model.Start();
    return TRUE;
}

bool CPlanDlg::Post(PlanEvent event) {
    std::lock_guard<std::mutex> guard(m_postLock);
    if (m_postTarget == nullptr) {
        return false;
    }
    if (!PostMessageW(m_postTarget, KVX_WM_PLANEVENT, static_cast<WPARAM>(event), 0)) {
        LOG_ERROR("PostMessage KVX_WM_PLANEVENT(%d) failed(%lu)", static_cast<int>(event),
                  GetLastError());
        return false;
    }
    return true;
}

void CPlanDlg::RowChanged(int row) {
    ListView_RedrawItems(Item(IDC_PLAN_LIST), row, row);
}

void CPlanDlg::RowsReset() {
    HWND list = Item(IDC_PLAN_LIST);
    ListView_SetItemCountEx(list, m_model.RowCount(), LVSICF_NOSCROLL);
    InvalidateRect(list, nullptr, FALSE);
}

void CPlanDlg::PhaseChanged() {
    std::string problems;
    for (const std::string& problem : m_model.Problems()) {
        problems += (problems.empty() ? "" : "\r\n") + problem;
    }
    SetDlgItemTextW(m_hWnd, IDC_PLAN_PROBLEMS, FromUtf8(problems.c_str()).c_str());
    ShowWindow(Item(IDC_PLAN_PROBLEMS), problems.empty() ? SW_HIDE : SW_SHOW);
    SetDlgItemTextW(m_hWnd, IDC_PLAN_STATUS, FromUtf8(m_model.StatusText().c_str()).c_str());
    EnableWindow(Item(IDOK), m_model.CanConfirm());
    EnableWindow(Item(IDC_PLAN_CANCEL), m_model.CanCancel());
    const bool working =
        m_model.Phase() == PLAN_PHASE_RUNNING || m_model.Phase() == PLAN_PHASE_CONFIRMING;
    EnableWindow(Item(IDCANCEL), !working);
}

void CPlanDlg::ShowProgress(int ended, int total) {
    HWND progress = Item(IDC_PLAN_PROGRESS);
    SendMessageW(progress, PBM_SETRANGE32, 0, total);
    SendMessageW(progress, PBM_SETPOS, static_cast<WPARAM>(ended), 0);
}

bool CPlanDlg::AskPassword(CSecretText* pPassword) {
    CPasswordDlg dlg;
    if (dlg.DoModal(m_hWnd) != IDOK) {
        return false;
    }
    *pPassword = CSecretText(Narrow(dlg.m_password));
    return true;
}

bool CPlanDlg::AskPlanPath(std::string* pPath) {
    wchar_t file[MAX_PATH] = L"plan.csv";
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = m_hWnd;
    ofn.lpstrFilter = L"CSV files (*.csv)\0*.csv\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrTitle = L"Save Plan";
    ofn.lpstrDefExt = L"csv";
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameW(&ofn)) {
        return false;
    }
    *pPath = ToUtf8(file);
    return true;
}

void CPlanDlg::ShowMessage(const std::string& text, MessageIcon icon) {
    ::ShowMessage(m_hWnd, FromUtf8(text.c_str()), icon);
}

void CPlanDlg::OnOK() {
    // Enter and Send: the plan goes once the user gives the password.
    m_model.OnConfirm();
}

void CPlanDlg::OnCancel() {
    // Esc, the close box and Close: while requests are out they are cancelled instead.
    if (m_model.OnClose()) {
        End(IDCANCEL);
    }
}

INT_PTR CPlanDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case KVX_WM_PLANEVENT:
        m_model.OnEvent(static_cast<PlanEvent>(wParam));
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_PLAN_CANCEL) {
            m_model.OnCancel();
            return TRUE;
        }
        if (LOWORD(wParam) == IDC_PLAN_SAVE) {
            m_model.OnSaveCsv();
            return TRUE;
        }
        return FALSE;
    case WM_NOTIFY: {
        auto* pHeader = reinterpret_cast<NMHDR*>(lParam);
        if (pHeader->idFrom != IDC_PLAN_LIST || pHeader->code != LVN_GETDISPINFOW) {
            return FALSE;
        }
        auto* pInfo = reinterpret_cast<NMLVDISPINFOW*>(pHeader);
        if ((pInfo->item.mask & LVIF_TEXT) != 0 && pInfo->item.cchTextMax > 0) {
            m_cellBuffer =
                FromUtf8(m_model.CellText(pInfo->item.iItem, pInfo->item.iSubItem).c_str());
            lstrcpynW(pInfo->item.pszText, m_cellBuffer.c_str(), pInfo->item.cchTextMax);
        }
        SetResult(0);
        return TRUE;
    }
    case WM_DESTROY: {
        std::lock_guard<std::mutex> guard(m_postLock);
        m_postTarget = nullptr;
        return FALSE;
    }
    default:
        return FALSE;
    }
}
