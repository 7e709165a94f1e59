// Stream access: the loader reads modules only through five host callbacks.
#pragma once
#include <cstdint>

using StreamOpenFn = void* (*)(const char* name);
using StreamCloseFn = int (*)(void* host_file);
using StreamReadFn = int32_t (*)(void* buffer, int32_t count, void* host_file);
using StreamSeekFn = int (*)(void* host_file, int32_t offset, int8_t origin);
using StreamTellFn = int32_t (*)(void* host_file);

constexpr int8_t stream_seek_set = 0;
constexpr int8_t stream_seek_cur = 1;

struct StreamCallbacks {
    StreamOpenFn open;
    StreamCloseFn close;
    StreamReadFn read;
    StreamSeekFn seek;
    StreamTellFn tell;
};

// An open stream keeps the callbacks it was opened with, so a load through a table of its
// own (stream_open_with) never meets another thread's table.
struct StreamHandle {
    void* host_file;
    StreamCallbacks callbacks;
};

// All five non-null: installed. Any null: the whole table is cleared.
void stream_set_callbacks(StreamOpenFn open, StreamCloseFn close, StreamReadFn read,
                          StreamSeekFn seek, StreamTellFn tell);
// True when all five callbacks are installed.
bool stream_callbacks_installed();

// Null when the host's open callback returns null; stream_open_failure() then holds the
// reason the host gave, if any.
StreamHandle* stream_open(const char* name);
// The same through `callbacks` instead of the installed table; null when any of the five
// is null or the host's open returns null.
StreamHandle* stream_open_with(const StreamCallbacks& callbacks, const char* name);
// The installed table (all null when none is).
StreamCallbacks stream_installed_callbacks();
void stream_close(StreamHandle* stream);
int32_t stream_read(void* buffer, int32_t count, StreamHandle* stream);
int stream_seek(StreamHandle* stream, int32_t offset, int8_t origin);
int32_t stream_tell(StreamHandle* stream);

// A host's open callback may say why it returns null by calling this first (the text is
// copied). stream_open clears it before each open; both are per thread.
void stream_set_open_failure(const char* reason);
// The reason the last failed open on this thread gave; "" when the host gave none.
const char* stream_open_failure();
