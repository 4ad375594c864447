#pragma once

#include "Dialog.h"

#include <string>

// "Admin Password": the administrator password of the devices of a plan, asked once for the
// whole batch. OK needs a password.
class CPasswordDlg : public CDialog {
public:
    CPasswordDlg();
    ~CPasswordDlg() override;

    std::wstring m_password;

protected:
    void OnOK() override;
};
