// The Windows console: its input mode for the echo, the character types of Windows for the
// columns.

#include <windows.h>

#include <iostream>
#include <streambuf>
#include <string>

#include "cli_console.h"

struct CHiddenInput::Saved {
    HANDLE input;
    DWORD mode;
};

namespace {

// The console behind standard input and its mode; false when standard input is none.
bool InputConsole(HANDLE* pInput, DWORD* pMode) {
    *pInput = GetStdHandle(STD_INPUT_HANDLE);
    return *pInput != nullptr && *pInput != INVALID_HANDLE_VALUE &&
           GetConsoleMode(*pInput, pMode) != FALSE;
}

// A stream buffer that writes UTF-8 to a console as the UTF-16 its wide-character call takes.
// Bytes wait until a character is whole, so that a character split between two writes is
// never shown as two broken ones.
class CConsoleBuf : public std::streambuf {
public:
    explicit CConsoleBuf(HANDLE console) : m_console(console) {}

protected:
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) {
            m_pending += static_cast<char>(c);
            if (c == '\n' || m_pending.size() >= kFlushAt) {
                Flush();
            }
        }
        return traits_type::not_eof(c);
    }

    std::streamsize xsputn(const char* pData, std::streamsize count) override {
        m_pending.append(pData, static_cast<size_t>(count));
        if (m_pending.size() >= kFlushAt || m_pending.find('\n') != std::string::npos) {
            Flush();
        }
        return count;
    }

    int sync() override {
        Flush();
        return 0;
    }

private:
    static const size_t kFlushAt = 4096;

    // Writes the whole characters pending; an incomplete one at the end waits.
    void Flush() {
        size_t whole = m_pending.size();
        size_t back = 0;
        while (back < 3 && back < whole &&
               (static_cast<unsigned char>(m_pending[whole - 1 - back]) & 0xC0) == 0x80) {
            ++back;
        }
        if (back < whole) {
            const unsigned char lead = static_cast<unsigned char>(m_pending[whole - 1 - back]);
            const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (need > back + 1) {
                whole -= back + 1;  // the last character is not whole yet
            }
        }
        if (whole == 0) {
            return;
        }
        const int units =
            MultiByteToWideChar(CP_UTF8, 0, m_pending.data(), static_cast<int>(whole), nullptr, 0);
        std::wstring wide(static_cast<size_t>(units > 0 ? units : 0), L'\0');
        if (units > 0) {
            MultiByteToWideChar(CP_UTF8, 0, m_pending.data(), static_cast<int>(whole), &wide[0],
                                units);
            DWORD written = 0;
            WriteConsoleW(m_console, wide.data(), static_cast<DWORD>(wide.size()), &written,
                          nullptr);
        }
        m_pending.erase(0, whole);
    }

    HANDLE m_console;
    std::string m_pending;
};

// The stream's buffer becomes a console's when its handle is one.
void UseConsole(DWORD handleId, std::ostream& stream) {
    HANDLE handle = GetStdHandle(handleId);
    DWORD mode = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || GetConsoleMode(handle, &mode) == 0) {
        return;  // a pipe or a file: UTF-8 bytes
    }
    stream.flush();
    // Never freed: the stream may write, and is flushed, up to the program's very end.
    stream.rdbuf(new CConsoleBuf(handle));
}

}  // namespace

void UseUtf8Output() {
    UseConsole(STD_OUTPUT_HANDLE, std::cout);
    UseConsole(STD_ERROR_HANDLE, std::cerr);
}

bool StdinIsTerminal() {
    HANDLE input = nullptr;
    DWORD mode = 0;
    return InputConsole(&input, &mode);
}

bool StderrIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != FALSE;
}

CHiddenInput::CHiddenInput() {
    HANDLE input = nullptr;
    DWORD mode = 0;
    if (InputConsole(&input, &mode) &&
        SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != FALSE) {
        m_pSaved.reset(new Saved{input, mode});
    }
}

CHiddenInput::~CHiddenInput() {
    if (m_pSaved) {
        SetConsoleMode(m_pSaved->input, m_pSaved->mode);
    }
}

int CharColumns(const char* pUtf8, size_t length) {
    wchar_t units[2] = {};  // one character: a unit, or a surrogate pair
    const int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, pUtf8,
                                          static_cast<int>(length), units, 2);
    WORD types[2] = {};
    if (count == 0 || GetStringTypeW(CT_CTYPE3, units, count, types) == FALSE) {
        return -1;
    }
    return (types[0] & C3_FULLWIDTH) != 0 ? 2 : 1;
}

namespace {

// Manual-reset: once set by an interrupt, it stays set.
HANDLE g_interrupt = nullptr;

BOOL WINAPI OnConsoleControl(DWORD type) {
    if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT || type == CTRL_CLOSE_EVENT) {
        SetEvent(g_interrupt);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

void CatchInterrupt() {
    g_interrupt = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (g_interrupt != nullptr) {
        SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    }
}

bool WaitForInterrupt(int timeoutMs) {
    if (g_interrupt == nullptr) {
        Sleep(static_cast<DWORD>(timeoutMs));
        return false;
    }
    return WaitForSingleObject(g_interrupt, static_cast<DWORD>(timeoutMs)) == WAIT_OBJECT_0;
}
