// Address texts, the mask offered with a new address, the checks of a new address and of a
// search range, the text of an address change and the matching of MAC texts.

#include <gtest/gtest.h>

#include <vector>

#include "front/front_address.h"
#include "front/front_strings.h"

namespace {

uint32_t Ip(const char* pText) {
    uint32_t address = 0;
    EXPECT_TRUE(ParseIpv4(pText, &address)) << pText;
    return address;
}

TEST(FrontAddress, OnlyDottedQuadsParse) {
    uint32_t address = 0;
    ASSERT_TRUE(ParseIpv4("192.168.1.20", &address));
    EXPECT_EQ(address, 0xC0A80114u);
    ASSERT_TRUE(ParseIpv4("255.255.255.255", &address));
    EXPECT_EQ(address, 0xFFFFFFFFu);
    for (const char* pText :
         {"", "10.1", "10.0.0.256", "010.0.0.5", "0x0a.0.0.5", "10.0.0.5 ", "camera", "10.0.0.5.6",
          " 10.0.0.5", "10..0.5", "10.0.0.", "1000.0.0.1", "-1.0.0.1", "+1.0.0.1", "10.0.0.00"}) {
        address = 7;
        EXPECT_FALSE(ParseIpv4(pText, &address)) << pText;
        EXPECT_EQ(address, 7u) << pText;
        EXPECT_EQ(IpTextToHost(pText), 0xFFFFFFFFu) << pText;
    }
    // A text that goes on behind a NUL is not the address before it.
    EXPECT_FALSE(ParseIpv4(std::string("10.0.0.5\0x", 10), &address));
    EXPECT_EQ(IpTextToHost("10.0.0.5"), 0x0A000005u);
    EXPECT_EQ(HostToIpText(0xC0A80114u), "192.168.1.20");
    EXPECT_EQ(HostToIpText(0), "0.0.0.0");
}

TEST(FrontAddress, DefaultMaskByTheFirstField) {
    const struct {
        const char* ip;
        const char* mask;
    } cases[] = {
        {"10.1.2.3", "255.0.0.0"},      {"126.255.255.254", "255.0.0.0"},
        {"127.0.0.5", "255.255.0.0"},   {"172.16.0.5", "255.255.0.0"},
        {"191.255.0.1", "255.255.0.0"}, {"192.168.1.20", "255.255.255.0"},
        {"223.1.1.1", "255.255.255.0"}, {"0.0.0.0", "255.0.0.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HostToIpText(DefaultMaskOf(Ip(c.ip))), c.mask) << c.ip;
    }
}

// The mask of the network of the answer's interface that holds the new address, else the
// class mask.
TEST(FrontAddress, SuggestedMaskIsThatOfTheLocalNetworkThatHoldsTheAddress) {
    const std::vector<LocalNet> site = {{Ip("198.18.0.1"), 16}};
    const std::vector<LocalNet> two = {{Ip("10.1.2.1"), 25}, {Ip("172.16.5.1"), 20}};
    const std::vector<LocalNet> odd = {{Ip("172.16.5.1"), 0}, {Ip("172.16.5.1"), 33}};
    const struct {
        const char* newIp;
        const std::vector<LocalNet>* pNets;
        const char* mask;
        int net;  // index of the network NetworkOf finds; -1: none
    } cases[] = {
        {"198.18.0.60", &site, "255.255.0.0", 0},     // a /16 site
        {"198.18.7.60", &site, "255.255.0.0", 0},     // its other /24
        {"198.19.0.60", &site, "255.255.255.0", -1},  // outside: class
        {"10.1.2.3", &two, "255.255.255.128", 0},     // narrower than class
        {"10.1.2.200", &two, "255.0.0.0", -1},
        {"172.16.9.9", &two, "255.255.240.0", 1},  // the interface's second network
        {"172.16.5.5", &odd, "255.255.0.0", -1},   // no prefix 1..32: class
    };
    const std::vector<LocalNet> none;
    for (const auto& c : cases) {
        EXPECT_EQ(HostToIpText(SuggestMask(Ip(c.newIp), *c.pNets)), c.mask) << c.newIp;
        const LocalNet* pNet = NetworkOf(Ip(c.newIp), *c.pNets);
        EXPECT_EQ(pNet == nullptr ? -1 : static_cast<int>(pNet - c.pNets->data()), c.net)
            << c.newIp;
        EXPECT_EQ(SuggestMask(Ip(c.newIp), none), DefaultMaskOf(Ip(c.newIp))) << c.newIp;
    }
    EXPECT_EQ(PrefixMask(0), 0u);
    EXPECT_EQ(PrefixMask(1), 0x80000000u);
    EXPECT_EQ(PrefixMask(24), 0xFFFFFF00u);
    EXPECT_EQ(PrefixMask(32), 0xFFFFFFFFu);
}

TEST(FrontAddress, NewAddressChecksInOrder) {
    const struct {
        const char* ip;
        const char* mask;
        const char* gateway;
        int refusal;
    } cases[] = {
        {"192.168.1.20", "255.255.255.0", "0.0.0.0", 0},
        {"192.168.1.20", "255.255.255.0", "192.168.1.1", 0},
        {"192.168.1.20", "255.255.255.0", "192.168.2.1", IDS_GATEWAY_SUBNET},
        {"192.168.1.20", "255.255.0.0", "192.168.2.1", 0},
        {"192.168.1.20", "255.255.255.0", "192.168.1.255", IDS_INVALID_GATEWAY},
        {"192.168.1.20", "0.0.0.0", "10.9.8.7", 0},  // mask 0: every gateway is in the subnet
        {"192.168.1.255", "255.255.255.0", "0.0.0.0", IDS_INVALID_HOST_IP},
        {"192.168.1.0", "255.255.255.0", "0.0.0.0", IDS_INVALID_HOST_IP},
        {"127.0.0.1", "255.0.0.0", "0.0.0.0", IDS_INVALID_HOST_IP},
        {"224.0.0.1", "255.255.255.0", "0.0.0.0", IDS_INVALID_HOST_IP},
        {"10.0.0.5", "255.0.255.0", "0.0.0.0", IDS_INVALID_MASK},
        {"10.0.0.0", "255.0.255.0", "1.2.3.4", IDS_INVALID_HOST_IP},  // the address goes first
        {"10.0.0.5", "255.255.255.253", "10.0.0.1", IDS_INVALID_MASK},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckNewAddress(Ip(c.ip), Ip(c.mask), Ip(c.gateway)), c.refusal)
            << c.ip << " " << c.mask << " " << c.gateway;
    }
}

TEST(FrontAddress, RangeIsOrderedAndHoldsAtMost257Addresses) {
    const struct {
        const char* begin;
        const char* end;
        int refusal;
    } cases[] = {
        {"0.0.0.0", "0.0.0.0", IDS_ZERO_ADDRESS},  // would be an Auto Search
        {"0.0.0.0", "0.0.0.9", IDS_ZERO_ADDRESS},
        {"0.0.0.1", "0.0.0.9", 0},
        {"10.0.0.8", "10.0.0.8", 0},
        {"192.168.1.0", "192.168.2.0", 0},  // 257 addresses
        {"192.168.1.200", "192.168.2.10", 0},
        {"192.168.1.0", "192.168.2.1", IDS_RANGE_SIZE},
        {"10.0.0.9", "10.0.0.8", IDS_RANGE_ORDER},
        {"255.255.255.0", "255.255.255.255", 0},
        {"0.0.0.0", "255.255.255.255", IDS_RANGE_SIZE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckRange(Ip(c.begin), Ip(c.end)), c.refusal) << c.begin << " " << c.end;
    }
}

TEST(FrontAddress, MacTextsMatchAsTheListShowsThem) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"00-1B-EB-01-00-02", "00:1b:eb:01:00:02", true},
        {"001BEB010002", "00:1b:eb:01:00:02", true},
        {"001beb010002", "001beb010002", true},
        {"00:1B:eb:01:00:02", "001beb010002", true},
        {"AB-C", "abc", true},  // what a device sent, whatever its form
        {"001beb010002", "001beb010003", false},
        {"001beb01000", "001beb010002", false},
        {"", "001beb010002", false},
        {"00.1b.eb.01.00.02", "001beb010002", false},  // only ':' and '-' separate
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SameMacAddr(c.a, c.b), c.same) << c.a << " " << c.b;
        EXPECT_EQ(SameMacAddr(c.b, c.a), c.same) << c.a << " " << c.b;
    }
}

}  // namespace
