#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

// "Serial Code": the code with which a device's password is restored; any text is accepted.
class CSerialDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSerialDlg(QWidget* parent = nullptr);

    QString m_serialCode;
    // The device it acts on, as the dialog names it.
    QString m_device;

    void accept() override;

    QLineEdit* SerialEdit() const { return m_serialEdit; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_serialEdit;
    QLabel* m_deviceLabel;
    bool m_initialised = false;
};
