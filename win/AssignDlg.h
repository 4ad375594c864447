#pragma once

#include "Dialog.h"

#include <cstdint>
#include <string>
#include <vector>

#include "mc/mc_observer.h"

// "Assign Addresses": the first address, the mask and the gateway from which the selected
// devices get their addresses, in list order. The window model checks what is typed; the mask
// follows the first address as it is typed.
class CAssignDlg : public CDialog {
public:
    CAssignDlg();

    uint32_t m_first = 0;
    uint32_t m_mask = 0;
    uint32_t m_gateway = 0;
    // What the dialog says it acts on, and the networks from which the mask of a typed address
    // is suggested.
    std::wstring m_devices;
    std::vector<LocalNet> m_nets;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool m_closing = false;  // OK has confirmed the members
};
