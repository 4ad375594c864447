#include "front/front_log.h"

#include <string>

#include "common/common_error.h"
#include "common/common_log.h"

namespace {

// Written by StartProgramLog before any other thread runs, then only read.
std::string g_logNote;

}  // namespace

int StartProgramLog() {
    CLogThread* pLog = GetLogThread();
    CSysLog& sysLog = pLog->m_sysLog;
    sysLog.SetLevel(LEVEL_DEBUG);
    g_logNote.clear();
    std::string dir;
    if (GetUserTempDir(dir) == RESULT_OK) {
        sysLog.SetLogDir(dir.c_str());
        if (!sysLog.IsOpen()) {
            g_logNote = "no log: " + dir +
                        " cannot hold scoutcam.log (another instance's, or not this user's own)";
        }
    } else {
        // No temporary directory that is safe to use (another user's /tmp/scoutcam-<uid>, say):
        // the user's cache folder instead.
        if (GetUserCacheDir(dir) == RESULT_OK) {
            sysLog.SetLogDir(dir.c_str());
        }
        g_logNote = sysLog.IsOpen()
                        ? std::string("log kept in ") + sysLog.GetLogPath() +
                              ": the temporary folder is not safe to use"
                        : std::string("no log: the temporary folder is not safe to use");
    }
    const int result = pLog->StartLog();
    if (!g_logNote.empty()) {
        LOG_WARN("%s", g_logNote.c_str());
    }
    return result;
}

const std::string& GetProgramLogNote() {
    return g_logNote;
}
