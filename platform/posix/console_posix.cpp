// The console on a POSIX terminal: signals for the stop requests, termios for the keys.
// While keys are read the terminal is raw (keys one by one, unechoed, no Ctrl-S/Ctrl-Q flow
// control; Ctrl-C, Ctrl-\ and Ctrl-Z still signal), and it is put back as it was found
// whenever the process ends or stops, whatever ends or stops it: a signal that ends the process restores it first and
// then ends the process as the signal would have; a stop (Ctrl-Z, or the terminal read or
// written from the background) restores it, stops, and on SIGCONT the keys are raw again if
// the process is in the foreground. Only SIGKILL and SIGSTOP cannot be caught.
#include "platform/console.h"

#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <initializer_list>

namespace {

volatile std::sig_atomic_t stop_signal = 0;

// Everything below may run in a signal handler, on any thread.
bool keys_on = false;                            // standard input is a terminal: keys are polled
termios saved_termios;                           // as console_keys_begin found the terminal
volatile std::sig_atomic_t keys_wanted = 0;      // raw while in the foreground
volatile std::sig_atomic_t terminal_raw = 0;     // the raw settings are in force

bool terminal_in_foreground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

void terminal_set_raw() {
    // In the background the terminal is the shell's: touching it would stop the process
    // (SIGTTOU) and change the shell's settings.
    if (!keys_wanted || terminal_raw || !terminal_in_foreground()) return;
    termios raw = saved_termios;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // No flow control: a Ctrl-S would hold the status line's next write, and with it the
    // loop that reads the keys, until a Ctrl-Q.
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) terminal_raw = 1;
}

void terminal_restore() {
    if (!terminal_raw) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
    terminal_raw = 0;
}

void set_handler(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

extern "C" void on_stop_request(int) { stop_signal = 1; }

// The signal is blocked while its handler runs; raised again with the default action, it
// ends the process when the handler returns, so the shell sees what ended it.
extern "C" void on_ending_signal(int signal_number) {
    terminal_restore();
    set_handler(signal_number, SIG_DFL);
    raise(signal_number);
}

extern "C" void on_stopping_signal(int signal_number) {
    const int saved_errno = errno;
    terminal_restore();
    set_handler(signal_number, SIG_DFL);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signal_number);   // the process stops here until SIGCONT
    set_handler(signal_number, on_stopping_signal);
    terminal_set_raw();
    errno = saved_errno;
}

// Continued after a stop that could not be caught (SIGSTOP), or brought to the foreground.
extern "C" void on_continue(int) {
    const int saved_errno = errno;
    terminal_set_raw();
    errno = saved_errno;
}

// The signals whose default action ends the process, besides the stop requests; faults
// included, so that even a crash leaves the terminal usable.
constexpr int ending_signals[] = {SIGQUIT, SIGPIPE,  SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                                  SIGPROF, SIGXCPU,  SIGXFSZ, SIGPOLL, SIGSYS,  SIGTRAP,
                                  SIGABRT, SIGBUS,   SIGFPE,  SIGILL,  SIGSEGV};
constexpr int stopping_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

}  // namespace

void console_catch_stop_requests() {
    for (int s : {SIGINT, SIGTERM, SIGHUP}) set_handler(s, on_stop_request);
    for (int s : ending_signals) set_handler(s, on_ending_signal);
    for (int s : stopping_signals) set_handler(s, on_stopping_signal);
    set_handler(SIGCONT, on_continue);
}

bool console_stop_requested() { return stop_signal != 0; }

bool console_keys_begin() {
    keys_on = isatty(STDIN_FILENO);
    if (!keys_on || tcgetattr(STDIN_FILENO, &saved_termios) != 0) return keys_on;
    keys_wanted = 1;
    terminal_set_raw();
    return true;
}

void console_keys_end() {
    keys_wanted = 0;
    terminal_restore();
    keys_on = false;
}

// Escape sequences (arrow keys) are not a lone Escape and are ignored. A signal ends the
// wait early in both cases. Keys belong to whoever has the terminal in the foreground:
// reading them from the background would stop the process (SIGTTIN).
bool console_is_terminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

bool console_cursor_moves(std::FILE* stream) { return console_is_terminal(stream); }

int console_columns(std::FILE* stream) {
    winsize size{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

int console_read_keys(ConsoleKeyPress* keys, int max, int timeout_ms) {
    if (!keys_on || !terminal_in_foreground()) {
        timespec pause{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
        nanosleep(&pause, nullptr);
        return 0;
    }
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (poll(&fd, 1, timeout_ms) <= 0) return 0;
    char bytes[64];
    const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    int count = 0;
    for (ssize_t i = 0; i < n && count < max; ++i) {
        const char c = bytes[i];
        if (c == 27) {
            // ESC [ or ESC O and a final letter (or digits and ~): a cursor key. A lone
            // Escape, at the end of what was read, quits.
            if (i + 1 >= n) {
                keys[count++] = ConsoleKeyPress{ConsoleKey::quit, 0};
                continue;
            }
            if (bytes[i + 1] != '[' && bytes[i + 1] != 'O') continue;
            ssize_t j = i + 2;
            while (j < n && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) ++j;
            if (j >= n) break;
            const char final = bytes[j];
            const bool tilde_home = final == '~' && (bytes[i + 2] == '1' || bytes[i + 2] == '7') && j == i + 3;
            ConsoleKey key = ConsoleKey::text;
            if (final == 'A') key = ConsoleKey::up;
            else if (final == 'B') key = ConsoleKey::down;
            else if (final == 'C') key = ConsoleKey::right;
            else if (final == 'D') key = ConsoleKey::left;
            else if (final == 'H' || tilde_home) key = ConsoleKey::home;
            if (key != ConsoleKey::text) keys[count++] = ConsoleKeyPress{key, 0};
            i = j;
        } else if (c == 'q' || c == 'Q') {
            keys[count++] = ConsoleKeyPress{ConsoleKey::quit, 0};
        } else {
            keys[count++] = ConsoleKeyPress{ConsoleKey::text, c};
        }
    }
    return count;
}
