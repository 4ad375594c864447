#include "PasswordDlg.h"

#include "ErrMsg.h"
#include "resource.h"
#include "win_text.h"

CPasswordDlg::CPasswordDlg() : CDialog(IDD_PASSWORD) {}

CPasswordDlg::~CPasswordDlg() {
    WipeWideText(&m_password);
}

void CPasswordDlg::OnOK() {
    WipeWideText(&m_password);
    m_password = GetWindowTextString(Item(IDC_PASSWORD));
    if (m_password.empty()) {
        ShowMessage(m_hWnd, LoadResString(IDS_NO_PASSWORD));
        SetFocus(Item(IDC_PASSWORD));
        return;
    }
    // The password lives on in m_password only; the control forgets it.
    SetWindowTextW(Item(IDC_PASSWORD), L"");
    End(IDOK);
}
