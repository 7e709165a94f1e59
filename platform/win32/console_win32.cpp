// The console on Windows: a console control handler for the stop requests, console input
// records for the keys. A stream redirected to a file or pipe has no console mode, which
// is how a terminal is told apart (the C library's isatty also says yes for NUL).
#include <windows.h>
#include <io.h>

#include <atomic>

#include "platform/console.h"

namespace {

std::atomic<bool> stop_requested{false};

HANDLE input = nullptr;   // the console input while keys are read, null otherwise
DWORD saved_mode = 0;

// Runs on a thread of its own. Returning TRUE keeps the process alive so that the tool
// stops its playback and ends by itself.
BOOL WINAPI on_control(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        stop_requested.store(true);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

void console_catch_stop_requests() { SetConsoleCtrlHandler(on_control, TRUE); }

bool console_stop_requested() { return stop_requested.load(); }

// Line input and echo off; processed input stays on, so Ctrl-C still reaches the handler.
bool console_keys_begin() {
    const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !handle || !GetConsoleMode(handle, &mode)) return false;
    if (!SetConsoleMode(handle, mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)))
        return false;
    input = handle;
    saved_mode = mode;
    return true;
}

void console_keys_end() {
    if (input) SetConsoleMode(input, saved_mode);
    input = nullptr;
}

bool console_cursor_moves(std::FILE* stream) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return false;
#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
    return SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

int console_columns(std::FILE* stream) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(handle, &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

int console_read_keys(ConsoleKeyPress* keys, int max, int timeout_ms) {
    if (!input) {
        Sleep(static_cast<DWORD>(timeout_ms));
        return 0;
    }
    if (WaitForSingleObject(input, static_cast<DWORD>(timeout_ms)) != WAIT_OBJECT_0) return 0;
    int count = 0;
    DWORD pending = 0;
    while (GetNumberOfConsoleInputEvents(input, &pending) && pending > 0) {
        INPUT_RECORD records[16];
        DWORD got = 0;
        if (!ReadConsoleInputA(input, records, 16, &got) || got == 0) break;
        for (DWORD i = 0; i < got; ++i) {
            if (records[i].EventType != KEY_EVENT || !records[i].Event.KeyEvent.bKeyDown || count >= max) continue;
            const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
            const char c = key.uChar.AsciiChar;
            switch (key.wVirtualKeyCode) {
            case VK_ESCAPE: keys[count++] = ConsoleKeyPress{ConsoleKey::quit, 0}; break;
            case VK_LEFT: keys[count++] = ConsoleKeyPress{ConsoleKey::left, 0}; break;
            case VK_RIGHT: keys[count++] = ConsoleKeyPress{ConsoleKey::right, 0}; break;
            case VK_UP: keys[count++] = ConsoleKeyPress{ConsoleKey::up, 0}; break;
            case VK_DOWN: keys[count++] = ConsoleKeyPress{ConsoleKey::down, 0}; break;
            case VK_HOME: keys[count++] = ConsoleKeyPress{ConsoleKey::home, 0}; break;
            default:
                if (c == 'q' || c == 'Q')
                    keys[count++] = ConsoleKeyPress{ConsoleKey::quit, 0};
                else if (c != 0)
                    keys[count++] = ConsoleKeyPress{ConsoleKey::text, c};
            }
        }
    }
    return count;
}

bool console_is_terminal(std::FILE* stream) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}
