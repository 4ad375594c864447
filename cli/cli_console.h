#pragma once

// What the console of each platform supplies to scoutcam-cli: cli_console_posix.cpp (a
// terminal) and cli_console_win.cpp (the Windows console).

#include <cstddef>
#include <memory>

// Whether standard input is a terminal that a person types into.
bool StdinIsTerminal();
// Whether standard error is a terminal that a person reads (progress is shown there).
bool StderrIsTerminal();

// While it lives, what is typed on the terminal of standard input is not shown (where the
// terminal lets the echo be switched off); afterwards the terminal is as it was.
class CHiddenInput {
public:
    CHiddenInput();
    ~CHiddenInput();
    CHiddenInput(const CHiddenInput&) = delete;
    CHiddenInput& operator=(const CHiddenInput&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> m_pSaved;  // null when the terminal was left as it was
};

// Standard output and error carry UTF-8 from here on, whatever the system's code page: on
// Windows a console gets the text through its wide-character call, pipes and files get the
// UTF-8 bytes; elsewhere the streams are left as they are.
void UseUtf8Output();

// Columns that one character, a valid UTF-8 sequence, takes on the terminal: 2 for wide East
// Asian characters. -1 when the platform does not know.
int CharColumns(const char* pUtf8, size_t length);

// From here on SIGINT and SIGTERM (on Windows Ctrl+C, Ctrl+Break and the console's close) no
// longer end the process; WaitForInterrupt tells of them instead. Called before any other
// thread starts, so that every thread of the process leaves the signals to it.
void CatchInterrupt();
// Waits up to timeoutMs for an interrupt: true once one came (and at once ever after).
bool WaitForInterrupt(int timeoutMs);
