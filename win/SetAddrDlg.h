#pragma once

#include "Dialog.h"

#include <cstdint>
#include <string>
#include <vector>

#include "mc/mc_observer.h"

// "Edit Network Address": a device's new address, mask and gateway and its administrator
// password. OK closes it only when the three addresses are consistent and a password is typed;
// a refusal puts the focus on the control to correct. Editing the address sets the mask that
// goes with it.
class CSetAddrDlg : public CDialog {
public:
    CSetAddrDlg();
    ~CSetAddrDlg() override;

    uint32_t m_ip = 0;
    uint32_t m_mask = 0;
    uint32_t m_gateway = 0;
    std::wstring m_password;
    // The device it acts on, as the dialog names it, and the networks of the interface it
    // answered on, from which the mask of a typed address is suggested.
    std::wstring m_device;
    std::vector<LocalNet> m_nets;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void ReadControls();
    void WriteControls();

    bool m_closing = false;  // OK has confirmed the members
};
