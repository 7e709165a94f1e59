/*
 * Reads in-memory bytes through the stdio-style StreamCallbacks table. memory_stream_callbacks
 * puts the caller's cursor in the context slot. Each open copies that cursor onto the heap, so
 * every handle keeps its own position and the original is never moved. Close deletes that copy,
 * and read, seek and tell forward to the cursor functions.
 */
#include "module/memory_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

int32_t memory_cursor_read(MemoryCursor& cursor, void* buffer, int32_t count) {
    // A position left past the end by a seek, or a count of zero or less, reads nothing.
    if (count <= 0 || cursor.position >= cursor.size) return 0;
    // Clamped to what is left: size 10, position 7 and count 8 give n = 3.
    const int64_t n = std::min<int64_t>(count, cursor.size - cursor.position);
    std::memcpy(buffer, cursor.data + cursor.position, static_cast<size_t>(n));
    cursor.position += n;
    return static_cast<int32_t>(n);
}

int memory_cursor_seek(MemoryCursor& cursor, int32_t offset, int8_t origin) {
    if (origin != stream_seek_set && origin != stream_seek_cur) return -1;
    // Summed in 64 bits, so a negative offset from a small position shows up as a negative target
    // instead of wrapping.
    const int64_t target = (origin == stream_seek_set ? 0 : cursor.position) + offset;
    if (target < 0) return -1;
    cursor.position = target;
    return 0;
}

int32_t memory_cursor_tell(const MemoryCursor& cursor) {
    // A position beyond the int32 range reports -1 instead of being truncated.
    return cursor.position > INT32_MAX ? -1 : static_cast<int32_t>(cursor.position);
}

namespace {

void* cursor_open(void* context, const char*) {
    // Null if the allocation fails.
    return new (std::nothrow) MemoryCursor(*static_cast<const MemoryCursor*>(context));
}
int cursor_close(void*, void* file) {
    delete static_cast<MemoryCursor*>(file);
    return 0;
}
int32_t cursor_read(void*, void* buffer, int32_t count, void* file) {
    return memory_cursor_read(*static_cast<MemoryCursor*>(file), buffer, count);
}
int cursor_seek(void*, void* file, int32_t offset, int8_t origin) {
    return memory_cursor_seek(*static_cast<MemoryCursor*>(file), offset, origin);
}
int32_t cursor_tell(void*, void* file) { return memory_cursor_tell(*static_cast<MemoryCursor*>(file)); }

}  // namespace

StreamCallbacks memory_stream_callbacks(MemoryCursor& start) {
    return StreamCallbacks{&start, cursor_open, cursor_close, cursor_read, cursor_seek, cursor_tell, nullptr};
}
