// The computer's own networks: the default route read from the routing table, and which
// reverse-path filters are strict. The namespaces of the LAN tests show the rest.

#include <gtest/gtest.h>

#include <string>

#include "mc_local.h"

namespace {

const char kTitles[] =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

std::string Route(const char* pName, const char* pDestination, const char* pFlags,
                  const char* pMetric, const char* pMask) {
    return std::string(pName) + "\t" + pDestination + "\t0100A8C0\t" + pFlags + "\t0\t0\t" +
           pMetric + "\t" + pMask + "\t0\t0\t0\n";
}

TEST(LocalNetworks, DefaultRouteOfTheRoutingTable) {
    const struct {
        const char* name;
        std::string table;
        const char* interface;
    } cases[] = {
        {"one",
         Route("eth0", "00000000", "0003", "100", "00000000") +
             Route("eth0", "0000A8C0", "0001", "100", "00FFFFFF"),
         "eth0"},
        {"lowest metric",
         Route("wlan0", "00000000", "0003", "600", "00000000") +
             Route("eth1", "00000000", "0003", "100", "00000000"),
         "eth1"},
        {"not up", Route("eth0", "00000000", "0002", "100", "00000000"), ""},
        {"no default", Route("eth0", "000012C6", "0001", "0", "0000FFFF"), ""},
        {"a host route is none", Route("eth0", "00000000", "0005", "0", "FFFFFFFF"), ""},
        {"short line", "eth0\t00000000\n", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DefaultRouteInterface(kTitles + c.table), c.interface) << c.name;
    }
    EXPECT_EQ(DefaultRouteInterface(""), "");
}

TEST(LocalNetworks, TheLargerFilterValueDecides) {
    const struct {
        int all;
        int interface;
        bool strict;
    } cases[] = {{0, 0, false}, {1, 0, true},  {0, 1, true},  {1, 1, true},
                 {2, 1, false}, {1, 2, false}, {2, 0, false}, {-1, 1, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(IsStrictReturnPath(c.all, c.interface), c.strict) << c.all << " " << c.interface;
    }
}

TEST(LocalNetworks, NoInterfaceHoldsAnUnknownAddress) {
    EXPECT_TRUE(LocalNetsOf(0).empty());
    EXPECT_TRUE(LocalNetsOf(0x7F000001u).empty());  // loopback is never listed
}

}  // namespace
