// scoutcam-cli: command line and output formats.

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "cli_console.h"
#include "cli_options.h"
#include "cli_output.h"
#include "common/common_charset.h"
#include "fake_client.h"

namespace {

int Parse(const std::vector<const char*>& args, CliOptions* pOptions, std::string* pError) {
    std::vector<const char*> argv = {"scoutcam-cli"};
    argv.insert(argv.end(), args.begin(), args.end());
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data(), pOptions, pError);
}

TEST(CliOptions, ValidCommandLines) {
    CliOptions options;
    std::string error;
    ASSERT_EQ(Parse({"search"}, &options, &error), 0) << error;
    EXPECT_EQ(options.command, CMD_SEARCH);
    EXPECT_EQ(options.searchMode, SEARCH_AUTO);
    EXPECT_EQ(options.windowMs, 3000);
    EXPECT_EQ(options.repeat, 1);
    EXPECT_EQ(options.format, FORMAT_TABLE);

    ASSERT_EQ(Parse({"search", "--range", "192.168.1.0", "192.168.2.0", "--csv", "--window", "500"},
                    &options, &error),
              0)
        << error;
    EXPECT_EQ(options.searchMode, SEARCH_RANGE);
    EXPECT_EQ(options.first, 0xC0A80100u);
    EXPECT_EQ(options.last, 0xC0A80200u);  // 257 addresses: accepted
    EXPECT_EQ(options.format, FORMAT_CSV);
    EXPECT_EQ(options.windowMs, 500);

    ASSERT_EQ(Parse({"--json", "search", "--address", "10.0.0.7"}, &options, &error), 0);
    EXPECT_EQ(options.searchMode, SEARCH_ADDRESS);
    EXPECT_EQ(options.first, 0x0A000007u);
    EXPECT_EQ(options.last, 0x0A000007u);

    ASSERT_EQ(Parse({"search", "--range", "192.168.1.200", "192.168.2.10"}, &options, &error), 0);

    ASSERT_EQ(Parse({"search", "--repeat", "5", "--address", "10.0.0.7"}, &options, &error), 0)
        << error;
    EXPECT_EQ(options.repeat, 5);

    ASSERT_EQ(Parse({"set-address", "--device", "10.1.2.3", "--ip", "10.1.2.4"}, &options, &error),
              0)
        << error;
    EXPECT_TRUE(options.byAddress);
    EXPECT_FALSE(options.maskGiven);  // chosen for the device once it is found
    EXPECT_EQ(options.newGateway, 0u);
    // Without --mask the gateway waits for the mask: on a /16 site 192.168.9.1 is in the subnet.
    ASSERT_EQ(Parse({"set-address", "--device", "10.1.2.3", "--ip", "192.168.1.20", "--gateway",
                     "192.168.9.1"},
                    &options, &error),
              0)
        << error;

    ASSERT_EQ(
        Parse({"set-address", "--serial", "S1", "--mac", "0012abcdef01", "--ip", "192.168.1.20",
               "--mask", "255.255.255.0", "--gateway", "192.168.1.1", "--to", "192.168.1.9"},
              &options, &error),
        0)
        << error;
    EXPECT_FALSE(options.byAddress);
    EXPECT_TRUE(options.maskGiven);
    EXPECT_EQ(options.newMask, 0xFFFFFF00u);
    EXPECT_EQ(options.serialNo, "S1");
    EXPECT_EQ(options.macAddr, "0012abcdef01");
    EXPECT_EQ(options.toAddr, 0xC0A80109u);

    ASSERT_EQ(Parse({"restore-password", "--serial", "S1", "--mac", "m"}, &options, &error), 0);
    EXPECT_EQ(options.command, CMD_RESTORE_PASSWORD);
    EXPECT_EQ(options.toAddr, 0u);  // broadcast

    // One of the devices that answer from an address.
    ASSERT_EQ(Parse({"restore-password", "--device", "10.0.0.1", "--serial", "S1", "--mac", "m"},
                    &options, &error),
              0)
        << error;
    EXPECT_TRUE(options.byAddress);
    EXPECT_EQ(options.serialNo, "S1");
    EXPECT_EQ(options.macAddr, "m");

    ASSERT_EQ(Parse({"search", "--help"}, &options, &error), 0);
    EXPECT_EQ(options.command, CMD_HELP);

    ASSERT_EQ(Parse({"watch"}, &options, &error), 0) << error;
    EXPECT_EQ(options.command, CMD_WATCH);
    EXPECT_EQ(options.probeEverySeconds, 0);
    EXPECT_EQ(options.format, FORMAT_TABLE);
    ASSERT_EQ(Parse({"watch", "--json", "--probe-every", "86400"}, &options, &error), 0) << error;
    EXPECT_EQ(options.format, FORMAT_JSON);
    EXPECT_EQ(options.probeEverySeconds, 86400);
}

TEST(CliOptions, InvalidCommandLinesAreRefusedWithAReason) {
    const struct {
        std::vector<const char*> args;
        const char* reason;
    } cases[] = {
        {{}, "no command"},
        {{"find"}, "unknown command: find"},
        {{"fi\nnd\x1b[2J"}, "unknown command: fi?nd?[2J"},  // one line, no escapes
        {{"search", "--bogus"}, "unknown argument: --bogus"},
        {{"search", "--range", "10.0.0.9", "10.0.0.8"},
         "Start address cannot be larger than end address."},
        {{"search", "--range", "192.168.1.0", "192.168.2.1"},
         "A range can hold at most 257 addresses."},
        {{"search", "--range", "0.0.0.0", "0.0.0.0"}, "0.0.0.0 is not a device address."},
        {{"search", "--range", "10.0.0.1"}, "--range needs two addresses, FIRST and LAST"},
        {{"search", "--range", "10.0.0.1", "--csv"}, "--range needs two addresses"},
        {{"search", "--range"}, "--range needs two addresses"},
        {{"search", "--range", "10.0.0.1", "10.0.0.300"}, "not an IPv4 address"},
        {{"search", "--address", "0.0.0.0"}, "not a device address"},
        {{"search", "--address", "10.0.0.1", "--range", "10.0.0.1", "10.0.0.2"}, "either"},
        {{"search", "--window", "0"}, "--window"},
        {{"search", "--window", "12x"}, "--window"},
        {{"search", "--json", "--csv"}, "at most one"},
        {{"search", "--repeat"}, "needs a value"},
        {{"search", "--repeat", "0"}, "--repeat: not a number of copies from 1 to 5: 0"},
        {{"search", "--repeat", "6"}, "--repeat: not a number of copies from 1 to 5: 6"},
        {{"search", "--repeat", "-1"}, "--repeat: not a number"},
        {{"search", "--repeat", "2x"}, "--repeat: not a number"},
        {{"restore-password", "--device", "10.0.0.1", "--repeat", "2"}, "belong to search"},
        {{"search", "--device", "10.0.0.1"}, "search takes only"},
        {{"set-address", "--ip", "10.0.0.5"}, "name the device"},
        {{"set-address", "--device", "10.0.0.1"}, "needs --ip"},
        {{"set-address", "--device", "10.0.0.1", "--to", "10.0.0.2", "--ip", "10.0.0.5"},
         "either --device or --to"},
        {{"set-address", "--device", "10.0.0.1", "--serial", "S", "--ip", "10.0.0.5"},
         "name the device"},
        {{"restore-password", "--device", "10.0.0.1", "--mac", "M"}, "name the device"},
        {{"set-address", "--serial", "S", "--ip", "10.0.0.5"}, "name the device"},
        {{"set-address", "--device", "10.0.0.1", "--ip", "10.0.0.0"}, "It is not a valid host IP."},
        {{"set-address", "--device", "10.0.0.1", "--ip", "10.0.0.5", "--mask", "255.0.255.0"},
         "It is not a valid mask address."},
        {{"set-address", "--device", "192.168.1.2", "--ip", "192.168.1.20", "--mask",
          "255.255.255.0", "--gateway", "192.168.2.1"},
         "The gateway is not in the subnet of the IP address and mask."},
        {{"set-address", "--device", "192.168.1.2", "--ip", "192.168.1.20", "--mask",
          "255.255.255.0", "--gateway", "192.168.1.255"},
         "It is not a valid gateway address."},
        {{"set-address", "--device", "10.0.0.1", "--ip", "10.0.0.255"},
         "It is not a valid host IP."},
        {{"set-address", "--device", "10.0.0.1", "--ip", "10.0.0.5", "--json"}, "belong to search"},
        {{"set-address", "--device", "10.0.0.1", "--ip", "10.0.0.5", "--password", "x"},
         "never from the command line"},
        {{"restore-password", "--device", "10.0.0.1", "--serial-code", "x"},
         "never from the command line"},
        {{"restore-password", "--device", "10.0.0.1", "--ip", "10.0.0.5"}, "belong to set-address"},
        {{"watch", "--csv"}, "watch takes only --json, --probe-every and --window"},
        {{"watch", "--range", "10.0.0.1", "10.0.0.2"}, "watch takes only"},
        {{"watch", "--device", "10.0.0.1"}, "watch takes only"},
        {{"watch", "--probe-every", "0"}, "--probe-every: not a number of seconds from 1 to 86400"},
        {{"watch", "--probe-every", "86401"}, "--probe-every: not a number of seconds"},
        {{"watch", "--probe-every"}, "needs a value"},
        {{"search", "--probe-every", "5"}, "--probe-every belongs to watch"},
    };
    for (const auto& c : cases) {
        CliOptions options;
        std::string error;
        EXPECT_EQ(Parse(c.args, &options, &error), EXIT_USAGE) << c.reason;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(CliOptions, HelpDocumentsCommandsAndExitStatuses) {
    const std::string usage = UsageText();
    for (const char* pText : {"search --range FIRST LAST",
                              "search --address A",
                              "set-address",
                              "watch [--json] [--probe-every SECONDS]",
                              "answer",
                              "hello",
                              "bye",
                              "moved",
                              "SIGTERM",
                              "restore-password",
                              "--window MS",
                              "--repeat N",
                              "--json",
                              "--csv",
                              "Exit status",
                              "  0 ",
                              "  1 ",
                              "  2 ",
                              "  3 ",
                              "  4 "}) {
        EXPECT_NE(usage.find(pText), std::string::npos) << pText;
    }
}

// One watch event a line: the time, the event and the device's fields; JSON one object a line.
TEST(CliOutput, WatchEventLines) {
    CDiscoveryBean device;
    device.m_ipAddr = "198.19.0.11";
    device.m_hardware = "IPC-1";
    device.m_serialNo = "SN-1";
    device.m_macAddr = "0012abcdef01";
    device.m_endpoint = "urn:uuid:a";
    EXPECT_EQ(FormatWatchEvent(LIVE_EVENT_HELLO, "14:02:11", device, "", false),
              "14:02:11  hello  198.19.0.11  IPC-1  SN-1  00-12-AB-CD-EF-01  -  -\n");
    EXPECT_EQ(FormatWatchEvent(LIVE_EVENT_MOVED, "14:02:12", device, "198.19.0.10", false),
              "14:02:12  moved  198.19.0.11  IPC-1  SN-1  00-12-AB-CD-EF-01  -  -  from "
              "198.19.0.10\n");
    EXPECT_EQ(FormatWatchEvent(LIVE_EVENT_BYE, "14:02:13", device, "", false),
              "14:02:13  bye  198.19.0.11  IPC-1  SN-1  00-12-AB-CD-EF-01  -  -  Left at "
              "14:02:13\n");
    const std::string json =
        FormatWatchEvent(LIVE_EVENT_MOVED, "14:02:12", device, "198.19.0.10", true);
    EXPECT_EQ(json.find('\n'), json.size() - 1);
    EXPECT_EQ(json.rfind("{\"time\": \"14:02:12\", \"event\": \"moved\", \"ipAddress\": "
                         "\"198.19.0.11\"",
                         0),
              0u)
        << json;
    EXPECT_NE(json.find("\"endpoint\": \"urn:uuid:a\", \"previousAddress\": \"198.19.0.10\"}"),
              std::string::npos)
        << json;
    device.m_serialNo = "a\nb\x1b[2J";
    const std::string hostile = FormatWatchEvent(LIVE_EVENT_ANSWER, "14:02:14", device, "", false);
    EXPECT_EQ(hostile.find('\n'), hostile.size() - 1);
    EXPECT_EQ(hostile.find('\x1b'), std::string::npos);
}

TEST(CliOutput, CollectorDropsDuplicatesAndAddressesOutsideTheRange) {
    CDeviceCollector exact(SearchRange{true, 0x0A000005u, 0x0A000009u});
    const CDiscoveryBean a = FakeDevice("10.0.0.5", "A", "m1");
    CDiscoveryBean aOther = a;
    aOther.m_foreign = 1;  // differs in the sixth field only: a further row
    exact.Update(&a);
    exact.Update(&a);
    exact.Update(&aOther);
    const CDiscoveryBean outside = FakeDevice("10.0.0.10", "B", "m2");
    const CDiscoveryBean name = FakeDevice("camera", "C", "m3");
    exact.Update(&outside);
    exact.Update(&name);
    EXPECT_EQ(exact.Devices().size(), 2u);

    CDeviceCollector automatic(SearchRange{});
    automatic.Update(&outside);
    automatic.Update(&name);
    automatic.Update(&outside);
    EXPECT_EQ(automatic.Devices().size(), 2u);
}

// Four devices of an Auto Search: two of them use one address (an IP conflict), one answered
// on eth1 from outside its network, one came without its interface.
std::vector<CDiscoveryBean> MarkedFleet() {
    std::vector<CDiscoveryBean> devices = {
        FakeDevice("10.0.0.5", "SN-1", "0012abcdef01"), FakeDevice("10.0.0.10", "S\"2,x", "aabb"),
        FakeDevice("10.0.0.5", "SN-3", "0012ABCDEF03"), FakeDevice("192.168.1.64", "SN-4", "ee")};
    for (size_t i : {0, 2, 3}) {
        devices[i].m_interface = "eth1";
        devices[i].m_localAddr = "10.0.0.1";
        devices[i].m_localNets = {LocalNet{0x0A000001u, 24}};
    }
    devices[0].m_xaddrs = {"http://[fe80::1]/onvif", "https://10.0.0.5/onvif/device_service"};
    devices[1].m_hardwareText = "Cam\xC3\xA9ra";  // as the device sent it
    devices[1].m_hardware = ConvertToString(CHARSET_UTF8, CHARSET_ANSI, "Cam\xC3\xA9ra");
    devices[1].m_foreign = 1;
    return devices;
}

TEST(CliOutput, TableJsonAndCsv) {
    const std::vector<CDiscoveryBean> devices = MarkedFleet();
    EXPECT_EQ(FormatTable(devices, false),
              "IP Address    Type    Serial Number  Physical Address   Version  Interface      "
              "Notes\n"
              "10.0.0.5      IPC-1   SN-1           00-12-AB-CD-EF-01  V1       eth1 10.0.0.1  "
              "IP conflict\n"
              "10.0.0.10     Cam\xC3\xA9ra  S\"2,x          AA-BB              V1\n"
              "10.0.0.5      IPC-1   SN-3           00-12-AB-CD-EF-03  V1       eth1 10.0.0.1  "
              "IP conflict\n"
              "192.168.1.64  IPC-1   SN-4           EE                 V1       eth1 10.0.0.1  "
              "not in local networks\n"
              "Total: 4, IP conflicts: 1\n");
    EXPECT_EQ(FormatCsv(devices, false),
              "IP Address,Type,Serial Number,Physical Address,Version,Interface,Local address,"
              "MAC as sent,Other maker,IP conflict,Reachable\r\n"
              "10.0.0.5,IPC-1,SN-1,00-12-AB-CD-EF-01,V1,eth1,10.0.0.1,0012abcdef01,"
              "false,true,true\r\n"
              "10.0.0.10,Cam\xC3\xA9ra,\"S\"\"2,x\",AA-BB,V1,,,aabb,true,false,true\r\n"
              "10.0.0.5,IPC-1,SN-3,00-12-AB-CD-EF-03,V1,eth1,10.0.0.1,0012ABCDEF03,"
              "false,true,true\r\n"
              "192.168.1.64,IPC-1,SN-4,EE,V1,eth1,10.0.0.1,ee,false,false,false\r\n");
    const std::vector<CDiscoveryBean> two(devices.begin(), devices.begin() + 2);
    EXPECT_EQ(
        FormatJson(two, false),
        "[\n"
        "  {\"ipAddress\": \"10.0.0.5\", \"type\": \"IPC-1\", \"serialNumber\": \"SN-1\", "
        "\"physicalAddress\": \"00-12-AB-CD-EF-01\", \"version\": \"V1\", "
        "\"macAddr\": \"0012abcdef01\", \"otherMaker\": false, "
        "\"xaddrs\": [\"http://[fe80::1]/onvif\", \"https://10.0.0.5/onvif/device_service\"], "
        "\"interface\": \"eth1\", \"localAddress\": \"10.0.0.1\", "
        "\"localNetworks\": [\"10.0.0.1/24\"], \"conflict\": false, \"reachable\": true},\n"
        "  {\"ipAddress\": \"10.0.0.10\", \"type\": \"Cam\xC3\xA9ra\", \"serialNumber\": "
        "\"S\\\"2,x\", \"physicalAddress\": \"AA-BB\", \"version\": \"V1\", "
        "\"macAddr\": \"aabb\", \"otherMaker\": true, \"xaddrs\": [], \"interface\": \"\", "
        "\"localAddress\": \"\", \"localNetworks\": [], \"conflict\": false, "
        "\"reachable\": true}\n"
        "]\n");
    EXPECT_EQ(FormatJson({}, false), "[]\n");
    EXPECT_EQ(FormatTable({}, false),
              "IP Address  Type  Serial Number  Physical Address  Version  Interface  Notes\n"
              "Total: 0\n");
}

// Device texts go out as the characters they are, UTF-8 in every format, whatever the system's
// code page holds of them: Cyrillic, Japanese and Latin-1 in the type, serial number and
// version.
TEST(CliOutput, DeviceTextsAreUtf8InEveryFormat) {
    const struct {
        const char* type;
        const char* serial;
        const char* version;
    } texts[] = {
        {"\xD0\x9A\xD0\xB0\xD0\xBC\xD0\xB5\xD1\x80\xD0\xB0-2M", "\xD0\x96-1", "V\xD0\x96"},
        {"\xE3\x82\xAB\xE3\x83\xA1\xE3\x83\xA9-X1",
         "\xE7\x95\xAA\xE5\x8F\xB7"
         "2",
         "\xE7\x89\x88"},
        {"Kamera-\xC3\x9Cn\xC3\xAF", "\xC3\xA9-3", "V\xC3\xA9"},
    };
    std::vector<CDiscoveryBean> devices;
    for (const auto& t : texts) {
        CDiscoveryBean device = FakeDevice("10.0.0.5", t.serial, "0a");
        device.m_hardwareText = t.type;
        device.m_hardware = ConvertToString(CHARSET_UTF8, CHARSET_ANSI, t.type);
        device.m_version = t.version;
        devices.push_back(device);
    }
    for (const std::string& out :
         {FormatTable(devices, false), FormatJson(devices, false), FormatCsv(devices, false)}) {
        for (const auto& t : texts) {
            EXPECT_NE(out.find(t.type), std::string::npos) << out;
            EXPECT_NE(out.find(t.serial), std::string::npos) << out;
            EXPECT_NE(out.find(t.version), std::string::npos) << out;
        }
    }
}

// A device that answered a unicast probe (an exact search) is reached, wherever it is.
TEST(CliOutput, MarksOfAnExactSearch) {
    const std::vector<CDiscoveryBean> devices = MarkedFleet();
    const std::string json = FormatJson(devices, true);
    EXPECT_EQ(json.find("\"reachable\": false"), std::string::npos) << json;
    EXPECT_NE(json.find("\"serialNumber\": \"SN-3\""), std::string::npos);
    EXPECT_NE(FormatTable(devices, true).find("  eth1 10.0.0.1\nTotal: 4, IP conflicts: 1\n"),
              std::string::npos);
    EXPECT_NE(FormatCsv(devices, true).find(",EE,V1,eth1,10.0.0.1,ee,false,false,true\r\n"),
              std::string::npos);
}

TEST(CliOutput, WideCharactersTakeTwoColumnsOfTheTable) {
    // Linux knows the columns from a UTF-8 locale; Windows without one.
    const char* pSaved = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = pSaved != nullptr ? pSaved : "C";
    std::setlocale(LC_CTYPE, "C.UTF-8");
    const char* pCamera = "\xE3\x82\xAB\xE3\x83\xA1\xE3\x83\xA9";  // three wide katakana
    const int columns = CharColumns(pCamera, 3);
    std::vector<CDiscoveryBean> devices = {FakeDevice("10.0.0.5", "SN-1", "aabb"),
                                           FakeDevice("10.0.0.6", "SN-2", "ccdd")};
    devices[0].m_hardwareText = pCamera;
    const std::string table = FormatTable(devices, false);
    std::setlocale(LC_CTYPE, saved.c_str());
    if (columns != 2) {
        GTEST_SKIP() << "the platform does not know the columns of wide characters here";
    }
    EXPECT_EQ(
        table,
        "IP Address  Type    Serial Number  Physical Address  Version  Interface  Notes\n"
        "10.0.0.5    \xE3\x82\xAB\xE3\x83\xA1\xE3\x83\xA9  SN-1           AA-BB             V1\n"
        "10.0.0.6    IPC-1   SN-2           CC-DD             V1\n"
        "Total: 2\n");
}

TEST(CliOutput, HostileDeviceTextsCannotBreakTheOutput) {
    CDiscoveryBean device = FakeDevice("10.0.0.5", "a\nb\x1b[2J", "m");
    device.m_version = "\xFF\xFEv";  // not UTF-8
    EXPECT_EQ(FormatJson({device}, false).find('\n', 2), FormatJson({device}, false).find("\n]"));
    EXPECT_NE(FormatJson({device}, false).find("a\\u000ab\\u001b[2J"), std::string::npos);
    EXPECT_NE(FormatJson({device}, false).find("\xEF\xBF\xBD\xEF\xBF\xBDv"), std::string::npos);
    EXPECT_NE(FormatTable({device}, false).find("a?b?[2J"), std::string::npos);
    EXPECT_NE(FormatCsv({device}, false).find(",a?b?[2J,"), std::string::npos);
}

// A hostile serial number in the table and in CSV: controls, C1 controls and bidirectional
// overrides become '?', formulas stay text, and the CSV row keeps its eleven fields.
TEST(CliOutput, HostileFieldsAreShownAsPlainText) {
    const struct {
        const char* serial;
        const char* table;
        const char* csv;
    } cases[] = {
        {"SN-1", "SN-1", "SN-1"},
        {"=HYPERLINK(\"http://x\")", "=HYPERLINK(\"http://x\")",
         "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"+1", "+1", "\"'+1\""},
        {"-2+3", "-2+3", "\"'-2+3\""},
        {"@SUM(A1)", "@SUM(A1)", "\"'@SUM(A1)\""},
        {"\t=1", "?=1", "?=1"},
        {"\r\n=1",
         "?"
         "?=1",
         "?"
         "?=1"},  // split: "?" "?=" is no trigraph
        {"a,b", "a,b", "\"a,b\""},
        {"a\xC2\x85"
         "b\xC2\x9B"
         "c",
         "a?b?c", "a?b?c"},  // NEL, CSI
        {"\xE2\x80\xAE"
         "evil\xE2\x81\xA6",
         "?evil?", "?evil?"},  // RLO, LRI
        {"\xE2\x80\xA9"
         "ok",
         "\xE2\x80\xA9"
         "ok",
         "\xE2\x80\xA9"
         "ok"},  // U+2029 stays
        {"caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xC2", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},  // cut sequence: U+FFFD, never a C1
    };
    for (const auto& c : cases) {
        const CDiscoveryBean device = FakeDevice("10.0.0.5", c.serial, "0012abcdef01");
        const std::string table = FormatTable({device}, false);
        EXPECT_NE(table.find(std::string("  ") + c.table + "  "), std::string::npos) << table;
        const std::string csv = FormatCsv({device}, false);
        const std::string row = csv.substr(csv.find("\r\n") + 2);
        EXPECT_EQ(row, std::string("10.0.0.5,IPC-1,") + c.csv +
                           ",00-12-AB-CD-EF-01,V1,,,0012abcdef01,false,false,true\r\n")
            << c.serial;
    }
}

}  // namespace
