#include "front/front_plan.h"

#include <map>
#include <set>

#include "common/common_error.h"
#include "common/common_util.h"
#include "front/front_address.h"
#include "front/front_device_list.h"
#include "front/front_strings.h"

namespace {

const char* const kColumnTitles[PLAN_COL_COUNT] = {
    "Serial Number", "MAC", "Current Address", "New Address", "Mask", "Gateway", "State"};

// A device as the plan tells one from another: serial number and MAC (separators and case
// aside).
std::string IdentityOf(const std::string& serialNo, const std::string& macAddr) {
    return serialNo + '\n' + MacAddrKey(macAddr);
}

std::string IdentityOf(const CDiscoveryBean& device) {
    return IdentityOf(device.m_serialNo, device.m_macAddr);
}

// A row as a problem line names it: "line 4: KV100001 (00-1B-89-01-10-00)".
std::string RowLabel(const PlanRow& row) {
    std::string label = row.line > 0 ? "line " + std::to_string(row.line) + ": " : "";
    label += row.serialNo.empty() ? "-" : row.serialNo;
    if (!row.macAddr.empty()) {
        label += " (" + FormatMacAddr(row.macAddr) + ")";
    }
    return label;
}

bool IsLocalAddress(uint32_t address, const std::vector<LocalNet>& localNets) {
    for (const LocalNet& net : localNets) {
        if (net.address == address) {
            return true;
        }
    }
    return false;
}

// The network or broadcast address of a subnet of at least four addresses.
bool IsNetworkOrBroadcast(uint32_t address, uint32_t mask) {
    const uint32_t hostBits = ~mask;
    if (hostBits < 3) {
        return false;
    }
    return (address & hostBits) == 0 || (address & hostBits) == hostBits;
}

bool Sent(const PlanRow& row) {
    return row.match == PLAN_MATCHED && row.state == PLAN_ROW_READY;
}

}  // namespace

int BuildAssignPlan(const AssignForm& form, const std::vector<CDiscoveryBean>& selected,
                    const std::vector<CDiscoveryBean>& listed,
                    const std::vector<LocalNet>& localNets, std::vector<PlanRow>* pRows,
                    std::vector<std::string>* pProblems) {
    pRows->clear();
    pProblems->clear();
    const int refusal = CheckNewAddress(form.first, form.mask, form.gateway);
    if (refusal != 0) {
        pProblems->push_back(LoadResText(refusal));
        return 1;
    }
    std::set<std::string> moving;
    for (const CDiscoveryBean& device : selected) {
        moving.insert(IdentityOf(device));
    }
    std::set<uint32_t> kept;
    for (const CDiscoveryBean& device : listed) {
        uint32_t address = 0;
        if (moving.count(IdentityOf(device)) == 0 && ParseIpv4(device.m_ipAddr, &address)) {
            kept.insert(address);
        }
    }
    const uint64_t last = (form.first & form.mask) | ~form.mask;
    const auto isFree = [&](uint32_t address) {
        return IsValidHostAddr(address) && !IsNetworkOrBroadcast(address, form.mask) &&
               address != form.gateway && kept.count(address) == 0 &&
               !IsLocalAddress(address, localNets);
    };
    uint64_t next = form.first;
    for (size_t i = 0; i < selected.size(); ++i) {
        while (next <= last && !isFree(static_cast<uint32_t>(next))) {
            ++next;
        }
        if (next > last) {
            pProblems->push_back("No free address left from " + HostToIpText(form.first) + " to " +
                                 HostToIpText(static_cast<uint32_t>(last)) + " for " +
                                 std::to_string(selected.size() - i) + " of the " +
                                 std::to_string(selected.size()) + " devices");
            pRows->clear();
            return 1;
        }
        PlanRow row;
        row.serialNo = selected[i].m_serialNo;
        row.macAddr = selected[i].m_macAddr;
        row.device = selected[i];
        row.ip = static_cast<uint32_t>(next++);
        row.mask = form.mask;
        row.gateway = form.gateway;
        pRows->push_back(row);
    }
    return 0;
}

void MatchPlanRows(const std::vector<CDiscoveryBean>& listed, std::vector<PlanRow>* pRows) {
    std::multimap<std::string, const CDiscoveryBean*> byMac;
    std::multimap<std::string, const CDiscoveryBean*> bySerial;
    for (const CDiscoveryBean& device : listed) {
        byMac.emplace(MacAddrKey(device.m_macAddr), &device);
        bySerial.emplace(device.m_serialNo, &device);
    }
    for (PlanRow& row : *pRows) {
        std::vector<const CDiscoveryBean*> found;
        if (!row.macAddr.empty()) {
            const auto range = byMac.equal_range(MacAddrKey(row.macAddr));
            for (auto it = range.first; it != range.second; ++it) {
                if (row.serialNo.empty() || it->second->m_serialNo == row.serialNo) {
                    found.push_back(it->second);
                }
            }
        } else if (!row.serialNo.empty()) {
            const auto range = bySerial.equal_range(row.serialNo);
            for (auto it = range.first; it != range.second; ++it) {
                found.push_back(it->second);
            }
        }
        row.matches = found.size();
        if (found.size() == 1) {
            row.match = PLAN_MATCHED;
            row.device = *found[0];
            continue;
        }
        row.match = found.empty() ? PLAN_NO_MATCH : PLAN_AMBIGUOUS;
        row.state = PLAN_ROW_NOT_SENT;
        row.skip = found.empty() ? PLAN_SKIP_NO_MATCH : PLAN_SKIP_AMBIGUOUS;
    }
}

std::vector<std::string> CheckPlan(const std::vector<PlanRow>& rows,
                                   const std::vector<CDiscoveryBean>& listed,
                                   const std::vector<LocalNet>& localNets) {
    std::vector<std::string> problems;
    std::map<std::string, std::string> inPlan;  // identity -> the first row's label
    std::map<uint32_t, std::vector<std::string>> given;
    for (const PlanRow& row : rows) {
        if (!Sent(row)) {
            continue;
        }
        const std::string label = RowLabel(row);
        const std::string identity = IdentityOf(row.device);
        const auto first = inPlan.emplace(identity, label);
        if (!first.second) {
            problems.push_back(label + ": the device is in the plan twice (also " +
                               first.first->second + ")");
        }
        const std::string ip = HostToIpText(row.ip);
        const int refusal = CheckNewAddress(row.ip, row.mask, row.gateway);
        if (refusal != 0) {
            problems.push_back(label + ": " + LoadResText(refusal) + " (" + ip + " mask " +
                               HostToIpText(row.mask) + " gateway " + HostToIpText(row.gateway) +
                               ")");
        } else if (IsLocalAddress(row.ip, localNets)) {
            problems.push_back(label + ": " + ip + " is an address of this computer");
        } else if (row.ip == row.gateway) {
            problems.push_back(label + ": " + ip + " is the gateway");
        } else if (IsNetworkOrBroadcast(row.ip, row.mask)) {
            problems.push_back(label + ": " + ip + " is the network or broadcast address of mask " +
                               HostToIpText(row.mask));
        }
        given[row.ip].push_back(label);
    }
    std::map<uint32_t, const CDiscoveryBean*> kept;
    for (const CDiscoveryBean& device : listed) {
        uint32_t address = 0;
        if (inPlan.count(IdentityOf(device)) == 0 && ParseIpv4(device.m_ipAddr, &address)) {
            kept.emplace(address, &device);
        }
    }
    for (const auto& entry : given) {
        const std::string ip = HostToIpText(entry.first);
        if (entry.second.size() > 1) {
            std::string line =
                ip + " is given to " + std::to_string(entry.second.size()) + " devices: ";
            for (size_t i = 0; i < entry.second.size(); ++i) {
                line += (i == 0 ? "" : ", ") + entry.second[i];
            }
            problems.push_back(line);
        }
        const auto keeper = kept.find(entry.first);
        if (keeper != kept.end()) {
            problems.push_back(
                entry.second[0] + ": " + ip + " is kept by " + keeper->second->m_serialNo + " (" +
                FormatMacAddr(keeper->second->m_macAddr) + "), which is not in the plan");
        }
    }
    return problems;
}

void ConfirmPlanRows(const std::vector<CDiscoveryBean>& found, std::vector<PlanRow>* pRows) {
    std::set<std::string> answered;  // identity and address
    for (const CDiscoveryBean& device : found) {
        answered.insert(IdentityOf(device) + '\n' + device.m_ipAddr);
    }
    for (PlanRow& row : *pRows) {
        const bool changed = row.state == PLAN_ROW_DONE && row.result == RESULT_OK;
        row.silent =
            changed && answered.count(IdentityOf(row.device) + '\n' + HostToIpText(row.ip)) == 0;
    }
}

size_t ReadyRows(const std::vector<PlanRow>& rows) {
    size_t count = 0;
    for (const PlanRow& row : rows) {
        count += Sent(row) ? 1 : 0;
    }
    return count;
}

const char* PlanColumnTitle(int column) {
    return column >= 0 && column < PLAN_COL_COUNT ? kColumnTitles[column] : "";
}

std::string PlanStateText(const PlanRow& row) {
    switch (row.state) {
    case PLAN_ROW_READY:
        return "ready";
    case PLAN_ROW_WAITING:
        return "waiting";
    case PLAN_ROW_SENT:
        return "sent";
    case PLAN_ROW_DONE:
        if (row.result == RESULT_OK && row.silent) {
            return std::string(GetErrMsg(row.result)) + ", not found at the new address";
        }
        return row.result == ERR_TIMEOUT ? "No answer" : GetErrMsg(row.result);
    case PLAN_ROW_NOT_SENT:
        break;
    }
    switch (row.skip) {
    case PLAN_SKIP_NO_MATCH:
        return "not sent: matches no listed device";
    case PLAN_SKIP_AMBIGUOUS:
        return "not sent: matches " + std::to_string(row.matches) + " listed devices";
    case PLAN_SKIP_CANCELLED:
        return "not sent: cancelled";
    case PLAN_SKIP_NONE:
        break;
    }
    return "not sent";
}

std::string PlanCell(const PlanRow& row, int column) {
    switch (column) {
    case PLAN_COL_SERIAL:
        return row.serialNo;
    case PLAN_COL_MAC:
        return FormatMacAddr(row.macAddr);
    case PLAN_COL_CURRENT:
        return row.match == PLAN_MATCHED ? row.device.m_ipAddr : "";
    case PLAN_COL_IP:
        return HostToIpText(row.ip);
    case PLAN_COL_MASK:
        return HostToIpText(row.mask);
    case PLAN_COL_GATEWAY:
        return HostToIpText(row.gateway);
    case PLAN_COL_STATE:
        return PlanStateText(row);
    default:
        return "";
    }
}

bool PlanRowSucceeded(const PlanRow& row) {
    return row.state == PLAN_ROW_DONE && row.result == RESULT_OK && !row.silent;
}

PlanSummary SummarizePlan(const std::vector<PlanRow>& rows) {
    PlanSummary summary;
    for (const PlanRow& row : rows) {
        if (row.state == PLAN_ROW_NOT_SENT) {
            ++summary.notSent;
        } else if (row.state != PLAN_ROW_DONE) {
            ++summary.pending;
        } else if (row.result == RESULT_OK) {
            ++summary.changed;
            summary.silent += row.silent ? 1 : 0;
        } else if (row.result == ERR_TIMEOUT) {
            ++summary.noAnswer;
        } else {
            ++summary.refused;
        }
    }
    return summary;
}

std::string PlanSummaryText(const PlanSummary& summary) {
    std::string text = std::to_string(summary.changed) + " changed, " +
                       std::to_string(summary.refused) + " refused, " +
                       std::to_string(summary.noAnswer) + " no answer";
    if (summary.notSent > 0) {
        text += ", " + std::to_string(summary.notSent) + " not sent";
    }
    if (summary.silent > 0) {
        text += ", " + std::to_string(summary.silent) + " not found at their new address";
    }
    return text;
}

RequestTarget PlanTarget(const CDiscoveryBean& device) {
    uint32_t local = 0;
    if (ParseIpv4(device.m_localAddr, &local) && local != 0) {
        return RequestTarget::Through(local);
    }
    return RequestTarget(0);
}
