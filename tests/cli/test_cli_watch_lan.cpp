// scoutcam-cli watch end to end in the virtual LAN: simulated cameras that announce themselves
// start, one is moved to another address and they stop, while watch runs as a child of the
// test in the client namespace; SIGINT ends it with status 0 and a clean log.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "lan_fixture.h"

namespace {

// scoutcam-cli watch --json as a child, its standard output read line by line.
class CWatch {
public:
    bool Start(const std::string& tmpDir) {
        int fds[2];
        if (pipe(fds) != 0) {
            return false;
        }
        m_pid = fork();
        if (m_pid == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            setenv("TMPDIR", tmpDir.c_str(), 1);
            execl(SCOUTCAM_CLI, SCOUTCAM_CLI, "watch", "--json", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        m_out = fds[0];
        return m_pid > 0;
    }

    ~CWatch() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0) {
            close(m_out);
        }
    }

    // Reads lines until every part has been seen in one line each, in any order, or timeoutMs
    // passed without a new line; the lines that had none of the parts are kept too.
    bool WaitFor(std::vector<std::string> parts, int timeoutMs) {
        while (!parts.empty()) {
            std::string line;
            if (!ReadLine(&line, timeoutMs)) {
                return false;
            }
            m_lines.push_back(line);
            for (auto it = parts.begin(); it != parts.end(); ++it) {
                if (line.find(*it) != std::string::npos) {
                    parts.erase(it);
                    break;
                }
            }
        }
        return true;
    }

    // SIGINT, then the exit status (-1 unless it exited); the rest of the output is read.
    int Interrupt() {
        kill(m_pid, SIGINT);
        std::string line;
        while (ReadLine(&line, 5000)) {
            m_lines.push_back(line);
        }
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::vector<std::string>& Lines() const { return m_lines; }
    std::string All() const {
        std::string all;
        for (const std::string& line : m_lines) {
            all += line + "\n";
        }
        return all;
    }

private:
    bool ReadLine(std::string* pLine, int timeoutMs) {
        for (;;) {
            const size_t end = m_buffer.find('\n');
            if (end != std::string::npos) {
                *pLine = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return true;
            }
            pollfd item = {m_out, POLLIN, 0};
            if (poll(&item, 1, timeoutMs) <= 0) {
                return false;
            }
            char chunk[4096];
            const ssize_t got = read(m_out, chunk, sizeof(chunk));
            if (got <= 0) {
                return false;
            }
            m_buffer.append(chunk, static_cast<size_t>(got));
        }
    }

    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_buffer;
    std::vector<std::string> m_lines;
};

// The value of "key" in camsim's JSON listing of its device n.
std::string FleetField(const std::string& json, size_t device, const std::string& key) {
    size_t at = 0;
    for (size_t i = 0; i <= device; ++i) {
        at = json.find("{\"ip\"", at + 1);
    }
    const std::string marker = "\"" + key + "\": \"";
    const size_t start = json.find(marker, at) + marker.size();
    return json.substr(start, json.find('"', start) - start);
}

std::string Output(const std::string& command) {
    std::string out;
    FILE* pPipe = popen(command.c_str(), "r");
    char buffer[4096];
    size_t got = 0;
    while (pPipe != nullptr && (got = fread(buffer, 1, sizeof(buffer), pPipe)) > 0) {
        out.append(buffer, got);
    }
    if (pPipe != nullptr) {
        pclose(pPipe);
    }
    return out;
}

std::string ReadLog(const std::string& tmpDir) {
    std::ifstream file(tmpDir + "/scoutcam.log");
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Whether the log shows the text within 10 s.
bool LogShows(const std::string& tmpDir, const std::string& text) {
    for (int i = 0; i < 200; ++i) {
        if (ReadLog(tmpDir).find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string Event(const char* pEvent, const std::string& ip) {
    return std::string("\"event\": \"") + pEvent + "\", \"ipAddress\": \"" + ip + "\"";
}

const int kEventMs = 10000;

class WatchLan : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        if (!m_lan.Up(&reason)) {
            GTEST_SKIP() << reason;
        }
        char pattern[] = "/tmp/scoutcam-watch-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_tmp = pattern;
    }
    void TearDown() override {
        if (!m_tmp.empty()) {
            std::system(("rm -rf " + m_tmp).c_str());
        }
    }

    CTestLan m_lan;
    std::string m_tmp;
};

// Devices that start are shown by their Hello (one resolved, as its Hello has no XAddrs), one
// that takes a new address as moved, and each that stops by its Bye; the stale messages of the
// device that sends out of order change nothing. SIGINT ends watch with status 0.
TEST_F(WatchLan, DevicesStartMoveAndStop) {
    CWatch watch;
    ASSERT_TRUE(watch.Start(m_tmp));
    // The devices start once the client listens.
    ASSERT_TRUE(LogShows(m_tmp, "live updates on(port:3702)"));
    ASSERT_TRUE(m_lan.StartCamsim(
        'a', {"--count", "3", "--behave", "announce", "--device", "2:announce=out-of-order"}));
    ASSERT_TRUE(m_lan.StartCamsim('b', {"--count", "1", "--behave", "announce=no-xaddrs"}));
    EXPECT_TRUE(watch.WaitFor({Event("hello", "198.18.0.10"), Event("hello", "198.18.0.11"),
                               Event("hello", "198.18.0.12"), Event("hello", "198.19.0.10")},
                              kEventMs))
        << watch.All();

    // An address change: the device says Hello from its new address.
    const std::string fleet = Output(std::string(CTestLan::Camsim()) +
                                     " --list json --base 198.18.0.10 --seed 1 --count 3");
    const std::string password = FleetField(fleet, 0, "password");
    const std::string change = "printf '%s\\n' '" + password + "' | TMPDIR=" + m_tmp + " " +
                               SCOUTCAM_CLI +
                               " set-address --device 198.18.0.10 --ip 198.18.0.50 --mask "
                               "255.255.0.0 >/dev/null 2>&1";
    EXPECT_EQ(std::system(change.c_str()), 0);
    EXPECT_TRUE(watch.WaitFor({Event("moved", "198.18.0.50")}, kEventMs)) << watch.All();

    m_lan.StopCamsim('a');
    m_lan.StopCamsim('b');
    EXPECT_TRUE(watch.WaitFor({Event("bye", "198.18.0.50"), Event("bye", "198.18.0.11"),
                               Event("bye", "198.18.0.12"), Event("bye", "198.19.0.10")},
                              kEventMs))
        << watch.All();

    EXPECT_EQ(watch.Interrupt(), 0);
    const std::string all = watch.All();
    // Each event once: the stale Bye after the start, the stale Hello after the stop and the
    // repeated answers change nothing.
    size_t helloCount = 0;
    size_t byeCount = 0;
    for (const std::string& line : watch.Lines()) {
        EXPECT_EQ(line.rfind("{\"time\": \"", 0), 0u) << line;
        helloCount += line.find("\"event\": \"hello\"") != std::string::npos ? 1 : 0;
        byeCount += line.find("\"event\": \"bye\"") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(helloCount, 4u) << all;
    EXPECT_EQ(byeCount, 4u) << all;
    EXPECT_NE(all.find("\"previousAddress\": \"198.18.0.10\""), std::string::npos) << all;

    const std::string log = ReadLog(m_tmp);
    EXPECT_NE(log.find("watch interrupted"), std::string::npos) << log;
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
}

// Where another program holds port 3702 for itself, watch says so once and shows answers.
TEST_F(WatchLan, PortHeldElsewhereIsSaidOnce) {
    ASSERT_TRUE(m_lan.StartCamsim('a', {"--count", "1"}));
    // A socket of the test's holds the port without address reuse.
    const int held = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(3702);
    ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    const std::string command = "TMPDIR=" + m_tmp + " timeout --preserve-status -s INT 3 " +
                                SCOUTCAM_CLI + " watch 2>&1; echo status=$?";
    const std::string out = Output(command);
    close(held);
    size_t notices = 0;
    for (size_t at = out.find("Live updates unavailable"); at != std::string::npos;
         at = out.find("Live updates unavailable", at + 1)) {
        ++notices;
    }
    EXPECT_EQ(notices, 1u) << out;
    EXPECT_NE(out.find("  answer  198.18.0.10  "), std::string::npos) << out;
    EXPECT_NE(out.find("status=0"), std::string::npos) << out;
}

}  // namespace
