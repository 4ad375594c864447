// The client socket when another local user is about: every port of its range held by other
// sockets, and its multicast probes kept from the other local sockets. Each test runs in a
// network namespace of its own (root only; skipped otherwise), so that holding the ports takes
// none from anything else on the machine. Nothing is sent.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/common_error.h"
#include "common/common_log.h"
#include "mc_net.h"
#include "test_support.h"

namespace {

// Moves the calling thread into a new network namespace while it lives.
class CPrivateNetwork {
public:
    CPrivateNetwork() : m_home(open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {
        if (m_home >= 0 && unshare(CLONE_NEWNET) != 0) {
            close(m_home);
            m_home = -1;
        }
    }
    ~CPrivateNetwork() {
        if (m_home >= 0) {
            EXPECT_EQ(setns(m_home, CLONE_NEWNET), 0);
            close(m_home);
        }
    }
    CPrivateNetwork(const CPrivateNetwork&) = delete;
    CPrivateNetwork& operator=(const CPrivateNetwork&) = delete;

    bool Entered() const { return m_home >= 0; }

private:
    int m_home;
};

// A socket of another user: 0.0.0.0:port bound without address reuse; -1 when it is taken.
int HoldPort(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

uint16_t LocalPort(SocketHandle socket) {
    sockaddr_in addr{};
    socklen_t length = sizeof(addr);
    getsockname(static_cast<int>(socket), reinterpret_cast<sockaddr*>(&addr), &length);
    return ntohs(addr.sin_port);
}

class ClientSocketAmongOthers : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_network.Entered()) {
            GTEST_SKIP() << "no network namespace of the test's own (root only)";
        }
    }

    CPrivateNetwork m_network;
};

TEST_F(ClientSocketAmongOthers, AllPortsHeldMeansAPortOfTheSystemsChoiceAndAWarning) {
    std::vector<int> held;
    for (int i = 0; i < kPortCount; ++i) {
        held.push_back(HoldPort(static_cast<uint16_t>(kDiscoveryPort + i)));
        ASSERT_GE(held.back(), 0);
    }
    CTempDir dir;
    CLogThread* pLog = GetLogThread();
    pLog->m_sysLog.SetLogDir(dir.Path().c_str());
    ASSERT_EQ(pLog->StartLog(), RESULT_OK);

    SocketHandle socket = kNoSocket;
    uint16_t port = 0;
    ASSERT_EQ(BindClientSocket(&socket, &port), RESULT_OK);
    EXPECT_TRUE(port < kDiscoveryPort || port >= kDiscoveryPort + kPortCount) << port;
    EXPECT_NE(port, 0);
    EXPECT_EQ(LocalPort(socket), port);
    CloseSocket(socket);
    GetLogThread()->StopLog();
    for (int fd : held) {
        close(fd);
    }

    // The choice is a warning of this file, followed by the usual line of the bound port.
    const std::string log = ReadFile(dir.File("scoutcam.log"));
    const std::string number = std::to_string(port);
    const size_t warning =
        log.find("] ports 3702..3801 all held: port " + number + " chosen by the system\r\n");
    ASSERT_NE(warning, std::string::npos) << log;
    const size_t lineStart = log.rfind('\n', warning) + 1;
    const std::string head = log.substr(lineStart, warning - lineStart);
    EXPECT_NE(head.find(" [WARN] [mc_net.cpp:"), std::string::npos) << log;
    EXPECT_NE(log.find("soap bind ip:port(0:" + number + ") succeed", warning), std::string::npos)
        << log;
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
}

// Another local user's socket on the discovery port that joined the multicast group would
// otherwise hear every probe of the client through loopback.
TEST_F(ClientSocketAmongOthers, MulticastLoopbackIsOff) {
    SocketHandle socket = kNoSocket;
    uint16_t port = 0;
    ASSERT_EQ(BindClientSocket(&socket, &port), RESULT_OK);
    EXPECT_EQ(port, kDiscoveryPort);
    int loop = -1;
    socklen_t length = sizeof(loop);
    ASSERT_EQ(getsockopt(static_cast<int>(socket), IPPROTO_IP, IP_MULTICAST_LOOP, &loop, &length),
              0);
    EXPECT_EQ(loop, 0);
    CloseSocket(socket);
}

}  // namespace
