/*
 * Wraps the host's callback table in a heap handle: stream_open copies the table and keeps the
 * host's file pointer beside it, and every later call passes the table's context and that file
 * back to the matching callback until stream_close frees the handle.
 */
#include "module/stream.h"

#include <cstdlib>

bool stream_callbacks_complete(const StreamCallbacks& table) {
    return table.open && table.close && table.read && table.seek && table.tell;
}

StreamHandle* stream_open(const StreamCallbacks& table, const char* name) {
    // Without a table there is nothing to open with: the same as a file that is not there.
    if (!stream_callbacks_complete(table)) return nullptr;
    auto* stream = static_cast<StreamHandle*>(std::calloc(1, sizeof(StreamHandle)));
    if (!stream) return nullptr;
    stream->callbacks = table;
    stream->host_file = table.open(table.context, name);
    // The host's own open failed; the half-built handle is freed, and stream_open_failure can
    // report the host's reason.
    if (!stream->host_file) {
        std::free(stream);
        return nullptr;
    }
    return stream;
}

const char* stream_open_failure(const StreamCallbacks& table) {
    // open_failure is optional and is not among the callbacks stream_callbacks_complete checks.
    const char* why = table.open_failure ? table.open_failure(table.context) : nullptr;
    return why ? why : "";
}

void stream_close(StreamHandle* stream) {
    if (!stream) return;
    stream->callbacks.close(stream->callbacks.context, stream->host_file);
    std::free(stream);
}

int32_t stream_read(void* buffer, int32_t count, StreamHandle* stream) {
    // A null handle reads as 0 bytes, which read_bytes records as the file ending early.
    if (!stream) return 0;
    return stream->callbacks.read(stream->callbacks.context, buffer, count, stream->host_file);
}

int stream_seek(StreamHandle* stream, int32_t offset, int8_t origin) {
    if (!stream) return 0;
    return stream->callbacks.seek(stream->callbacks.context, stream->host_file, offset, origin);
}

int32_t stream_tell(StreamHandle* stream) {
    if (!stream) return 0;
    return stream->callbacks.tell(stream->callbacks.context, stream->host_file);
}
