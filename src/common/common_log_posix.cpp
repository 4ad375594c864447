// The log's file and directory on Linux.

#include "common/common_log_posix.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "common/common_error.h"
#include "common/common_log.h"
#include "common/common_platform.h"

const char kLogPathSeparator = '/';

int OpenLogFile(const char* pPath, intptr_t* pFile) {
    // The directory may be world-writable: never follow a link, never block on a fifo, and
    // empty the file only once it is known to be our own regular file with no other name. The
    // lock keeps a second instance from writing into (or emptying) a log that is in use.
    int fd = open(pPath, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        LOG_ERROR("open(%s) failed(errno:%d)", pPath, errno);
        return ERR_IO;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1) {
        LOG_ERROR("log file(%s) is not a regular file of this user with one name", pPath);
        close(fd);
        return ERR_IO;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ftruncate(fd, 0) != 0 || fchmod(fd, 0600) != 0) {
        LOG_ERROR("lock, truncate or chmod(%s) failed(errno:%d)", pPath, errno);
        close(fd);
        return ERR_IO;
    }
    *pFile = fd;
    return RESULT_OK;
}

void CloseLogFile(intptr_t file) {
    close(static_cast<int>(file));
}

int KeepLogFileAs(const char* pPath, const char* pNewPath) {
    // rename replaces the name, never writes into the file it named; in a sticky directory
    // it refuses to replace another user's file.
    if (rename(pPath, pNewPath) != 0) {
        LOG_ERROR("rename(%s) failed(errno:%d)", pPath, errno);
        return ERR_IO;
    }
    return RESULT_OK;
}

long long LogFileSize(intptr_t file) {
    struct stat st;
    return fstat(static_cast<int>(file), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

bool WriteLogFile(intptr_t file, const char* pData, size_t len) {
    ssize_t written = write(static_cast<int>(file), pData, len);
    return written >= 0 && static_cast<size_t>(written) == len;
}

namespace {

// path as a directory of this user alone: created with mode 0700 when missing, used only when it
// is a directory (not a link) of this user with mode 0700. 0, or 10005 (reported).
int UsePrivateDir(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        LOG_ERROR("mkdir(%s) failed(errno:%d)", path.c_str(), errno);
        return ERR_IO;
    }
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 07777) != 0700) {
        LOG_ERROR("dir(%s) is not a directory of this user with mode 0700", path.c_str());
        return ERR_IO;
    }
    return RESULT_OK;
}

// A non-empty value of the environment variable, or null.
const char* EnvValue(const char* pName) {
    const char* pValue = getenv(pName);
    return pValue != nullptr && *pValue != '\0' ? pValue : nullptr;
}

}  // namespace

int GetPrivateTempDir(const char* pBase, std::string& dir) {
    const std::string path = std::string(pBase) + "/scoutcam-" + std::to_string(geteuid());
    if (UsePrivateDir(path) != RESULT_OK) {
        return ERR_IO;
    }
    dir = path;
    return RESULT_OK;
}

int GetUserTempDir(std::string& dir) {
    for (const char* pName : {"TMPDIR", "XDG_RUNTIME_DIR"}) {
        const char* pValue = EnvValue(pName);
        if (pValue != nullptr) {
            dir = pValue;
            return RESULT_OK;
        }
    }
    return GetPrivateTempDir("/tmp", dir);
}

int GetUserCacheDir(std::string& dir) {
    // A relative $XDG_CACHE_HOME counts as unset. The cache folder itself is made when missing,
    // as its users do, with mode 0700.
    std::string cache;
    const char* pXdg = EnvValue("XDG_CACHE_HOME");
    if (pXdg != nullptr && pXdg[0] == '/') {
        cache = pXdg;
    } else {
        const char* pHome = EnvValue("HOME");
        const struct passwd* pUser = pHome == nullptr ? getpwuid(geteuid()) : nullptr;
        if (pHome == nullptr && pUser != nullptr) {
            pHome = pUser->pw_dir;
        }
        if (pHome == nullptr) {
            LOG_ERROR("no home directory(uid:%u)", static_cast<unsigned>(geteuid()));
            return ERR_IO;
        }
        cache = std::string(pHome) + "/.cache";
    }
    if (mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) {
        LOG_ERROR("mkdir(%s) failed(errno:%d)", cache.c_str(), errno);
        return ERR_IO;
    }
    const std::string path = cache + "/scoutcam";
    if (UsePrivateDir(path) != RESULT_OK) {
        return ERR_IO;
    }
    dir = path;
    return RESULT_OK;
}
