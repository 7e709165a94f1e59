// The console on a POSIX terminal: signals for the stop requests, termios for the keys.
#include "platform/console.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

namespace {

volatile std::sig_atomic_t stop_signal = 0;

void on_signal(int) { stop_signal = 1; }

bool keys_on = false;   // standard input is a terminal: keys are polled
termios saved_termios;
bool terminal_raw = false;

}  // namespace

void console_catch_stop_requests() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

bool console_stop_requested() { return stop_signal != 0; }

// Keys arrive one by one, unechoed; Ctrl-C still raises SIGINT.
bool console_keys_begin() {
    keys_on = isatty(STDIN_FILENO);
    if (!keys_on || tcgetattr(STDIN_FILENO, &saved_termios) != 0) return keys_on;
    termios raw = saved_termios;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) terminal_raw = true;
    return true;
}

void console_keys_end() {
    if (terminal_raw) tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
    terminal_raw = false;
    keys_on = false;
}

// Escape sequences (arrow keys) are not a lone Escape and are ignored. A signal ends the
// wait early in both cases.
bool console_quit_key(int timeout_ms) {
    if (!keys_on) {
        timespec pause{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
        nanosleep(&pause, nullptr);
        return false;
    }
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (poll(&fd, 1, timeout_ms) <= 0) return false;
    char keys[16];
    const ssize_t n = read(STDIN_FILENO, keys, sizeof keys);
    if (n <= 0) return false;
    if (n == 1 && keys[0] == 27) return true;
    for (ssize_t i = 0; i < n; ++i)
        if (keys[i] == 'q' || keys[i] == 'Q') return true;
    return false;
}

bool console_is_terminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }
