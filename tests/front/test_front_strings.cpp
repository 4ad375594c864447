// The string table: the texts the user sees and the text of each result code.

#include <gtest/gtest.h>

#include <string>

#include "common/common_log.h"
#include "front/front_strings.h"
#include "test_support.h"

namespace {

TEST(FrontStrings, TextsAsTheUserSeesThem) {
    // Misspellings included.
    const struct {
        int id;
        const char* text;
    } texts[] = {
        {101, "About Scoutcam(&A)..."},
        {107, "It is not a valid host IP."},
        {108, "It is not a valid mask address."},
        {109, "It is not a valid gateway address."},
        {110, "Start address cannot be larger than end address."},
        {111, "Being Modified..."},
        {127, "A range can hold at most 257 addresses."},
        {129, "Browse Korvane homepage"},
        {130, "IP Address"},
        {131, "Type"},
        {132, "Serial Number"},
        {133, "Physical Address"},
        {151, "Interface"},
        {134, "Version"},
        {135, "Searching devices..."},
        {136, "Startup service  failed."},
        {138, "IP conflict: %s devices use %s"},
        {144, "0.0.0.0 is not a device address."},
        {145, "The gateway is not in the subnet of the IP address and mask."},
        {146, "Succeed: the device answers at %s (subnet mask %s, default gateway %s)."},
        {147,
         "Succeed reported, but the device does not answer at %s (subnet mask %s, default "
         "gateway %s)."},
        {148, "Quit Scoutcam? The list of %s devices is not kept."},
        {149, "Type the device's administrator password."},
        {150, "%s, serial number %s, at %s"},
        {170, "The probes could not be sent to %s to %s: %s"},
        {171, "The probe could not be sent to %s: %s"},
        {172, "The probes could not be sent through %s: %s"},
        {173, "The probes could not be sent to the local networks: %s"},
        {174, "no route to that network"},
        {175, "the network is down"},
        {176, "permission denied"},
        {177, "refused by the system (error %s)"},
    };
    for (const auto& t : texts) {
        EXPECT_STREQ(LoadResText(t.id), t.text) << t.id;
    }
    EXPECT_EQ(std::string(LoadResText(IDS_HOMEPAGE_URL)).rfind("http://www.example.com", 0), 0u);
    EXPECT_STRNE(LoadResText(IDS_NO_DEVICE), "");
}

TEST(FrontStrings, AnUnknownCodeIsLoggedOnceAsAWarning) {
    CTempDir dir;
    CLogThread* pLog = GetLogThread();
    pLog->m_sysLog.SetLevel(LEVEL_DEBUG);
    pLog->m_sysLog.SetLogDir(dir.Path().c_str());
    ASSERT_EQ(pLog->StartLog(), 0);
    EXPECT_EQ(GetErrMsgId(10010), IDS_FAILED);
    EXPECT_EQ(GetErrMsgId(10009), IDS_TIMEOUT);
    pLog->StopLog();
    const std::string log = ReadFile(dir.File("scoutcam.log"));
    const std::string line = "unknown errcode(10010)";
    const size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << log;
    EXPECT_NE(log.find("[WARN]"), std::string::npos) << log;
    EXPECT_EQ(log.find("unknown errcode(10009)"), std::string::npos) << log;
}

TEST(FrontStrings, EveryResultCodeHasItsTextAsStored) {
    const struct {
        int code;
        int id;
        const char* text;
    } cases[] = {
        {0, 103, "Succeed"},
        {10000, 104, "Failed"},
        {10001, 113, "Invalid parameter"},
        {10002, 114, "System failed"},
        {10003, 115, "Function not supported."},
        {10004, 116, "Memory not enough."},
        {10005, 117, "I/O failed"},
        {10006, 118, "Object already attched."},
        {10007, 119, "Object already exist."},
        {10008, 120, "Object not found."},
        {10009, 102, "Timeout"},
        {11000, 121, "Socket bind failed."},
        {11001, 122, "Mandatory equipment IP address information."},
        {11002, 123, "Device serial code is no longer invalid."},
        {11003, 124, "Device serial code is invalid."},
        {11004, 125, "Device password error."},
        {11005, 126, "Device IP conflict."},
        {10010, 104, "Failed"},
        {11006, 104, "Failed"},
        {-1, 104, "Failed"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetErrMsgId(c.code), c.id) << c.code;
        EXPECT_STREQ(GetErrMsg(c.code), c.text) << c.code;
    }
}

TEST(FrontStrings, IdsWithoutTextGiveEmptyText) {
    EXPECT_STREQ(LoadResText(106), "");
    EXPECT_STREQ(LoadResText(0), "");
    EXPECT_STREQ(LoadResText(IDS_STARTUP_FAILED), "Startup service  failed.");
}

TEST(FrontStrings, FormattedTextTakesTheValueAsItIs) {
    EXPECT_EQ(FormatResText(IDS_BROWSER_FAILED, "http://198.18.0.10"),
              "Cannot start a browser for http://198.18.0.10.");
    // A value that holds a placeholder of its own is not expanded again.
    EXPECT_EQ(FormatResText(IDS_BROWSER_FAILED, "http://%s%d"),
              "Cannot start a browser for http://%s%d.");
    EXPECT_EQ(FormatResText(IDS_SEARCHING, "x"), "Searching devices...");
    // Several values in turn, each taken as it is.
    EXPECT_EQ(FormatResTextWith(IDS_CONFLICT_ROW, {"%s", "10.0.0.5"}),
              "IP conflict: %s devices use 10.0.0.5");
    EXPECT_EQ(FormatResTextWith(IDS_CONFLICT_ROW, {"2"}), "IP conflict: 2 devices use %s");
    EXPECT_EQ(FormatResTextWith(IDS_ADDRESS_ANSWERS, {"%s", "255.255.0.0", "0.0.0.0"}),
              "Succeed: the device answers at %s (subnet mask 255.255.0.0, default gateway "
              "0.0.0.0).");
    EXPECT_EQ(FormatResTextWith(IDS_ADDRESS_ANSWERS, {"10.0.0.5"}),
              "Succeed: the device answers at 10.0.0.5 (subnet mask %s, default gateway %s).");
    EXPECT_EQ(FormatResText(106, "x"), "");
}

}  // namespace
