// The list as the clipboard takes it: the list's columns, tab-separated, one row a line.

#include <gtest/gtest.h>

#include <vector>

#include "fake_client.h"
#include "front/front_export.h"

namespace {

TEST(FrontExport, RowsAsTabSeparatedTextWithTheirTextsMadeSafe) {
    CDiscoveryBean device = TypedDevice("10.0.0.5", "IPC\t1", "SN\n1", "0012abcdef01",
                                        "V\x1b"
                                        "1");
    device.m_hardwareText = "IPC\t1";
    device.m_interface = "eth0";
    device.m_localAddr = "10.0.0.1";
    const std::vector<CDiscoveryBean> devices = {device, FakeDevice("10.0.0.6", "SN2")};
    EXPECT_EQ(FormatTabSeparated(devices),
              "10.0.0.5\tIPC 1\tSN 1\t00-12-AB-CD-EF-01\tV?1\teth0 10.0.0.1\r\n"
              "10.0.0.6\tIPC-1\tSN2\t00-12-AB-CD-EF-01\tV1\t\r\n");
    EXPECT_EQ(FormatTabSeparated({}), "");
}

}  // namespace
