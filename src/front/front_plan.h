#pragma once

// A plan of address changes for many devices at once, the same in both windows and the
// command line: made from the selected rows ("Assign Addresses...") or read from a file
// (front_plan_csv.h), checked before anything is sent, and then each row's state as the run
// (front_plan_run.h) goes. Plain C++, without Qt. Addresses are host byte order.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mc/mc_client.h"
#include "mc/mc_observer.h"

// How a row of the plan found its device among the listed ones.
enum PlanMatch {
    PLAN_MATCHED,    // exactly one listed device
    PLAN_NO_MATCH,   // no listed device: shown, not sent
    PLAN_AMBIGUOUS,  // several listed devices: shown, not sent
};

// Where a row stands. A row that is not to be sent is PLAN_ROW_NOT_SENT from the start; a run
// takes the ready rows through waiting and sent to done, and leaves those it did not send
// (Cancel) as not sent.
enum PlanRowState {
    PLAN_ROW_READY,     // checked, nothing sent yet
    PLAN_ROW_WAITING,   // in the run, its request not sent yet
    PLAN_ROW_SENT,      // its request is out, waiting up to 10 s for the answer
    PLAN_ROW_DONE,      // the request ended with result
    PLAN_ROW_NOT_SENT,  // reason tells why
};

// Why a row was not sent.
enum PlanSkip {
    PLAN_SKIP_NONE,
    PLAN_SKIP_NO_MATCH,
    PLAN_SKIP_AMBIGUOUS,
    PLAN_SKIP_CANCELLED,
};

struct PlanRow {
    int line = 0;          // line of the plan file; 0 for a plan made from the list
    std::string serialNo;  // as the file named the device, or the device's
    std::string macAddr;
    PlanMatch match = PLAN_MATCHED;
    size_t matches = 1;     // listed devices the row matched
    CDiscoveryBean device;  // the listed device, when matched
    uint32_t ip = 0;
    uint32_t mask = 0;
    uint32_t gateway = 0;  // 0: none
    PlanRowState state = PLAN_ROW_READY;
    PlanSkip skip = PLAN_SKIP_NONE;
    int result = 0;  // of PLAN_ROW_DONE: 0, ERR_TIMEOUT or the device's refusal
    bool silent =
        false;  // changed, but the search after the run did not find it at the new address
};

// What the user gives "Assign Addresses...": the first address, the mask and the gateway
// (0: none).
struct AssignForm {
    uint32_t first = 0;
    uint32_t mask = 0;
    uint32_t gateway = 0;
};

// The plan of "Assign Addresses...": each selected device (in list order) gets the next free
// address from form.first on, inside the subnet of form.first and form.mask. An address is not
// free when a listed device that keeps its address (one not selected) uses it, when it is one
// of this computer's addresses (localNets, IDiscoveryClient::LocalNetworks), the gateway, the
// network or broadcast address of the mask, or no host address (IsValidHostAddr). 0 with
// *pRows, or 1 with one line per problem in *pProblems (the form refused by the address
// checks, or the subnet running out of free addresses).
int BuildAssignPlan(const AssignForm& form, const std::vector<CDiscoveryBean>& selected,
                    const std::vector<CDiscoveryBean>& listed,
                    const std::vector<LocalNet>& localNets, std::vector<PlanRow>* pRows,
                    std::vector<std::string>* pProblems);

// Matches each row (serial number and MAC as a file gives them; either may be empty) to the
// listed devices: by MAC (separators and case ignored, SameMacAddr) when the row has one, and by
// serial number when it has one; a row naming both needs both. Sets match, matches, device,
// and makes the rows that match no device or several ones not sent.
void MatchPlanRows(const std::vector<CDiscoveryBean>& listed, std::vector<PlanRow>* pRows);

// Checks a plan before anything is sent: the address checks of Edit Network Address apply to
// every row to be sent, and its address must be no address of this computer, nor the gateway,
// nor the network or broadcast address of its mask; no address may go to two devices, nor be
// one that a listed device outside the plan keeps, and no device may be in the plan twice. The
// rows that are not sent are not checked. One line per problem, empty when the plan may go.
std::vector<std::string> CheckPlan(const std::vector<PlanRow>& rows,
                                   const std::vector<CDiscoveryBean>& listed,
                                   const std::vector<LocalNet>& localNets);

// After a run, what a fresh Auto Search found: each changed row whose device did not answer at
// its new address (by serial number and MAC) is marked silent; the others are unmarked.
void ConfirmPlanRows(const std::vector<CDiscoveryBean>& found, std::vector<PlanRow>* pRows);

// The rows that a run sends: matched and ready.
size_t ReadyRows(const std::vector<PlanRow>& rows);

// The columns of the plan's table, in order.
enum PlanColumn {
    PLAN_COL_SERIAL,
    PLAN_COL_MAC,
    PLAN_COL_CURRENT,  // the device's address now
    PLAN_COL_IP,       // the new address
    PLAN_COL_MASK,
    PLAN_COL_GATEWAY,
    PLAN_COL_STATE,
    PLAN_COL_COUNT,
};

// A column's title: "Serial Number", "MAC", "Current Address", "New Address", "Mask",
// "Gateway", "State".
const char* PlanColumnTitle(int column);
// A row's cell, UTF-8: the state column tells "ready", "waiting", "sent", "Succeed" (with "not
// found at the new address" when silent), the device's refusal text, "No answer", or why the
// row is not sent.
std::string PlanCell(const PlanRow& row, int column);
// The text of a row's state (PlanCell's state column).
std::string PlanStateText(const PlanRow& row);

// Whether the row's device took its new address and answered there (a row not confirmed by a
// search counts as answered: ConfirmPlanRows marks those that did not).
bool PlanRowSucceeded(const PlanRow& row);

// The counts of a run's outcome.
struct PlanSummary {
    size_t changed = 0;   // done with 0
    size_t refused = 0;   // done with any other result than ERR_TIMEOUT
    size_t noAnswer = 0;  // done with ERR_TIMEOUT
    size_t notSent = 0;
    size_t pending = 0;  // ready, waiting or sent
    size_t silent = 0;   // changed, but not found at the new address
};
PlanSummary SummarizePlan(const std::vector<PlanRow>& rows);
// "187 changed, 3 refused, 10 no answer", with ", 4 not sent" when rows were not sent and
// ", 2 not found at their new address" when changed rows are silent.
std::string PlanSummaryText(const PlanSummary& summary);

// Where a row's request goes: by broadcast through the interface the device answered on (so an
// address that others use, or one outside the computer's networks, does not matter), or
// through every interface when that interface is unknown.
RequestTarget PlanTarget(const CDiscoveryBean& device);
