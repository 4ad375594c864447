#include "cli_output.h"

#include <algorithm>
#include <chrono>
#include <ostream>
#include <utility>

#include "cli_console.h"
#include "front/front_export.h"
#include "front/front_plan_csv.h"

namespace {

// The table's columns beyond the list's: where each device's answer came in (interface name and
// local address), and the device's marks.
const char kInterfaceTitle[] = "Interface";
const char kNotesTitle[] = "Notes";
const char kConflictMark[] = "IP conflict";
const char kOutsideMark[] = "not in local networks";

std::string InterfaceCell(const CDiscoveryBean& device) {
    return GetDeviceCell(device, DEVICE_COL_INTERFACE);
}

// The table's note of a device's marks.
std::string Notes(bool conflict, bool reachable) {
    std::string notes = conflict ? kConflictMark : "";
    if (!reachable) {
        notes += (notes.empty() ? "" : ", ") + std::string(kOutsideMark);
    }
    return notes;
}

// Display width of valid UTF-8 text: the terminal columns of each character (wide East
// Asian characters take two) where the platform knows them, else one.
size_t Width(const std::string& text) {
    size_t width = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t length = std::max<size_t>(Utf8Length(text, i), 1);
        const int columns = CharColumns(text.data() + i, length);
        width += columns >= 0 ? static_cast<size_t>(columns) : 1;
        i += length;
    }
    return width;
}

// Rows of printable cells as lines of aligned columns, two blanks apart.
std::string AlignedRows(const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> widths;
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()));
        for (size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], Width(row[c]));
        }
    }
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            if (c + 1 < row.size()) {
                line.append(widths[c] - Width(row[c]) + 2, ' ');
            }
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        out += line + "\n";
    }
    return out;
}

}  // namespace

std::string FormatTable(const std::vector<CDiscoveryBean>& devices, bool exactSearch) {
    const DeviceMarks marks = MarkDevices(devices, exactSearch);
    std::vector<std::vector<std::string>> rows;
    rows.push_back(ListTitles());
    rows.back().push_back(kInterfaceTitle);
    rows.back().push_back(kNotesTitle);
    for (size_t i = 0; i < devices.size(); ++i) {
        std::vector<std::string> cells = ListCells(devices[i]);
        cells.push_back(InterfaceCell(devices[i]));
        for (std::string& cell : cells) {
            cell = Printable(cell);
        }
        cells.push_back(Notes(marks.conflict[i], marks.reachable[i]));
        rows.push_back(cells);
    }
    const std::string out = AlignedRows(rows);
    return out + "Total: " + std::to_string(devices.size()) +
           (marks.conflictCount.empty() ? "" : ", " + marks.conflictCount) + "\n";
}

std::string FormatCandidates(const std::vector<CDiscoveryBean>& devices) {
    std::string out;
    for (const CDiscoveryBean& device : devices) {
        out +=
            "  --serial " + Printable(device.m_serialNo) + " --mac " + Printable(device.m_macAddr);
        const std::string where = Printable(InterfaceCell(device));
        out += (where.empty() ? "" : "  (" + where + ")") + "\n";
    }
    return out;
}

std::string FormatDevices(std::vector<CDiscoveryBean> devices, CliFormat format, bool exactSearch) {
    SortForExport(&devices);
    switch (format) {
    case FORMAT_JSON:
        return FormatJson(devices, exactSearch);
    case FORMAT_CSV:
        return FormatCsv(devices, exactSearch);
    case FORMAT_TABLE:
        break;
    }
    return FormatTable(devices, exactSearch);
}

std::string FormatPlanResults(const std::vector<PlanRow>& rows, CliFormat format) {
    if (format == FORMAT_CSV) {
        return WritePlanCsv(rows, true);
    }
    if (format == FORMAT_JSON) {
        std::string out = "[";
        for (size_t i = 0; i < rows.size(); ++i) {
            const PlanRow& row = rows[i];
            out += i == 0 ? "\n" : ",\n";
            out += "  {\"line\": " + std::to_string(row.line) +
                   ", \"serialNumber\": " + JsonString(row.serialNo) +
                   ", \"macAddr\": " + JsonString(row.macAddr) +
                   ", \"current\": " + JsonString(PlanCell(row, PLAN_COL_CURRENT)) +
                   ", \"ip\": " + JsonString(PlanCell(row, PLAN_COL_IP)) +
                   ", \"mask\": " + JsonString(PlanCell(row, PLAN_COL_MASK)) +
                   ", \"gateway\": " + JsonString(PlanCell(row, PLAN_COL_GATEWAY)) +
                   ", \"sent\": " + (row.state == PLAN_ROW_DONE ? "true" : "false") +
                   ", \"succeeded\": " + (PlanRowSucceeded(row) ? "true" : "false") +
                   ", \"state\": " + JsonString(PlanStateText(row)) + "}";
        }
        return out + (rows.empty() ? "]\n" : "\n]\n");
    }
    std::vector<std::vector<std::string>> cells(1);
    for (int c = 0; c < PLAN_COL_COUNT; ++c) {
        cells[0].push_back(PlanColumnTitle(c));
    }
    for (const PlanRow& row : rows) {
        cells.emplace_back();
        for (int c = 0; c < PLAN_COL_COUNT; ++c) {
            cells.back().push_back(Printable(PlanCell(row, c)));
        }
    }
    return AlignedRows(cells) + PlanSummaryText(SummarizePlan(rows)) + "\n";
}

std::string FormatWatchEvent(LiveEvent event, const std::string& clock,
                             const CDiscoveryBean& device, const std::string& previousAddr,
                             bool json) {
    if (json) {
        std::string out =
            "{\"time\": " + JsonString(clock) + ", \"event\": " + JsonString(LiveEventName(event)) +
            ", \"ipAddress\": " + JsonString(device.m_ipAddr) +
            ", \"type\": " + JsonString(GetDeviceCell(device, DEVICE_COL_TYPE)) +
            ", \"serialNumber\": " + JsonString(device.m_serialNo) +
            ", \"physicalAddress\": " + JsonString(GetDeviceCell(device, DEVICE_COL_MAC)) +
            ", \"version\": " + JsonString(device.m_version) +
            ", \"macAddr\": " + JsonString(device.m_macAddr) +
            ", \"xaddrs\": " + JsonList(device.m_xaddrs) +
            ", \"interface\": " + JsonString(device.m_interface) +
            ", \"localAddress\": " + JsonString(device.m_localAddr) +
            ", \"endpoint\": " + JsonString(device.m_endpoint);
        if (event == LIVE_EVENT_MOVED) {
            out += ", \"previousAddress\": " + JsonString(previousAddr);
        }
        return out + "}\n";
    }
    std::vector<std::string> fields = {clock, LiveEventName(event)};
    for (const std::string& cell : ListCells(device)) {
        fields.push_back(cell);
    }
    fields.push_back(InterfaceCell(device));
    std::string line;
    for (const std::string& field : fields) {
        line += (line.empty() ? "" : "  ") + (field.empty() ? std::string("-") : Printable(field));
    }
    if (event == LIVE_EVENT_MOVED) {
        line += "  from " + Printable(previousAddr);
    } else if (event == LIVE_EVENT_BYE) {
        line += "  " + LeftAtText(clock);
    }
    return line + "\n";
}

CWatchPrinter::CWatchPrinter(std::ostream& out, bool json) : m_out(out), m_json(json) {}

// A Bye carries little of the device: the line shows the device as it was known.
void CWatchPrinter::Update(const CDiscoveryBean* pData) {
    std::lock_guard<std::mutex> guard(m_lock);
    const std::string clock = LiveClockText();
    std::string previousAddr;
    const LiveEvent event = m_devices.Classify(*pData, clock, &previousAddr);
    if (event == LIVE_EVENT_NONE) {
        return;
    }
    const CLiveDevices::Known* pKnown = m_devices.Find(*pData);
    const CDiscoveryBean& device =
        event == LIVE_EVENT_BYE && pKnown != nullptr ? pKnown->record : *pData;
    m_out << FormatWatchEvent(event, clock, device, previousAddr, m_json) << std::flush;
}
