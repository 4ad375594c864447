// The order of the device list by each column: addresses by value, versions by their numbers,
// other texts without case in the locale's order; stable in both directions.

#include <gtest/gtest.h>

#include <clocale>
#include <map>
#include <string>
#include <vector>

#include "front/front_device_list.h"
#include "front/front_sort.h"

namespace {

// A record whose cell of the column holds text; the serial number names it, unless that is
// the column.
CDiscoveryBean WithCell(int column, const std::string& text, const std::string& name) {
    CDiscoveryBean device;
    device.m_serialNo = name;
    switch (column) {
    case DEVICE_COL_IP:
        device.m_ipAddr = text;
        break;
    case DEVICE_COL_TYPE:
        device.m_hardwareText = text;  // as a device sent it
        break;
    case DEVICE_COL_MAC:
        device.m_macAddr = text;
        break;
    case DEVICE_COL_VERSION:
        device.m_version = text;
        break;
    default:
        device.m_serialNo = text;
        break;
    }
    return device;
}

// The cells of a column in the order that sorting the texts given gives.
std::vector<std::string> Sorted(int column, const std::vector<std::string>& texts, bool ascending) {
    std::vector<CDiscoveryBean> devices;
    for (size_t i = 0; i < texts.size(); ++i) {
        devices.push_back(WithCell(column, texts[i], std::to_string(i)));
    }
    SortDevices(&devices, column, ascending);
    std::vector<std::string> cells;
    for (const CDiscoveryBean& device : devices) {
        cells.push_back(GetDeviceCell(device, column));
    }
    return cells;
}

// Runs with the process in the locale given, where the system has it (Linux); Windows uses
// the user's locale whatever the C runtime's is.
class FrontSort : public ::testing::Test {
protected:
    void SetUp() override {
        const char* pSaved = std::setlocale(LC_ALL, nullptr);
        m_saved = pSaved != nullptr ? pSaved : "C";
    }
    void TearDown() override { std::setlocale(LC_ALL, m_saved.c_str()); }
    bool UseLocale(const char* pName) { return std::setlocale(LC_ALL, pName) != nullptr; }

private:
    std::string m_saved;
};

TEST_F(FrontSort, AddressesByTheirValueAndOtherTextsAfterThem) {
    const std::vector<std::string> texts = {
        "198.19.0.13", "camera", "10.0.0.89", "198.19.0.112",  "",        "10.0.0.9",
        "198.19.0.11", "Camera", "255.0.0.1", "9.255.255.255", "fe80::1", "10.0.0.10",
    };
    EXPECT_EQ(Sorted(DEVICE_COL_IP, texts, true),
              (std::vector<std::string>{"9.255.255.255", "10.0.0.9", "10.0.0.10", "10.0.0.89",
                                        "198.19.0.11", "198.19.0.13", "198.19.0.112", "255.0.0.1",
                                        "", "camera", "Camera", "fe80::1"}));
    EXPECT_EQ(Sorted(DEVICE_COL_IP, texts, false),
              (std::vector<std::string>{"fe80::1", "camera", "Camera", "", "255.0.0.1",
                                        "198.19.0.112", "198.19.0.13", "198.19.0.11", "10.0.0.89",
                                        "10.0.0.10", "10.0.0.9", "9.255.255.255"}));
}

TEST_F(FrontSort, VersionsByTheirNumbersAndTextsWithoutCase) {
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"V4.0.9", "V4.0.15", -1},
        {"V4.0.9.build230221", "V4.0.15.build230850", -1},
        {"V4.0.15.build230850", "V4.0.15.build230851", -1},
        {"V10.0", "V9.9", 1},
        {"v4.0.9", "V4.0.9", 0},
        {"1.010", "1.10", 0},  // leading zeros do not count
        {"1.0", "1.00", 0},
        {"V4.0", "V4.0.1", -1},  // a prefix first
        {"", "V1", -1},
        {"2", "V1", -1},  // no text before the number: empty text first
        {"V4.0.9 beta", "V4.0.9 Alpha", 1},
        {"V99999999999999999999.1", "V100000000000000000000.0", -1},  // beyond 64 bits
        {"V5.3.10.BUILD230347", "V5.3.10.build230347", 0},
    };
    for (const auto& c : cases) {
        const CDiscoveryBean a = WithCell(DEVICE_COL_VERSION, c.a, "a");
        const CDiscoveryBean b = WithCell(DEVICE_COL_VERSION, c.b, "b");
        EXPECT_EQ(CompareDevices(a, b, DEVICE_COL_VERSION), c.order) << c.a << " " << c.b;
        EXPECT_EQ(CompareDevices(b, a, DEVICE_COL_VERSION), -c.order) << c.a << " " << c.b;
    }
}

// Equal texts (without case) keep the order they had, ascending and descending alike.
TEST_F(FrontSort, TextsWithoutCaseAndStable) {
    const std::vector<std::string> texts = {"beta", "Alpha", "alpha", "Gamma", "BETA", "ALPHA"};
    for (int column : {DEVICE_COL_TYPE, DEVICE_COL_SERIAL}) {
        EXPECT_EQ(Sorted(column, texts, true),
                  (std::vector<std::string>{"Alpha", "alpha", "ALPHA", "beta", "BETA", "Gamma"}))
            << column;
        EXPECT_EQ(Sorted(column, texts, false),
                  (std::vector<std::string>{"Gamma", "beta", "BETA", "Alpha", "alpha", "ALPHA"}))
            << column;
    }
    // The physical address as the list shows it: 0012abcdef01 and 00:12:AB:CD:EF:01 are one.
    EXPECT_EQ(
        Sorted(DEVICE_COL_MAC, {"00:12:ab:cd:ef:02", "0012ABCDEF01", "00:12:ab:cd:ef:01"}, true),
        (std::vector<std::string>{"00-12-AB-CD-EF-01", "00-12-AB-CD-EF-01", "00-12-AB-CD-EF-02"}));
}

// Case beyond ASCII, in a locale that knows it (the system code page on Windows).
TEST_F(FrontSort, LettersBeyondAsciiWithoutCase) {
#ifndef _WIN32
    if (!UseLocale("C.UTF-8")) {
        GTEST_SKIP() << "no C.UTF-8 locale";
    }
#endif
    const CDiscoveryBean upper = WithCell(DEVICE_COL_TYPE,
                                          std::string("\xC3\x9C"
                                                      "BER"),
                                          "u");
    const CDiscoveryBean lower = WithCell(DEVICE_COL_TYPE,
                                          std::string("\xC3\xBC"
                                                      "ber"),
                                          "l");
    const CDiscoveryBean other = WithCell(DEVICE_COL_TYPE,
                                          std::string("\xC3\xBC"
                                                      "bes"),
                                          "o");
    EXPECT_EQ(CompareDevices(upper, lower, DEVICE_COL_TYPE), 0);
    EXPECT_LT(CompareDevices(upper, other, DEVICE_COL_TYPE), 0);
    EXPECT_EQ(CollationKey(std::string("\xC3\x89"
                                       "cole")),
              CollationKey(std::string("\xC3\xA9"
                                       "COLE")));
}

// The user's locale orders accented letters with their base letters, where code points would
// put them after z.
TEST_F(FrontSort, TheLocalesOrder) {
#ifndef _WIN32
    if (!UseLocale("en_US.UTF-8")) {
        GTEST_SKIP() << "no en_US.UTF-8 locale";
    }
#endif
    EXPECT_EQ(Sorted(DEVICE_COL_TYPE,
                     {"zoom",
                      std::string("\xC3\xA9"
                                  "cole"),
                      "fable", "Eagle"},
                     true),
              (std::vector<std::string>{"Eagle",
                                        std::string("\xC3\xA9"
                                                    "cole"),
                                        "fable", "zoom"}));
}

// Sorting by one column and then by another orders by the second and, within it, by the first.
TEST_F(FrontSort, RowKeysSortedByOneColumnThenAnother) {
    std::map<int, CDiscoveryBean> store;
    const struct {
        int key;
        const char* ip;
        const char* version;
    } rows[] = {
        {7, "10.0.0.20", "V2"}, {3, "10.0.0.3", "V10"}, {9, "10.0.0.100", "V2"},
        {1, "10.0.0.4", "V10"}, {5, "10.0.0.1", "v2"},  {4, "10.0.0.2", "V1"},
    };
    std::vector<int> keys;
    for (const auto& r : rows) {
        CDiscoveryBean device;
        device.m_ipAddr = r.ip;
        device.m_version = r.version;
        store[r.key] = device;
        keys.push_back(r.key);
    }
    const auto recordOf = [&store](int key) -> const CDiscoveryBean& {
        return store.at(key);
    };
    SortRows(&keys, recordOf, DEVICE_COL_IP, true);
    EXPECT_EQ(keys, (std::vector<int>{5, 4, 3, 1, 7, 9}));
    SortRows(&keys, recordOf, DEVICE_COL_VERSION, true);
    EXPECT_EQ(keys, (std::vector<int>{4, 5, 7, 9, 3, 1}));
    SortRows(&keys, recordOf, DEVICE_COL_VERSION, false);
    EXPECT_EQ(keys, (std::vector<int>{3, 1, 5, 7, 9, 4}));
}

}  // namespace
