// The terminal on Linux: termios for the echo, the locale's wcwidth for the columns, and the
// interrupt signals blocked and taken with sigtimedwait.

#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cwchar>

#include "cli_console.h"

struct CHiddenInput::Saved {
    termios mode;
};

bool StdinIsTerminal() {
    return isatty(STDIN_FILENO) != 0;
}

bool StderrIsTerminal() {
    return isatty(STDERR_FILENO) != 0;
}

CHiddenInput::CHiddenInput() {
    termios mode;
    if (tcgetattr(STDIN_FILENO, &mode) != 0) {
        return;
    }
    termios noEcho = mode;
    noEcho.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &noEcho) == 0) {
        m_pSaved.reset(new Saved{mode});
    }
}

CHiddenInput::~CHiddenInput() {
    if (m_pSaved) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_pSaved->mode);
    }
}

void UseUtf8Output() {
    // The bytes go out as they are; a terminal shows them by its own code set (normally UTF-8).
}

int CharColumns(const char* pUtf8, size_t length) {
    wchar_t character = 0;
    std::mbstate_t state{};
    return std::mbrtowc(&character, pUtf8, length, &state) == length ? wcwidth(character) : -1;
}

namespace {

std::atomic<bool> g_interrupted{false};

sigset_t InterruptSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

}  // namespace

void CatchInterrupt() {
    const sigset_t signals = InterruptSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

bool WaitForInterrupt(int timeoutMs) {
    if (g_interrupted.load()) {
        return true;
    }
    const sigset_t signals = InterruptSignals();
    timespec timeout;
    timeout.tv_sec = timeoutMs / 1000;
    timeout.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (sigtimedwait(&signals, nullptr, &timeout) > 0) {
        g_interrupted.store(true);
    }
    return g_interrupted.load();
}
