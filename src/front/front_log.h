#pragma once

// The log of both programs: scoutcam.log in the user's temporary directory, every record from
// DEBUG up.

#include <string>

// Opens the log there, emptied, and starts the log thread. When there is no temporary directory
// that is safe to use (another user's /tmp/scoutcam-<uid>, say), the log goes to the user's
// cache folder (GetUserCacheDir) instead. GetProgramLogNote then tells where the log is when it
// is not in the temporary directory, or that there is none. 0, or the code of the start.
int StartProgramLog();

// What the user is told once about the log after StartProgramLog, as a lower-case phrase:
// empty when the log is in the temporary directory, otherwise where it is instead ("log kept
// in /home/ann/.cache/scoutcam/scoutcam.log: the temporary folder is not safe to use") or that
// the program runs without one ("no log: ...").
const std::string& GetProgramLogNote();
