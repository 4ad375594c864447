#include "front/front_sort.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "front/front_address.h"
#include "front/front_device_list.h"

namespace {

// Where a cell sorts. In the address column a dotted quad sorts by its value and any other
// text after all of them; parts holds the text's collation key and, in the version column,
// the runs of digits between its texts: parts alternate text (even index) and number (odd
// index), a number being its digits without leading zeros.
struct CSortKey {
    bool notAddress = false;
    uint32_t address = 0;
    std::vector<std::string> parts;
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Texts and the runs of digits between them; the first part is a text, empty when the cell
// starts with a digit.
void SplitNumbers(const std::string& text, std::vector<std::string>* pParts) {
    size_t i = 0;
    while (i < text.size() || pParts->empty()) {
        const size_t textStart = i;
        while (i < text.size() && !IsDigit(text[i])) {
            ++i;
        }
        pParts->push_back(CollationKey(text.substr(textStart, i - textStart)));
        if (i == text.size()) {
            break;
        }
        while (i < text.size() && text[i] == '0') {
            ++i;
        }
        const size_t digitStart = i;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
        }
        pParts->push_back(text.substr(digitStart, i - digitStart));
    }
}

CSortKey MakeSortKey(const CDiscoveryBean& device, int column) {
    const std::string cell = GetDeviceCell(device, column);
    CSortKey key;
    if (column == DEVICE_COL_VERSION) {
        SplitNumbers(cell, &key.parts);
        return key;
    }
    if (column == DEVICE_COL_IP && ParseIpv4(cell, &key.address)) {
        return key;
    }
    key.notAddress = column == DEVICE_COL_IP;
    key.parts.push_back(CollationKey(cell));
    return key;
}

int Sign(int value) {
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

int CompareSortKeys(const CSortKey& a, const CSortKey& b) {
    if (a.notAddress != b.notAddress) {
        return a.notAddress ? 1 : -1;
    }
    if (a.address != b.address) {
        return a.address < b.address ? -1 : 1;
    }
    for (size_t i = 0; i < a.parts.size() && i < b.parts.size(); ++i) {
        const std::string& partA = a.parts[i];
        const std::string& partB = b.parts[i];
        const bool number = i % 2 == 1;
        if (number && partA.size() != partB.size()) {
            return partA.size() < partB.size() ? -1 : 1;
        }
        const int order = Sign(partA.compare(partB));
        if (order != 0) {
            return order;
        }
    }
    if (a.parts.size() != b.parts.size()) {
        return a.parts.size() < b.parts.size() ? -1 : 1;
    }
    return 0;
}

}  // namespace

int CompareDevices(const CDiscoveryBean& a, const CDiscoveryBean& b, int column) {
    return CompareSortKeys(MakeSortKey(a, column), MakeSortKey(b, column));
}

// Each row's key is made once, so that the locale's collation runs once per row and not at
// every comparison.
void SortRows(std::vector<int>* pRows, const std::function<const CDiscoveryBean&(int)>& recordOf,
              int column, bool ascending) {
    std::vector<std::pair<CSortKey, int>> keyed;
    keyed.reserve(pRows->size());
    for (int row : *pRows) {
        keyed.emplace_back(MakeSortKey(recordOf(row), column), row);
    }
    std::stable_sort(
        keyed.begin(), keyed.end(),
        [ascending](const std::pair<CSortKey, int>& a, const std::pair<CSortKey, int>& b) {
            const int order = CompareSortKeys(a.first, b.first);
            return ascending ? order < 0 : order > 0;
        });
    for (size_t i = 0; i < keyed.size(); ++i) {
        (*pRows)[i] = keyed[i].second;
    }
}

void SortDevices(std::vector<CDiscoveryBean>* pDevices, int column, bool ascending) {
    std::vector<int> rows(pDevices->size());
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i] = static_cast<int>(i);
    }
    const std::vector<CDiscoveryBean>& devices = *pDevices;
    SortRows(
        &rows, [&devices](int row) -> const CDiscoveryBean& { return devices[row]; }, column,
        ascending);
    std::vector<CDiscoveryBean> sorted;
    sorted.reserve(rows.size());
    for (int row : rows) {
        sorted.push_back(std::move((*pDevices)[row]));
    }
    pDevices->swap(sorted);
}
