// The device list's marks: IP conflicts as rows come, change and go; devices outside the
// computer's networks; where a command goes; the web page.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_client.h"
#include "front/front_address.h"
#include "front/front_marks.h"
#include "front/front_strings.h"

namespace {

CDiscoveryBean Answered(const char* pIp, const char* pInterface,
                        const std::vector<LocalNet>& nets) {
    CDiscoveryBean record = FakeDevice(pIp, "S");
    record.m_interface = pInterface;
    record.m_localAddr = nets.empty() ? "" : HostToIpText(nets[0].address);
    record.m_localNets = nets;
    return record;
}

LocalNet Net(const char* pAddress, int32_t prefix) {
    return LocalNet{IpTextToHost(pAddress), prefix};
}

TEST(ConflictIndex, FollowsRowsAsTheyComeChangeAndGo) {
    CConflictIndex index;
    const CDiscoveryBean a = FakeDevice("10.0.0.5", "A", "0012abcdef01");
    CDiscoveryBean aAgain = a;  // the same device in a row of its own (another version text)
    aAgain.m_version = "V2";
    CDiscoveryBean aColons = FakeDevice("10.0.0.5", "A", "00:12:AB:CD:EF:01");
    const CDiscoveryBean b = FakeDevice("10.0.0.5", "B", "0012abcdef02");
    const CDiscoveryBean c = FakeDevice("10.0.0.5", "C", "");  // no MAC: its serial tells
    const CDiscoveryBean cOther = FakeDevice("10.0.0.5", "C2", "");

    index.Add(0, a);
    index.Add(1, aAgain);
    index.Add(2, aColons);
    EXPECT_EQ(index.DevicesAt("10.0.0.5"), 1u);
    EXPECT_FALSE(index.InConflict(a));
    EXPECT_EQ(index.ConflictCount(), 0u);
    EXPECT_EQ(ConflictText(index, a), "");
    EXPECT_EQ(ConflictCountText(index), "");

    index.Add(3, b);
    index.Add(4, c);
    index.Add(5, cOther);
    EXPECT_EQ(index.DevicesAt("10.0.0.5"), 4u);
    EXPECT_TRUE(index.InConflict(a));
    EXPECT_EQ(index.ConflictCount(), 1u);
    EXPECT_EQ(ConflictText(index, b), "IP conflict: 4 devices use 10.0.0.5");
    EXPECT_EQ(ConflictCountText(index), "IP conflicts: 1");

    // Address changes resolve the conflict one device at a time.
    CDiscoveryBean moved = b;
    moved.m_ipAddr = "10.0.0.6";
    index.Replace(3, moved);
    index.Remove(5);
    EXPECT_EQ(index.DevicesAt("10.0.0.5"), 2u);
    EXPECT_EQ(index.DevicesAt("10.0.0.6"), 1u);
    EXPECT_EQ(index.ConflictCount(), 1u);
    moved = c;
    moved.m_ipAddr = "10.0.0.7";
    index.Replace(4, moved);
    EXPECT_EQ(index.DevicesAt("10.0.0.5"), 1u);
    EXPECT_FALSE(index.InConflict(a));
    EXPECT_EQ(index.ConflictCount(), 0u);

    // A device leaves an address with its last row.
    index.Remove(0);
    index.Remove(1);
    EXPECT_EQ(index.DevicesAt("10.0.0.5"), 1u);
    index.Remove(2);
    index.Remove(2);  // gone already
    EXPECT_EQ(index.DevicesAt("10.0.0.5"), 0u);

    index.Clear();
    EXPECT_EQ(index.DevicesAt("10.0.0.6"), 0u);
}

TEST(ConflictIndex, CountsAddressesAndLeavesRecordsWithoutAnAddressOut) {
    CConflictIndex index;
    int key = 0;
    for (const char* pIp : {"192.168.1.64", "192.168.1.64", "192.168.1.64", "10.0.0.1", "10.0.0.1",
                            "10.0.0.2", "0.0.0.0", "0.0.0.0"}) {
        index.Add(key, FakeDevice(pIp, "S", std::to_string(key).c_str()));
        ++key;
    }
    EXPECT_EQ(index.ConflictCount(), 2u);
    EXPECT_EQ(ConflictText(index, FakeDevice("192.168.1.64", "x")),
              "IP conflict: 3 devices use 192.168.1.64");
    EXPECT_EQ(index.DevicesAt("0.0.0.0"), 0u);
    EXPECT_FALSE(index.InConflict(FakeDevice("0.0.0.0", "x")));
    // A key listed again is the row changed.
    index.Add(3, FakeDevice("10.0.0.9", "S", "3"));
    EXPECT_EQ(index.ConflictCount(), 1u);
}

// A sender that floods one address with made-up devices: one conflict, every device counted.
TEST(ConflictIndex, TakesAFullListOnOneAddress) {
    CConflictIndex index;
    for (int i = 0; i < 65536; ++i) {
        index.Add(i, FakeDevice("10.0.0.1", "S", std::to_string(i).c_str()));
    }
    EXPECT_EQ(index.DevicesAt("10.0.0.1"), 65536u);
    EXPECT_EQ(index.ConflictCount(), 1u);
    for (int i = 0; i < 65535; ++i) {
        index.Remove(i);
    }
    EXPECT_EQ(index.ConflictCount(), 0u);
}

TEST(DeviceReach, AddressInTheNetworksOfTheInterfaceOfTheAnswer) {
    const struct {
        const char* name;
        CDiscoveryBean record;
        bool exact;
        DeviceReach reach;
        const char* text;
    } cases[] = {
        {"in the subnet", Answered("198.18.0.10", "eth0", {Net("198.18.0.1", 16)}), false,
         REACH_YES, ""},
        {"outside", Answered("10.9.0.5", "eth0", {Net("198.18.0.1", 16)}), false, REACH_NO,
         "Not in this computer's networks (eth0 198.18.0.1/16): change its address to reach it"},
        {"in a second address's subnet",
         Answered("192.168.1.64", "eth0", {Net("198.18.0.1", 16), Net("192.168.1.100", 24)}), false,
         REACH_YES, ""},
        {"outside both",
         Answered("192.168.2.64", "eth0", {Net("198.18.0.1", 16), Net("192.168.1.100", 24)}), false,
         REACH_NO,
         "Not in this computer's networks (eth0 198.18.0.1/16 192.168.1.100/24): change its "
         "address to reach it"},
        {"answered a unicast probe", Answered("10.9.0.5", "eth0", {Net("198.18.0.1", 16)}), true,
         REACH_YES, ""},
        {"interface unknown", Answered("10.9.0.5", "", {}), false, REACH_UNKNOWN, ""},
        {"no IPv4 address", Answered("fe80::5c:11", "eth0", {Net("198.18.0.1", 16)}), false,
         REACH_UNKNOWN, ""},
        {"prefix unknown", Answered("10.9.0.5", "eth0", {Net("198.18.0.1", 0)}), false,
         REACH_UNKNOWN, ""},
        {"a /32 address", Answered("10.9.0.5", "tun0", {Net("10.9.0.1", 32)}), false, REACH_NO,
         "Not in this computer's networks (tun0 10.9.0.1/32): change its address to reach it"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReachOf(c.record, c.exact), c.reach) << c.name;
        EXPECT_EQ(ReachText(c.record, c.exact), c.text) << c.name;
    }
    CDiscoveryBean addressOnly = Answered("10.9.0.5", "eth1", {});
    addressOnly.m_localAddr = "198.19.0.1";
    EXPECT_EQ(LocalNetworksText(addressOnly), "eth1 198.19.0.1");
}

TEST(DeviceWebPage, HttpsOnlyWhenEveryUriIs) {
    const struct {
        const char* ip;
        std::vector<std::string> xaddrs;
        const char* url;
    } cases[] = {
        {"10.0.0.7", {"http://10.0.0.7/onvif/device_service"}, "http://10.0.0.7"},
        {"10.0.0.7", {"https://10.0.0.7/onvif/device_service"}, "https://10.0.0.7"},
        {"10.0.0.7", {"HTTPS://10.0.0.7:8443/onvif"}, "https://10.0.0.7"},
        {"10.0.0.7",
         {"https://[fe80::1]/onvif", "http://10.0.0.7/onvif/device_service"},
         "http://10.0.0.7"},
        {"10.0.0.7", {"https://[fe80::1]/onvif", "https://10.0.0.7/onvif"}, "https://10.0.0.7"},
        {"fe80::5c:11", {"http://[fe80::5c:11]/onvif"}, "http://[fe80::5c:11]"},
        {"cam.local", {"http://cam.local/onvif"}, "http://cam.local"},
        {"10.0.0.7", {}, "http://10.0.0.7"},
    };
    for (const auto& c : cases) {
        CDiscoveryBean record = FakeDevice(c.ip, "S");
        record.m_xaddrs = c.xaddrs;
        EXPECT_EQ(WebPageUrl(record), c.url) << c.ip;
    }
}

TEST(DeviceCommand, UnicastUnlessTheAddressIsInConflict) {
    CDiscoveryBean device = Answered("198.18.0.10", "eth0", {Net("198.18.0.1", 16)});
    CDiscoveryBean unknownInterface = FakeDevice("198.18.0.10", "S");
    const struct {
        const char* name;
        bool exact;
        CDiscoveryBean record;
        bool conflict;
        int result;
        RequestTarget target;
    } cases[] = {
        {"auto", false, device, false, 0, RequestTarget()},
        {"auto, in conflict", false, device, true, 0, RequestTarget()},
        {"exact", true, device, false, 0, RequestTarget(IpTextToHost("198.18.0.10"))},
        {"exact, in conflict", true, device, true, 0,
         RequestTarget::Through(IpTextToHost("198.18.0.1"))},
        {"exact, in conflict, interface unknown", true, unknownInterface, true,
         IDS_CONFLICT_NO_INTERFACE, RequestTarget(7)},
        {"exact, a name", true, FakeDevice("cam.local", "S"), false, IDS_NEEDS_IPV4,
         RequestTarget(7)},
    };
    for (const auto& c : cases) {
        RequestTarget target(7);
        EXPECT_EQ(DeviceCommandTarget(c.exact, c.record, c.conflict, &target), c.result) << c.name;
        EXPECT_EQ(target, c.target) << c.name;
    }
    EXPECT_EQ(FormatResText(IDS_NEEDS_IPV4, "cam.local"),
              "The device gave no IPv4 address (cam.local), which this command needs.");
}

TEST(ReturnPath, TheWarningNamesTheRemedy) {
    EXPECT_EQ(ReturnPathText("eth1"),
              "Answers from devices outside the networks of eth1 are dropped (strict "
              "reverse-path filter). To receive them: sysctl net.ipv4.conf.eth1.rp_filter=2");
}

}  // namespace
