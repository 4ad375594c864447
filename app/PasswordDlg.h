#pragma once

#include <QDialog>
#include <QString>

#include "common/common_secret.h"

class QLineEdit;

// "Admin Password": the administrator password of the devices of a plan, asked once for the
// whole batch. OK needs a password.
class CPasswordDlg : public QDialog {
    Q_OBJECT
public:
    explicit CPasswordDlg(QWidget* parent = nullptr);

    QString m_password;

    void accept() override;

    QLineEdit* PasswordEdit() const { return m_passwordEdit; }

private:
    QLineEdit* m_passwordEdit;
};

// The narrow form of a secret that a dialog confirmed in *pText, the member of the edit it was
// typed into. Afterwards the edit and the member are empty, and the characters they shared
// are overwritten where they were.
CSecretText TakeSecret(QString* pText, QLineEdit* pEdit);
