// The log start-up on Linux when the temporary directory is not safe to use. The cases with
// another user's /tmp/scoutcam-<uid> run in a child process with a mount namespace of its own,
// whose /tmp is a fresh tmpfs, so that the machine's /tmp is never touched (root only).

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/common_log.h"
#include "front/front_log.h"
#include "test_support.h"

namespace {

const char kRecord[] = "front log fallback record";

// What the start-up gave in the child: its note, the log in the cache folder, and what the
// planted directory holds afterwards.
struct StartOutcome {
    std::string note;
    std::string cacheLog;
    std::string planted;  // names of its entries, each followed by '/'
};

enum Plant { PLANT_LINK, PLANT_FOREIGN_DIR };

// Prepares the fresh /tmp of the child, starts and stops the log and reports what happened on
// fd. The planted directory is a link to an empty directory, or a directory of another user;
// the cache folder is /tmp/cache, whose scoutcam folder is planted as a link when so asked.
void RunInChild(Plant plant, bool cacheRefused, int fd) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
        mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") != 0) {
        _exit(2);
    }
    const std::string tempDir = "/tmp/scoutcam-" + std::to_string(geteuid());
    const std::string planted = plant == PLANT_LINK ? "/tmp/elsewhere" : tempDir;
    if (mkdir(planted.c_str(), 0700) != 0 ||
        (plant == PLANT_LINK ? symlink(planted.c_str(), tempDir.c_str())
                             : chown(planted.c_str(), 65534, 65534)) != 0 ||
        mkdir("/tmp/cache", 0700) != 0 ||
        (cacheRefused && symlink(planted.c_str(), "/tmp/cache/scoutcam") != 0)) {
        _exit(3);
    }
    unsetenv("TMPDIR");
    unsetenv("XDG_RUNTIME_DIR");
    setenv("XDG_CACHE_HOME", "/tmp/cache", 1);
    StartProgramLog();
    LOG_INFO("%s", kRecord);
    GetLogThread()->StopLog();

    std::string report =
        GetProgramLogNote() + '\0' + ReadFile("/tmp/cache/scoutcam/scoutcam.log") + '\0';
    for (const auto& entry : std::filesystem::directory_iterator(planted)) {
        report += entry.path().filename().string() + "/";
    }
    const bool written =
        write(fd, report.data(), report.size()) == static_cast<ssize_t>(report.size());
    _exit(written ? 0 : 4);
}

// Runs RunInChild in a child process; false when it failed.
bool StartInChild(Plant plant, bool cacheRefused, StartOutcome* pOutcome) {
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        RunInChild(plant, cacheRefused, fds[1]);
    }
    close(fds[1]);
    std::string report;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof(buf))) > 0;) {
        report.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "child failed, status " << status;
        return false;
    }
    const size_t first = report.find('\0');
    const size_t second = report.find('\0', first + 1);
    if (second == std::string::npos) {
        return false;
    }
    pOutcome->note = report.substr(0, first);
    pOutcome->cacheLog = report.substr(first + 1, second - first - 1);
    pOutcome->planted = report.substr(second + 1);
    return true;
}

TEST(FrontLogPosix, AnotherUsersTemporaryDirectoryMovesTheLogToTheCacheFolder) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root for a mount namespace and another user's directory";
    }
    const struct {
        Plant plant;
        bool cacheRefused;
        const char* pNote;
    } cases[] = {
        {PLANT_LINK, false,
         "log kept in /tmp/cache/scoutcam/scoutcam.log: the temporary folder is not safe to use"},
        {PLANT_FOREIGN_DIR, false,
         "log kept in /tmp/cache/scoutcam/scoutcam.log: the temporary folder is not safe to use"},
        {PLANT_FOREIGN_DIR, true, "no log: the temporary folder is not safe to use"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pNote);
        StartOutcome outcome;
        ASSERT_TRUE(StartInChild(c.plant, c.cacheRefused, &outcome));
        EXPECT_EQ(c.pNote, outcome.note);
        EXPECT_EQ("", outcome.planted) << "nothing is written in the planted directory";
        if (c.cacheRefused) {
            EXPECT_EQ("", outcome.cacheLog);
        } else {
            // The note is in the log too, and the records follow it.
            EXPECT_NE(std::string::npos, outcome.cacheLog.find("[WARN]")) << outcome.cacheLog;
            EXPECT_NE(std::string::npos, outcome.cacheLog.find(c.pNote)) << outcome.cacheLog;
            EXPECT_NE(std::string::npos, outcome.cacheLog.find(kRecord)) << outcome.cacheLog;
        }
    }
}

// A temporary directory that is set but cannot hold the log (here a link planted at the log's
// name) gives no log, and says so.
TEST(FrontLogPosix, ALogThatCannotBeOpenedIsTold) {
    CTempDir dir;
    CTempDir other;
    ASSERT_EQ(0, symlink(other.File("victim").c_str(), dir.File("scoutcam.log").c_str()));
    CUserTempDirAt temp(dir.Path());
    StartProgramLog();
    const std::string note = GetProgramLogNote();
    GetLogThread()->StopLog();
    EXPECT_EQ("no log: " + dir.Path() +
                  " cannot hold scoutcam.log (another instance's, or not this user's own)",
              note);
    EXPECT_FALSE(std::filesystem::exists(other.File("victim")));
}

}  // namespace
