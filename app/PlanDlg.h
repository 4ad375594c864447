#pragma once

#include "front/front_plan_model.h"

#include <QDialog>
#include <vector>

class CPlanRows;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;

// The plan window: the plan's table, the problems of a refused plan, Send with the password of
// the batch, the progress with Cancel, the summary and Save CSV. It renders the plan model
// (front layer) and hands it the user's input and its posted events.
class CPlanDlg : public QDialog, public IPlanView {
    Q_OBJECT
public:
    CPlanDlg(IDiscoveryClient* pClient, IPlanList* pList, std::vector<PlanRow> rows,
             QWidget* parent = nullptr);
    ~CPlanDlg() override;

    const CPlanModel& Model() const { return m_model; }
    QTableView* Table() const { return m_table; }
    QPushButton* SendButton() const { return m_sendButton; }
    QPushButton* CancelButton() const { return m_cancelButton; }
    QPushButton* SaveButton() const { return m_saveButton; }
    QProgressBar* Progress() const { return m_progress; }
    QLabel* Status() const { return m_status; }
    QPlainTextEdit* Problems() const { return m_problems; }

    void reject() override;

    // IPlanView.
    bool Post(PlanEvent event) override;
    void RowChanged(int row) override;
    void RowsReset() override;
    void PhaseChanged() override;
    void ShowProgress(int ended, int total) override;
    bool AskPassword(CSecretText* pPassword) override;
    bool AskPlanPath(std::string* pPath) override;
    void ShowMessage(const std::string& text, MessageIcon icon) override;

signals:
    // The phase changed (tests wait for the end of a run).
    void PhaseShown(int phase);

protected:
    void customEvent(QEvent* event) override;

private:
    CPlanModel m_model;
    CPlanRows* m_rows;
    QTableView* m_table;
    QPlainTextEdit* m_problems;
    QProgressBar* m_progress;
    QLabel* m_status;
    QPushButton* m_sendButton;
    QPushButton* m_cancelButton;
    QPushButton* m_saveButton;
    QPushButton* m_closeButton;
};
