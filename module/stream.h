// Stream access: the loader reads modules only through a table of five callbacks that share
// one context pointer, the host's own record (a file opener's failure note, a memory
// cursor, a C API caller's callbacks), so any number of loads may run at once, each
// through a table of its own.
#pragma once
#include <cstdint>

constexpr int8_t stream_seek_set = 0;
constexpr int8_t stream_seek_cur = 1;

struct StreamCallbacks {
    void* context;   // passed, as it is, to every function below
    void* (*open)(void* context, const char* name);   // null: cannot open
    int (*close)(void* context, void* host_file);
    int32_t (*read)(void* context, void* buffer, int32_t count, void* host_file);
    int (*seek)(void* context, void* host_file, int32_t offset, int8_t origin);
    int32_t (*tell)(void* context, void* host_file);
    // Optional: why the last open through this context returned null ("" or null: no
    // reason given), e.g. "No such file or directory".
    const char* (*open_failure)(void* context);
};

// The five context-free callbacks a host of the slideshow's six operations gives
// (stream_set_callbacks in audio/process_player.h).
using StreamOpenFn = void* (*)(const char* name);
using StreamCloseFn = int (*)(void* host_file);
using StreamReadFn = int32_t (*)(void* buffer, int32_t count, void* host_file);
using StreamSeekFn = int (*)(void* host_file, int32_t offset, int8_t origin);
using StreamTellFn = int32_t (*)(void* host_file);

// An open stream keeps the table it was opened with.
struct StreamHandle {
    void* host_file;
    StreamCallbacks callbacks;
};

// True when none of the five functions is null.
bool stream_callbacks_complete(const StreamCallbacks& callbacks);
// Null when the table is incomplete, memory runs out or the host's open returns null
// (stream_open_failure then says why, if the host can).
StreamHandle* stream_open(const StreamCallbacks& callbacks, const char* name);
// The host's reason for its last failed open through `callbacks`; "" when it gives none.
const char* stream_open_failure(const StreamCallbacks& callbacks);
void stream_close(StreamHandle* stream);
int32_t stream_read(void* buffer, int32_t count, StreamHandle* stream);
int stream_seek(StreamHandle* stream, int32_t offset, int8_t origin);
int32_t stream_tell(StreamHandle* stream);
