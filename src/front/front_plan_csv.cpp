#include "front/front_plan_csv.h"

#include <cstring>
#include <map>

#include "common/common_util.h"
#include "front/front_address.h"
#include "front/front_export.h"

namespace {

const size_t kQuotedCellBytes = 40;  // of a refused cell quoted in a problem line

enum PlanField { FIELD_MAC, FIELD_SERIAL, FIELD_IP, FIELD_MASK, FIELD_GATEWAY, FIELD_COUNT };
const char* const kFieldNames[FIELD_COUNT] = {"mac", "serial", "ip", "mask", "gateway"};

// Problem lines, at most kMaxPlanProblems of them, then one line with how many more.
class CProblems {
public:
    explicit CProblems(std::vector<std::string>* pLines) : m_pLines(pLines) { m_pLines->clear(); }
    ~CProblems() {
        if (m_more > 0) {
            m_pLines->push_back("... and " + std::to_string(m_more) + " more problems");
        }
    }
    CProblems(const CProblems&) = delete;
    CProblems& operator=(const CProblems&) = delete;

    void Add(const std::string& line) {
        if (m_pLines->size() < kMaxPlanProblems) {
            m_pLines->push_back(line);
        } else {
            ++m_more;
        }
    }
    bool Any() const { return !m_pLines->empty() || m_more > 0; }

private:
    std::vector<std::string>* m_pLines;
    size_t m_more = 0;
};

std::string LinePrefix(int line) {
    return "line " + std::to_string(line) + ": ";
}

// A cell as a problem line quotes it: printable, at most kQuotedCellBytes bytes.
std::string Quoted(const std::string& cell) {
    const bool cut = cell.size() > kQuotedCellBytes;
    return "\"" + Printable(cell.substr(0, kQuotedCellBytes)) + (cut ? "...\"" : "\"");
}

std::string Trim(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) {
        return "";
    }
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

std::string Lower(std::string text) {
    for (char& c : text) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return text;
}

bool IsValidUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf8Length(text, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

// Splits one line into its cells; false when a quote is not closed on the line.
bool SplitCells(const std::string& line, std::vector<std::string>* pCells) {
    pCells->clear();
    std::string cell;
    bool quoted = false;
    bool wasQuoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c != '"') {
                cell += c;
            } else if (i + 1 < line.size() && line[i + 1] == '"') {
                cell += '"';
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == '"' && Trim(cell).empty() && !wasQuoted) {
            cell.clear();
            quoted = true;
            wasQuoted = true;
        } else if (c == ',') {
            pCells->push_back(Trim(cell));
            cell.clear();
            wasQuoted = false;
        } else if (!wasQuoted || (c != ' ' && c != '\t')) {
            cell += c;
        }
    }
    pCells->push_back(Trim(cell));
    return !quoted;
}

// The lines of the file, without their CR, numbered from 1.
std::vector<std::string> SplitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The columns of the header: the index of each field's column, -1 when absent.
bool ReadHeader(const std::vector<std::string>& cells, int line, int* pColumns,
                CProblems& problems) {
    for (int f = 0; f < FIELD_COUNT; ++f) {
        pColumns[f] = -1;
    }
    bool ok = true;
    for (size_t c = 0; c < cells.size(); ++c) {
        const std::string name = Lower(Trim(cells[c]));
        for (int f = 0; f < FIELD_COUNT; ++f) {
            if (name != kFieldNames[f]) {
                continue;
            }
            if (pColumns[f] >= 0) {
                problems.Add(LinePrefix(line) + "the column " + name + " is named twice");
                ok = false;
            }
            pColumns[f] = static_cast<int>(c);
        }
    }
    if (pColumns[FIELD_MAC] < 0 && pColumns[FIELD_SERIAL] < 0) {
        problems.Add(LinePrefix(line) + "the header names neither a mac nor a serial column");
        ok = false;
    }
    for (int f = FIELD_IP; f < FIELD_COUNT; ++f) {
        if (pColumns[f] < 0) {
            problems.Add(LinePrefix(line) + "the header has no " + kFieldNames[f] + " column");
            ok = false;
        }
    }
    return ok;
}

// A cell's value: an apostrophe before a formula's first character is dropped; a formula
// without it is refused.
bool CellValue(const std::string& cell, std::string* pValue) {
    if (cell.size() >= 2 && cell[0] == '\'' && std::strchr("=+-@", cell[1]) != nullptr) {
        *pValue = cell.substr(1);
        return true;
    }
    if (!cell.empty() && std::strchr("=+-@", cell[0]) != nullptr) {
        return false;
    }
    *pValue = cell;
    return true;
}

bool IsMacText(const std::string& mac) {
    const std::string key = MacAddrKey(mac);
    if (key.size() != 12) {
        return false;
    }
    for (char c : key) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// Reads the cells of one row into *pRow; false (with its problems told) when one is bad.
bool ReadRow(const std::vector<std::string>& cells, int line, const int* pColumns, PlanRow* pRow,
             CProblems& problems) {
    std::string values[FIELD_COUNT];
    bool ok = true;
    for (int f = 0; f < FIELD_COUNT; ++f) {
        if (pColumns[f] < 0) {
            continue;
        }
        const std::string& cell = cells[static_cast<size_t>(pColumns[f])];
        if (!CellValue(cell, &values[f])) {
            problems.Add(LinePrefix(line) + kFieldNames[f] + " " + Quoted(cell) +
                         " is a formula; a plan holds values only and nothing in it is "
                         "evaluated");
            ok = false;
        }
    }
    if (!ok) {
        return false;
    }
    pRow->line = line;
    pRow->macAddr = values[FIELD_MAC];
    pRow->serialNo = values[FIELD_SERIAL];
    if (pRow->macAddr.empty() && pRow->serialNo.empty()) {
        problems.Add(LinePrefix(line) + "names no device (mac and serial are empty)");
        ok = false;
    }
    if (!pRow->macAddr.empty() && !IsMacText(pRow->macAddr)) {
        problems.Add(LinePrefix(line) + "mac " + Quoted(pRow->macAddr) + " is not a MAC address");
        ok = false;
    }
    uint32_t* const addresses[] = {&pRow->ip, &pRow->mask, &pRow->gateway};
    for (int f = FIELD_IP; f < FIELD_COUNT; ++f) {
        const std::string& value = values[f];
        if (f == FIELD_GATEWAY && value.empty()) {
            pRow->gateway = 0;
        } else if (!ParseIpv4(value, addresses[f - FIELD_IP])) {
            problems.Add(LinePrefix(line) + kFieldNames[f] + " " + Quoted(value) +
                         " is not an IPv4 address");
            ok = false;
        }
    }
    return ok;
}

}  // namespace

int ReadPlanCsv(const std::string& bytes, std::vector<PlanRow>* pRows,
                std::vector<std::string>* pProblems) {
    pRows->clear();
    CProblems problems(pProblems);
    if (bytes.size() > kMaxPlanBytes) {
        problems.Add("the plan file is larger than " + std::to_string(kMaxPlanBytes / 1024 / 1024) +
                     " MiB; nothing of it was read");
        return 1;
    }
    const std::vector<std::string> lines = SplitLines(bytes);
    int columns[FIELD_COUNT];
    bool haveHeader = false;
    size_t headerCells = 0;
    std::map<std::string, int> named;  // the device a row names -> its line
    std::vector<std::string> cells;
    for (size_t i = 0; i < lines.size(); ++i) {
        const int line = static_cast<int>(i + 1);
        if (Trim(lines[i]).empty()) {
            continue;
        }
        if (!IsValidUtf8(lines[i])) {
            problems.Add(LinePrefix(line) + "holds bytes that are not UTF-8 text");
            continue;
        }
        if (!SplitCells(lines[i], &cells)) {
            problems.Add(LinePrefix(line) + "a quoted cell is not closed on its line");
            continue;
        }
        if (!haveHeader) {
            if (!ReadHeader(cells, line, columns, problems)) {
                return 1;
            }
            haveHeader = true;
            headerCells = cells.size();
            continue;
        }
        if (pRows->size() == kMaxPlanRows) {
            problems.Add(LinePrefix(line) + "a plan holds at most " + std::to_string(kMaxPlanRows) +
                         " devices");
            break;
        }
        if (cells.size() != headerCells) {
            problems.Add(LinePrefix(line) + std::to_string(cells.size()) +
                         " cells, the header has " + std::to_string(headerCells));
            continue;
        }
        PlanRow row;
        if (!ReadRow(cells, line, columns, &row, problems)) {
            continue;
        }
        const std::string key =
            !row.macAddr.empty() ? "mac " + MacAddrKey(row.macAddr) : "serial " + row.serialNo;
        const auto first = named.emplace(key, line);
        if (!first.second) {
            problems.Add(LinePrefix(line) + "names the same device as line " +
                         std::to_string(first.first->second));
            continue;
        }
        pRows->push_back(row);
    }
    if (!haveHeader && !problems.Any()) {
        problems.Add("the plan file is empty: it needs a header line and a line per device");
    }
    if (problems.Any()) {
        pRows->clear();
        return 1;
    }
    return 0;
}

std::string WritePlanCsv(const std::vector<PlanRow>& rows, bool withState) {
    std::string out = withState ? "serial,mac,current,ip,mask,gateway,state\r\n"
                                : "serial,mac,current,ip,mask,gateway\r\n";
    for (const PlanRow& row : rows) {
        out += CsvField(row.serialNo) + "," + CsvField(row.macAddr) + "," +
               CsvField(PlanCell(row, PLAN_COL_CURRENT)) + "," + HostToIpText(row.ip) + "," +
               HostToIpText(row.mask) + "," + HostToIpText(row.gateway);
        if (withState) {
            out += "," + CsvField(PlanStateText(row));
        }
        out += "\r\n";
    }
    return out;
}
