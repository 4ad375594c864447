#pragma once

#include "front/front_scoutcam_model.h"
#include "mc/mc_client.h"

#include <QDialog>
#include <QTimer>

class CImageStatic;
class CListCtrlEx;
class QCheckBox;
class QLabel;
class QPushButton;

// The main window: the device list, Auto Search and Exact Search, and the device commands of
// the list's context menu. It renders the window model (front layer), runs the dialogs the
// model asks for, and hands the model the user's input, its posted events and its timers.
class CScoutcamDlg : public QDialog, public IScoutcamView {
    Q_OBJECT
public:
    explicit CScoutcamDlg(IDiscoveryClient* pClient, QWidget* parent = nullptr);
    ~CScoutcamDlg() override;

    CListCtrlEx* List() const { return m_list; }
    const CScoutcamModel& Model() const { return m_model; }
    // The model as the user's clicks reach it (benchmarks and tests).
    CScoutcamModel& Model() { return m_model; }

    void reject() override;

    // IScoutcamView.
    bool Post(ModelEvent event, int value) override;
    void StartTimer(ModelTimer timer, int ms) override;
    void StopTimer(ModelTimer timer) override;
    void RowsAppended(int first, int count) override;
    void RowsReset() override;
    void RowChanged(int row) override;
    void RowsRedraw() override;
    void ShowSortMark(int column, bool ascending) override;
    void ShowTotal(const std::string& text) override;
    void ShowStatus(const std::string& text) override;
    void FocusList() override;
    void ShowWait(const std::string& text) override;
    void CloseWait() override;
    bool AskRange(SearchRange* pRange) override;
    bool AskNewAddress(const CDiscoveryBean& device, AddressForm* pForm) override;
    bool AskSerialCode(const CDiscoveryBean& device, CSecretText* pSerialCode) override;
    void ShowMessage(const std::string& text, MessageIcon icon) override;
    bool AskYesNo(const std::string& text) override;
    void OpenUrl(const std::string& url) override;
    bool AskAssignForm(const std::string& note, const std::vector<LocalNet>& nets,
                       AssignForm* pForm) override;
    bool AskPlanFile(std::string* pPath) override;
    bool AskExportFile(std::string* pPath, ExportFormat* pFormat) override;
    void OpenPlan(std::vector<PlanRow> rows) override;
    void SetClipboardText(const std::string& text) override;
    void SearchEnded() override;
    void CommandEnded(int result) override;

signals:
    // The search window has ended and every record posted within it is listed.
    void SearchFinished();
    // A configuration command has shown its result.
    void CommandFinished(int result);
    // A plan window opened (tests drive it) and closed.
    void PlanOpened(class CPlanDlg* pPlan);

protected:
    void customEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayOut();
    void OnHeaderClicked(int column);
    void OnListRightClick(const QPoint& viewportPos, const QPoint& globalPos);
    // The keyboard's menu key or Shift+F10 in the list: the device menu of the selected row;
    // false when no row is selected.
    bool OnListMenuKey();
    void OpenDeviceMenu(int row, const QPoint& globalPos);
    void OpenAboutBox();

    IDiscoveryClient* m_pClient;
    CScoutcamModel m_model;
    CListCtrlEx* m_list;
    CImageStatic* m_logo;
    QCheckBox* m_liveBox;
    QPushButton* m_autoButton;
    QPushButton* m_exactButton;
    QPushButton* m_quitButton;
    QLabel* m_totalLabel;
    QLabel* m_countLabel;
    QLabel* m_statusLabel;
    QTimer m_timers[2];  // by ModelTimer
    bool m_laidOut = false;
};
