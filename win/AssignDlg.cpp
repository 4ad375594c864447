#include "AssignDlg.h"

#include "IpAddressCtrl.h"
#include "front/front_address.h"
#include "resource.h"

#include <commctrl.h>

CAssignDlg::CAssignDlg() : CDialog(IDD_ASSIGN) {}

BOOL CAssignDlg::OnInitDialog() {
    SetDlgItemTextW(m_hWnd, IDC_DEVICE, m_devices.c_str());
    SetIpAddress(m_hWnd, IDC_IP, m_first);
    SetIpAddress(m_hWnd, IDC_MASK, m_mask);
    SetIpAddress(m_hWnd, IDC_GATEWAY, m_gateway);
    return TRUE;
}

void CAssignDlg::OnOK() {
    m_first = GetIpAddress(m_hWnd, IDC_IP);
    m_mask = GetIpAddress(m_hWnd, IDC_MASK);
    m_gateway = GetIpAddress(m_hWnd, IDC_GATEWAY);
    m_closing = true;
    End(IDOK);
}

INT_PTR CAssignDlg::OnMessage(UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_NOTIFY) {
        return FALSE;
    }
    const auto* pHeader = reinterpret_cast<const NMHDR*>(lParam);
    if (pHeader->idFrom != IDC_IP || pHeader->code != static_cast<UINT>(IPN_FIELDCHANGED)) {
        return FALSE;
    }
    // The address control also reports a field as the dialog closes: the confirmed mask stays.
    if (!m_closing) {
        SetIpAddress(m_hWnd, IDC_MASK, SuggestMask(GetIpAddress(m_hWnd, IDC_IP), m_nets));
    }
    SetResult(0);
    return TRUE;
}
