#pragma once

#include "Dialog.h"
#include "front/front_plan_model.h"

#include <mutex>
#include <string>
#include <vector>

// Posted to the plan window: what the plan model posts (wParam: the PlanEvent).
const UINT KVX_WM_PLANEVENT = WM_USER + 3;

// The plan window: the plan's table, the problems of a refused plan, Send with the password of
// the batch, the progress with Cancel, the summary and Save CSV. It renders the plan model
// (front layer) and hands it the user's input and its posted events.
class CPlanDlg : public CDialog, public IPlanView {
public:
    CPlanDlg(IDiscoveryClient* pClient, IPlanList* pList, std::vector<PlanRow> rows);
    ~CPlanDlg() override;

    const CPlanModel& Model() const { return m_model; }

    // IPlanView.
    bool Post(PlanEvent event) override;
    void RowChanged(int row) override;
    void RowsReset() override;
    void PhaseChanged() override;
    void ShowProgress(int ended, int total) override;
    bool AskPassword(CSecretText* pPassword) override;
    bool AskPlanPath(std::string* pPath) override;
    void ShowMessage(const std::string& text, MessageIcon icon) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CPlanModel m_model;
    std::wstring m_cellBuffer;  // the cell the list asked for last; it copies it at once

    // The window for Post; null once it is gone.
    std::mutex m_postLock;
    HWND m_postTarget = nullptr;
};
