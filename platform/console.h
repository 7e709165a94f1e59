// The terminal as the console tools use it: requests to stop from outside (Ctrl-C, the
// terminal going away), single key presses without echo, and whether a stream is a
// terminal, where a status line can be rewritten in place.
#pragma once
#include <cstdio>

// From now on the requests that would end the process (Ctrl-C and the like) only set the
// flag that console_stop_requested reads. Whatever else ends or stops the process (on a
// terminal: Ctrl-\, a closed pipe, SIGUSR1, Ctrl-Z...) first gives back the terminal as
// console_keys_begin found it, and a process continued in the foreground reads keys again.
void console_catch_stop_requests();
bool console_stop_requested();

// Key presses one at a time, without echo, when standard input is a terminal; Ctrl-C still
// makes a stop request. False, changing nothing, when there is no terminal to read.
bool console_keys_begin();
// Puts the terminal back as console_keys_begin found it; nothing if it changed nothing.
void console_keys_end();

// Whether `stream` (stdout or stderr) goes to a terminal.
bool console_is_terminal(std::FILE* stream);
// Whether the terminal `stream` goes to takes the cursor moves and erasures of ANSI
// terminals (ESC [ A, K, J); a Windows console is asked to, where it can.
bool console_cursor_moves(std::FILE* stream);
// The width of the terminal `stream` goes to, in columns; 0 when it cannot be told.
int console_columns(std::FILE* stream);

// The keys a player reacts to; any other character comes as text.
enum class ConsoleKey { quit, text, left, right, up, down, home };
struct ConsoleKeyPress {
    ConsoleKey key;
    char text;   // the character of a text key
};
// Waits up to `timeout_ms` (less when a key or a stop request comes) and returns the keys
// typed (at most `max`; the rest are read and dropped) in `keys`: q, Q and a lone Escape as
// quit, the arrow keys and Home, other characters as text. Without keys it only waits.
int console_read_keys(ConsoleKeyPress* keys, int max, int timeout_ms);
