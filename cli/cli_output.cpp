#include "cli_output.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <utility>

#include "cli_console.h"
#include "front/front_marks.h"
#include "front/front_sort.h"
#include "front/front_strings.h"

namespace {

// The device list's columns, and where each device's answer came in: in the table one
// column, name and local address ("eth1 198.19.0.1"), and one of the device's marks; in CSV
// two, then the MAC text as the device sent it (JSON's macAddr, as --mac takes it) and the
// brand flag and the marks as true or false.
const int kListColumns = DEVICE_COL_INTERFACE;
const int kColumnCount = kListColumns + 2;
const char kInterfaceTitle[] = "Interface";
const char kLocalAddressTitle[] = "Local address";
const char kNotesTitle[] = "Notes";
const char kMacAsSentTitle[] = "MAC as sent";
const char* const kCsvFlagTitles[] = {"Other maker", "IP conflict", "Reachable"};
const char kConflictMark[] = "IP conflict";
const char kOutsideMark[] = "not in local networks";

std::vector<std::string> Titles() {
    std::vector<std::string> titles;
    for (int c = 0; c < kListColumns; ++c) {
        titles.push_back(LoadResText(GetColumnTitleId(c)));
    }
    return titles;
}

std::vector<std::string> Cells(const CDiscoveryBean& device) {
    std::vector<std::string> cells;
    for (int c = 0; c < kListColumns; ++c) {
        cells.push_back(GetDeviceCell(device, c));
    }
    return cells;
}

std::string InterfaceCell(const CDiscoveryBean& device) {
    return GetDeviceCell(device, DEVICE_COL_INTERFACE);
}

// A listed device with its marks.
struct MarkedDevice {
    const CDiscoveryBean* pRecord;
    bool conflict;
    bool reachable;
};

// The devices with their marks: an IP conflict among them, and the reach of each (every
// device that answered a unicast probe of an exact search is reached); *pConflicts: the
// addresses in conflict, as the total line tells them.
std::vector<MarkedDevice> Mark(const std::vector<CDiscoveryBean>& devices, bool exactSearch,
                               std::string* pConflicts) {
    CConflictIndex conflicts;
    for (size_t i = 0; i < devices.size(); ++i) {
        conflicts.Add(static_cast<int>(i), devices[i]);
    }
    std::vector<MarkedDevice> marked;
    for (const CDiscoveryBean& device : devices) {
        marked.push_back(MarkedDevice{&device, conflicts.InConflict(device),
                                      ReachOf(device, exactSearch) != REACH_NO});
    }
    *pConflicts = ConflictCountText(conflicts);
    return marked;
}

// The table's note of a device's marks.
std::string Notes(const MarkedDevice& device) {
    std::string notes = device.conflict ? kConflictMark : "";
    if (!device.reachable) {
        notes += (notes.empty() ? "" : ", ") + std::string(kOutsideMark);
    }
    return notes;
}

const char* Flag(bool value) {
    return value ? "true" : "false";
}

// Length of a valid UTF-8 sequence starting at text[i], or 0.
size_t Utf8Length(const std::string& text, size_t i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    unsigned int minimum = 0;
    unsigned int code = 0;
    if (c < 0x80) {
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        code = c & 0x1F;
        minimum = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        code = c & 0x0F;
        minimum = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        code = c & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (next & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// The text as valid UTF-8: each byte that starts no valid sequence becomes U+FFFD.
std::string ValidUtf8(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf8Length(text, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            i += 1;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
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

// Whether text[i..] starts a character that could rewrite what a terminal or a spreadsheet
// shows around it: a C0 control or DEL, a C1 control (U+0080..U+009F) or a bidirectional
// override (U+202A..U+202E, U+2066..U+2069). Sets *pLength to the bytes it takes.
bool IsUnsafeCharacter(const std::string& text, size_t i, size_t* pLength) {
    const auto byte = [&text](size_t at) {
        return at < text.size() ? static_cast<unsigned char>(text[at]) : 0u;
    };
    const unsigned int b0 = byte(i);
    if (b0 < 0x20 || b0 == 0x7F) {
        *pLength = 1;
        return true;
    }
    if (b0 == 0xC2 && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9F) {
        *pLength = 2;
        return true;
    }
    const unsigned int b1 = byte(i + 1);
    const unsigned int b2 = byte(i + 2);
    const bool embedding = b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE;  // U+202A..U+202E
    const bool isolate = b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9;    // U+2066..U+2069
    if (b0 == 0xE2 && (embedding || isolate)) {
        *pLength = 3;
        return true;
    }
    return false;
}

// Valid UTF-8 with every unsafe character replaced by '?': a device's texts cannot break a
// table's layout or a CSV row, nor reorder what is shown beside them.
std::string Printable(const std::string& text) {
    const std::string valid = ValidUtf8(text);
    std::string out;
    out.reserve(valid.size());
    for (size_t i = 0; i < valid.size();) {
        size_t length = 0;
        if (IsUnsafeCharacter(valid, i, &length)) {
            out += '?';
            i += length;
        } else {
            out += valid[i++];
        }
    }
    return out;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : ValidUtf8(text)) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A spreadsheet takes a cell that begins with '=', '+', '-' or '@' as a formula: such a field
// gets a leading apostrophe, the common convention that keeps it text.
std::string CsvField(const std::string& text) {
    std::string field = Printable(text);
    const bool formula = !field.empty() && std::strchr("=+-@", field[0]) != nullptr;
    if (formula) {
        field.insert(0, 1, '\'');
    }
    if (!formula && field.find_first_of(",\"") == std::string::npos) {
        return field;
    }
    std::string out = "\"";
    for (char c : field) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    return out + "\"";
}

std::string JsonList(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (size_t i = 0; i < texts.size(); ++i) {
        out += (i == 0 ? "" : ", ") + JsonString(texts[i]);
    }
    return out + "]";
}

// The networks of the interface of a device's answer: "198.18.0.1/16".
std::vector<std::string> NetworkTexts(const CDiscoveryBean& device) {
    std::vector<std::string> texts;
    for (const LocalNet& net : device.m_localNets) {
        texts.push_back(LocalNetText(net));
    }
    return texts;
}

}  // namespace

CDeviceCollector::CDeviceCollector(const SearchRange& range, Wanted wanted)
    : m_wanted(std::move(wanted)) {
    m_devices.SetRange(range);
}

void CDeviceCollector::Update(const CDiscoveryBean* pData) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_devices.Add(*pData) >= 0 && m_wanted && !m_haveWanted && m_wanted(*pData)) {
        m_haveWanted = true;
        m_found.notify_all();
    }
}

void CDeviceCollector::Wait(int windowMs) {
    std::unique_lock<std::mutex> guard(m_lock);
    m_found.wait_for(guard, std::chrono::milliseconds(windowMs), [this] { return m_haveWanted; });
}

std::vector<CDiscoveryBean> CDeviceCollector::Devices() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_devices.Records();
}

std::string FormatTable(const std::vector<CDiscoveryBean>& devices, bool exactSearch) {
    std::string conflicts;
    const std::vector<MarkedDevice> marked = Mark(devices, exactSearch, &conflicts);
    std::vector<std::vector<std::string>> rows;
    rows.push_back(Titles());
    rows.back().push_back(kInterfaceTitle);
    rows.back().push_back(kNotesTitle);
    for (const MarkedDevice& device : marked) {
        std::vector<std::string> cells = Cells(*device.pRecord);
        cells.push_back(InterfaceCell(*device.pRecord));
        for (std::string& cell : cells) {
            cell = Printable(cell);
        }
        cells.push_back(Notes(device));
        rows.push_back(cells);
    }
    size_t widths[kColumnCount] = {};
    for (const auto& row : rows) {
        for (int c = 0; c < kColumnCount; ++c) {
            widths[c] = std::max(widths[c], Width(row[c]));
        }
    }
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (int c = 0; c < kColumnCount; ++c) {
            line += row[c];
            if (c + 1 < kColumnCount) {
                line.append(widths[c] - Width(row[c]) + 2, ' ');
            }
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        out += line + "\n";
    }
    return out + "Total: " + std::to_string(devices.size()) +
           (conflicts.empty() ? "" : ", " + conflicts) + "\n";
}

std::string FormatJson(const std::vector<CDiscoveryBean>& devices, bool exactSearch) {
    std::string conflicts;
    const std::vector<MarkedDevice> marked = Mark(devices, exactSearch, &conflicts);
    std::string out = "[";
    for (size_t i = 0; i < marked.size(); ++i) {
        const CDiscoveryBean& device = *marked[i].pRecord;
        out += i == 0 ? "\n" : ",\n";
        out += "  {\"ipAddress\": " + JsonString(device.m_ipAddr) +
               ", \"type\": " + JsonString(GetDeviceCell(device, DEVICE_COL_TYPE)) +
               ", \"serialNumber\": " + JsonString(device.m_serialNo) +
               ", \"physicalAddress\": " + JsonString(GetDeviceCell(device, DEVICE_COL_MAC)) +
               ", \"version\": " + JsonString(device.m_version) +
               ", \"macAddr\": " + JsonString(device.m_macAddr) +
               ", \"otherMaker\": " + Flag(device.m_foreign != 0) +
               ", \"xaddrs\": " + JsonList(device.m_xaddrs) +
               ", \"interface\": " + JsonString(device.m_interface) +
               ", \"localAddress\": " + JsonString(device.m_localAddr) +
               ", \"localNetworks\": " + JsonList(NetworkTexts(device)) +
               ", \"conflict\": " + Flag(marked[i].conflict) +
               ", \"reachable\": " + Flag(marked[i].reachable) + "}";
    }
    return out + (devices.empty() ? "]\n" : "\n]\n");
}

std::string FormatCsv(const std::vector<CDiscoveryBean>& devices, bool exactSearch) {
    std::string conflicts;
    const std::vector<MarkedDevice> marked = Mark(devices, exactSearch, &conflicts);
    std::string out;
    std::vector<std::string> titles = Titles();
    titles.push_back(kInterfaceTitle);
    titles.push_back(kLocalAddressTitle);
    titles.push_back(kMacAsSentTitle);
    titles.insert(titles.end(), std::begin(kCsvFlagTitles), std::end(kCsvFlagTitles));
    for (size_t c = 0; c < titles.size(); ++c) {
        out += (c == 0 ? "" : ",") + titles[c];
    }
    out += "\r\n";
    for (const MarkedDevice& device : marked) {
        std::vector<std::string> cells = Cells(*device.pRecord);
        cells.push_back(device.pRecord->m_interface);
        cells.push_back(device.pRecord->m_localAddr);
        cells.push_back(device.pRecord->m_macAddr);
        for (size_t c = 0; c < cells.size(); ++c) {
            out += (c == 0 ? "" : ",") + CsvField(cells[c]);
        }
        out += std::string(",") + Flag(device.pRecord->m_foreign != 0) + "," +
               Flag(device.conflict) + "," + Flag(device.reachable) + "\r\n";
    }
    return out;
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
    for (int column = DEVICE_COL_COUNT - 1; column >= 0; --column) {
        SortDevices(&devices, column, true);
    }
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
    for (const std::string& cell : Cells(device)) {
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
