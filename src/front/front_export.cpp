#include "front/front_export.h"

#include <cstdio>
#include <cstring>

#include "front/front_device_list.h"
#include "front/front_marks.h"
#include "front/front_sort.h"
#include "front/front_strings.h"

namespace {

// The device list's columns before the Interface column; CSV adds where each device's answer
// came in (interface name and local address), the MAC text as the device sent it (JSON's
// macAddr, as --mac takes it) and the brand flag and the marks as true or false.
const int kListColumns = DEVICE_COL_INTERFACE;
const char kInterfaceTitle[] = "Interface";
const char kLocalAddressTitle[] = "Local address";
const char kMacAsSentTitle[] = "MAC as sent";
const char* const kCsvFlagTitles[] = {"Other maker", "IP conflict", "Reachable"};

const char* Flag(bool value) {
    return value ? "true" : "false";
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

// The networks of the interface of a device's answer: "198.18.0.1/16".
std::vector<std::string> NetworkTexts(const CDiscoveryBean& device) {
    std::vector<std::string> texts;
    for (const LocalNet& net : device.m_localNets) {
        texts.push_back(LocalNetText(net));
    }
    return texts;
}

}  // namespace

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

std::vector<std::string> ListTitles() {
    std::vector<std::string> titles;
    for (int c = 0; c < kListColumns; ++c) {
        titles.push_back(LoadResText(GetColumnTitleId(c)));
    }
    return titles;
}

std::vector<std::string> ListCells(const CDiscoveryBean& device) {
    std::vector<std::string> cells;
    for (int c = 0; c < kListColumns; ++c) {
        cells.push_back(GetDeviceCell(device, c));
    }
    return cells;
}

DeviceMarks MarkDevices(const std::vector<CDiscoveryBean>& devices, bool exactSearch) {
    CConflictIndex conflicts;
    for (size_t i = 0; i < devices.size(); ++i) {
        conflicts.Add(static_cast<int>(i), devices[i]);
    }
    DeviceMarks marks;
    for (const CDiscoveryBean& device : devices) {
        marks.conflict.push_back(conflicts.InConflict(device));
        marks.reachable.push_back(ReachOf(device, exactSearch) != REACH_NO);
    }
    marks.conflictCount = ConflictCountText(conflicts);
    return marks;
}

std::string FormatJson(const std::vector<CDiscoveryBean>& devices, bool exactSearch) {
    const DeviceMarks marks = MarkDevices(devices, exactSearch);
    std::string out = "[";
    for (size_t i = 0; i < devices.size(); ++i) {
        const CDiscoveryBean& device = devices[i];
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
               ", \"conflict\": " + Flag(marks.conflict[i]) +
               ", \"reachable\": " + Flag(marks.reachable[i]) + "}";
    }
    return out + (devices.empty() ? "]\n" : "\n]\n");
}

std::string FormatCsv(const std::vector<CDiscoveryBean>& devices, bool exactSearch) {
    const DeviceMarks marks = MarkDevices(devices, exactSearch);
    std::string out;
    std::vector<std::string> titles = ListTitles();
    titles.push_back(kInterfaceTitle);
    titles.push_back(kLocalAddressTitle);
    titles.push_back(kMacAsSentTitle);
    titles.insert(titles.end(), std::begin(kCsvFlagTitles), std::end(kCsvFlagTitles));
    for (size_t c = 0; c < titles.size(); ++c) {
        out += (c == 0 ? "" : ",") + titles[c];
    }
    out += "\r\n";
    for (size_t i = 0; i < devices.size(); ++i) {
        const CDiscoveryBean& device = devices[i];
        std::vector<std::string> cells = ListCells(device);
        cells.push_back(device.m_interface);
        cells.push_back(device.m_localAddr);
        cells.push_back(device.m_macAddr);
        for (size_t c = 0; c < cells.size(); ++c) {
            out += (c == 0 ? "" : ",") + CsvField(cells[c]);
        }
        out += std::string(",") + Flag(device.m_foreign != 0) + "," + Flag(marks.conflict[i]) +
               "," + Flag(marks.reachable[i]) + "\r\n";
    }
    return out;
}

std::string FormatTabSeparated(const std::vector<CDiscoveryBean>& devices) {
    std::string out;
    for (const CDiscoveryBean& device : devices) {
        for (int c = 0; c < DEVICE_COL_COUNT; ++c) {
            std::string cell = GetDeviceCell(device, c);
            for (char& ch : cell) {
                ch = ch == '\t' || ch == '\r' || ch == '\n' ? ' ' : ch;
            }
            out += (c == 0 ? "" : "\t") + Printable(cell);
        }
        out += "\r\n";
    }
    return out;
}

void SortForExport(std::vector<CDiscoveryBean>* pDevices) {
    for (int column = DEVICE_COL_COUNT - 1; column >= 0; --column) {
        SortDevices(pDevices, column, true);
    }
}
