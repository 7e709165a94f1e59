// Stream callbacks over bytes already in memory, with the C stdio semantics the loader
// expects of a host: a read delivers what is left and never more, a seek before the start
// fails, a seek past the end is allowed (reads there deliver nothing).
#pragma once
#include <cstdint>

#include "module/stream.h"

struct MemoryCursor {
    const uint8_t* data;
    int64_t size;
    int64_t position;
};

int32_t memory_cursor_read(MemoryCursor& cursor, void* buffer, int32_t count);
int memory_cursor_seek(MemoryCursor& cursor, int32_t offset, int8_t origin);
int32_t memory_cursor_tell(const MemoryCursor& cursor);

// A table over `start`, its context: each open ignores the name and reads from a copy of
// the cursor, so the record need only live through the open (a load).
StreamCallbacks memory_stream_callbacks(MemoryCursor& start);
