#include "AssignDlg.h"

#include "DlgUnits.h"
#include "IpAddressCtrl.h"
#include "front/front_address.h"

#include <QLabel>
#include <QPushButton>

CAssignDlg::CAssignDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Assign Addresses"));
    setFont(DialogFont(8));
    CDlgUnits du(font());
    setFixedSize(du.X(316), du.Y(132));

    auto label = [this](const char* text, QRect rect, QWidget* control) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setGeometry(rect);
        l->setBuddy(control);
        return LabelWords(l->text());
    };
    m_devicesLabel = new QLabel(this);
    m_devicesLabel->setGeometry(du.Rect(12, 8, 292, 10));
    m_devicesLabel->setTextFormat(Qt::PlainText);
    m_firstCtrl = new CIpAddressCtrl(this);
    m_firstCtrl->setGeometry(du.Rect(139, 28, 100, 15));
    m_firstCtrl->SetAccessibleName(label("&First Address:", du.Rect(77, 30, 60, 8), m_firstCtrl));
    m_maskCtrl = new CIpAddressCtrl(this);
    m_maskCtrl->setGeometry(du.Rect(139, 45, 100, 15));
    m_maskCtrl->SetAccessibleName(label("Subnet &Mask:", du.Rect(77, 47, 60, 8), m_maskCtrl));
    m_gatewayCtrl = new CIpAddressCtrl(this);
    m_gatewayCtrl->setGeometry(du.Rect(139, 62, 100, 15));
    m_gatewayCtrl->SetAccessibleName(
        label("Default &Gateway:", du.Rect(77, 64, 60, 8), m_gatewayCtrl));

    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setGeometry(du.Rect(205, 111, 50, 14));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setGeometry(du.Rect(259, 111, 50, 14));
    connect(ok, &QPushButton::clicked, this, &CAssignDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CAssignDlg::reject);

    setTabOrder(m_firstCtrl, m_maskCtrl);
    setTabOrder(m_maskCtrl, m_gatewayCtrl);
    setTabOrder(m_gatewayCtrl, ok);
    setTabOrder(ok, cancel);

    // The mask follows the first address as it is typed.
    connect(m_firstCtrl, &CIpAddressCtrl::FieldChanged, this,
            [this]() { m_maskCtrl->SetAddress(SuggestMask(m_firstCtrl->GetAddress(), m_nets)); });
}

void CAssignDlg::showEvent(QShowEvent* event) {
    if (!m_initialised) {
        m_initialised = true;
        m_firstCtrl->SetAddress(m_first);
        m_maskCtrl->SetAddress(m_mask);
        m_gatewayCtrl->SetAddress(m_gateway);
        m_devicesLabel->setText(m_devices);
        m_firstCtrl->SetFieldFocus(0);
    }
    QDialog::showEvent(event);
}

void CAssignDlg::accept() {
    m_first = m_firstCtrl->GetAddress();
    m_mask = m_maskCtrl->GetAddress();
    m_gateway = m_gatewayCtrl->GetAddress();
    QDialog::accept();
}
