#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <vector>

#include "mc/mc_observer.h"

class CIpAddressCtrl;
class QLabel;
class QLineEdit;

// "Edit Network Address": a device's new address, mask and gateway and its admin password.
// OK closes the dialog only when the three addresses are consistent and a password is typed;
// a refusal puts the cursor in the field to correct.
class CSetAddrDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSetAddrDlg(QWidget* parent = nullptr);

    uint32_t m_ip = 0;
    uint32_t m_mask = 0;
    uint32_t m_gateway = 0;  // 0: no gateway
    QString m_password;
    // The device it acts on, as the dialog names it, and the networks of the interface it
    // answered on, from which the mask of a typed address is suggested.
    QString m_device;
    std::vector<LocalNet> m_nets;

    // Moves the members into the controls (false) or the controls into the members (true).
    void UpdateData(bool saveAndValidate);

    void accept() override;

    CIpAddressCtrl* IpCtrl() const { return m_ipCtrl; }
    CIpAddressCtrl* MaskCtrl() const { return m_maskCtrl; }
    CIpAddressCtrl* GatewayCtrl() const { return m_gatewayCtrl; }
    QLineEdit* PasswordEdit() const { return m_passwordEdit; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnIpFieldChanged();

    CIpAddressCtrl* m_ipCtrl;
    CIpAddressCtrl* m_maskCtrl;
    CIpAddressCtrl* m_gatewayCtrl;
    QLineEdit* m_passwordEdit;
    QLabel* m_deviceLabel;
    bool m_initialised = false;
};
