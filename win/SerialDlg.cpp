#include "SerialDlg.h"

#include "resource.h"
#include "win_text.h"

CSerialDlg::CSerialDlg() : CDialog(IDD_SERIAL) {}

CSerialDlg::~CSerialDlg() {
    WipeWideText(&m_serialCode);
}

BOOL CSerialDlg::OnInitDialog() {
    SetDlgItemTextW(m_hWnd, IDC_DEVICE, m_device.c_str());
    return TRUE;
}

void CSerialDlg::OnOK() {
    m_serialCode = GetWindowTextString(Item(IDC_SERIAL_CODE));
    SetWindowTextW(Item(IDC_SERIAL_CODE), L"");
    End(IDOK);
}
