#include "PasswordDlg.h"

#include "DlgUnits.h"
#include "ErrMsg.h"
#include "common/common_charset.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Overwrites the text's characters and empties it. Shared characters are copied first (data()
// detaches), and only that copy is overwritten: let go of the other holders beforehand.
void WipeQString(QString* pText) {
    if (!pText->isEmpty()) {
        WipeBytes(pText->data(), static_cast<size_t>(pText->size()) * sizeof(QChar));
    }
    pText->clear();
}

}  // namespace

CSecretText TakeSecret(QString* pText, QLineEdit* pEdit) {
    QString typed = pEdit->text();  // shares the edit's characters
    pEdit->setText(QString());
    CSecretText narrow(ConvertToString(CHARSET_UNICODE, CHARSET_ANSI, pText->utf16()));
    WipeQString(pText);
    WipeQString(&typed);
    return narrow;
}

CPasswordDlg::CPasswordDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Admin Password"));
    setFont(DialogFont(8));
    CDlgUnits du(font());
    setFixedSize(du.X(316), du.Y(89));

    auto* note = new QLabel(QStringLiteral("One password for every device of the plan."), this);
    note->setGeometry(du.Rect(12, 8, 292, 10));
    auto* label = new QLabel(QStringLiteral("Admin &Password:"), this);
    label->setGeometry(du.Rect(51, 34, 60, 8));
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_passwordEdit->setMaxLength(127);  // the most the scrambler takes
    m_passwordEdit->setGeometry(du.Rect(113, 32, 154, 14));
    label->setBuddy(m_passwordEdit);
    m_passwordEdit->setAccessibleName(LabelWords(label->text()));

    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setGeometry(du.Rect(205, 68, 50, 14));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setGeometry(du.Rect(259, 68, 50, 14));
    connect(ok, &QPushButton::clicked, this, &CPasswordDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CPasswordDlg::reject);
    setTabOrder(m_passwordEdit, ok);
    setTabOrder(ok, cancel);
}

void CPasswordDlg::accept() {
    if (m_passwordEdit->text().isEmpty()) {
        ShowMessage(this, LoadResString(IDS_NO_PASSWORD));
        m_passwordEdit->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_password = m_passwordEdit->text();
    QDialog::accept();
}
