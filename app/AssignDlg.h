#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <vector>

#include "mc/mc_observer.h"

class CIpAddressCtrl;
class QLabel;

// "Assign Addresses": the first address, the mask and the gateway from which the selected
// devices get their addresses, in list order. The window model checks what is typed.
class CAssignDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAssignDlg(QWidget* parent = nullptr);

    uint32_t m_first = 0;
    uint32_t m_mask = 0;
    uint32_t m_gateway = 0;  // 0: no gateway
    // What the dialog says it acts on, and the networks from which the mask of a typed address
    // is suggested.
    QString m_devices;
    std::vector<LocalNet> m_nets;

    void accept() override;

    CIpAddressCtrl* FirstCtrl() const { return m_firstCtrl; }
    CIpAddressCtrl* MaskCtrl() const { return m_maskCtrl; }
    CIpAddressCtrl* GatewayCtrl() const { return m_gatewayCtrl; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    CIpAddressCtrl* m_firstCtrl;
    CIpAddressCtrl* m_maskCtrl;
    CIpAddressCtrl* m_gatewayCtrl;
    QLabel* m_devicesLabel;
    bool m_initialised = false;
};
