#include "module/stream.h"

#include <cstdlib>
#include <cstring>

namespace {
StreamCallbacks callbacks;
thread_local char open_failure[128];
}

void stream_set_open_failure(const char* reason) {
    std::strncpy(open_failure, reason ? reason : "", sizeof open_failure - 1);
    open_failure[sizeof open_failure - 1] = '\0';
}

const char* stream_open_failure() { return open_failure; }

void stream_set_callbacks(StreamOpenFn open, StreamCloseFn close, StreamReadFn read,
                          StreamSeekFn seek, StreamTellFn tell) {
    if (open && close && read && seek && tell)
        callbacks = StreamCallbacks{open, close, read, seek, tell};
    else
        callbacks = StreamCallbacks{};
}

namespace {
bool complete(const StreamCallbacks& table) {
    return table.open && table.close && table.read && table.seek && table.tell;
}
}  // namespace

bool stream_callbacks_installed() { return complete(callbacks); }

StreamCallbacks stream_installed_callbacks() { return callbacks; }

StreamHandle* stream_open(const char* name) { return stream_open_with(callbacks, name); }

StreamHandle* stream_open_with(const StreamCallbacks& table, const char* name) {
    // Without a table there is nothing to open with: the same as a file that is not there.
    open_failure[0] = '\0';
    if (!complete(table)) return nullptr;
    auto* stream = static_cast<StreamHandle*>(std::calloc(1, sizeof(StreamHandle)));
    if (!stream) return nullptr;
    stream->callbacks = table;
    stream->host_file = table.open(name);
    if (!stream->host_file) {
        std::free(stream);
        return nullptr;
    }
    return stream;
}

void stream_close(StreamHandle* stream) {
    if (!stream) return;
    stream->callbacks.close(stream->host_file);
    std::free(stream);
}

int32_t stream_read(void* buffer, int32_t count, StreamHandle* stream) {
    if (!stream) return 0;
    return stream->callbacks.read(buffer, count, stream->host_file);
}

int stream_seek(StreamHandle* stream, int32_t offset, int8_t origin) {
    if (!stream) return 0;
    return stream->callbacks.seek(stream->host_file, offset, origin);
}

int32_t stream_tell(StreamHandle* stream) {
    if (!stream) return 0;
    return stream->callbacks.tell(stream->host_file);
}
