#pragma once

#include "Dialog.h"
#include "ImageStatic.h"
#include "ListCtrlEx.h"
#include "front/front_scoutcam_model.h"
#include "mc/mc_client.h"

#include <mutex>
#include <string>
#include <vector>

// Posted to the main window: what the window model posts (wParam: the ModelEvent, lParam: its
// value).
const UINT KVX_WM_EVENTREPORT = WM_USER + 2;

// The main window: the device list, Auto Search and Exact Search, and the device commands of
// the list's menu. It renders the window model (front layer), runs the dialogs the model asks
// for, and hands the model the user's input, its posted events and its timers.
class CScoutcamDlg : public CDialog, public IScoutcamView {
public:
    explicit CScoutcamDlg(IDiscoveryClient* pClient);
    ~CScoutcamDlg() override;

    const CListCtrlEx& List() const { return m_list; }
    const CScoutcamModel& Model() const { return m_model; }
    // The row whose menu was opened last; -1 when none.
    int MenuRow() const { return m_menuRow; }
    // The plan window while it is open (tests drive it); null otherwise.
    class CPlanDlg* Plan() const {
        return m_pPlan;
    }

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

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void LayOut();
    bool OnNotify(const NMHDR* pHeader, LRESULT* pResult);
    void OnHeaderClicked(int column);
    void OnListRightClick(int row);
    // The keyboard's menu key or Shift+F10 in the list: the menu of the selected row.
    void OnListMenuKey();
    void OpenDeviceMenu(int row, POINT screen);
    // Ctrl+A and Ctrl+C in the list; true when the key was one of them.
    bool OnListKey(WORD key);
    void OnCommand(int id);
    void OpenAboutBox();

    IDiscoveryClient* m_pClient;
    CScoutcamModel m_model;
    CListCtrlEx m_list;
    CImageStatic m_logo;
    HICON m_bigIcon = nullptr;
    HICON m_smallIcon = nullptr;
    bool m_laidOut = false;
    int m_menuRow = -1;
    std::vector<int> m_menuSelected;  // the rows selected as the menu opened
    class CPlanDlg* m_pPlan = nullptr;

    // The window for Post; null once it is gone.
    std::mutex m_postLock;
    HWND m_postTarget = nullptr;
};
