/*
 * Serves named in-memory buffers as streams, both through the process-wide callbacks of
 * stream_set_callbacks and through a StreamCallbacks table. Buffers sit in a global map. Each open
 * makes a MemoryFile with its own cursor and its own reference to the buffer, so re-registering a
 * name leaves handles already open reading the old bytes. Every callback bumps a global count,
 * which memory_stream_install resets together with the map; open_files is never reset.
 */
#include "support/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include "module/memory_stream.h"
#include "audio/process_player.h"
#include "module/stream.h"
#include "module/xm_reader.h"

namespace {

// The cursor reads the registered bytes, which the shared pointer keeps alive.
struct MemoryFile {
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    MemoryCursor cursor;
};

std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> registered;
MemoryStreamCounts counts;
int open_files = 0;

void* memory_open(const char* name) {
    // A null name counts as a failed open, just like an unknown one.
    auto it = name ? registered.find(name) : registered.end();
    if (it == registered.end()) {
        ++counts.failed_opens;
        return nullptr;
    }
    ++counts.opens;
    ++open_files;
    const auto& bytes = *it->second;
    // Each open starts at position 0, independent of any other handle on the same name.
    return new MemoryFile{it->second, {bytes.data(), static_cast<int64_t>(bytes.size()), 0}};
}

int memory_close(void* host_file) {
    ++counts.closes;
    --open_files;
    // Drops this handle's share of the buffer; the bytes go only once the map and every open
    // handle have let go.
    delete static_cast<MemoryFile*>(host_file);
    return 0;
}

int32_t memory_read(void* buffer, int32_t count, void* host_file) {
    ++counts.reads;
    return memory_cursor_read(static_cast<MemoryFile*>(host_file)->cursor, buffer, count);
}

int memory_seek(void* host_file, int32_t offset, int8_t origin) {
    ++counts.seeks;
    return memory_cursor_seek(static_cast<MemoryFile*>(host_file)->cursor, offset, origin);
}

int32_t memory_tell(void* host_file) {
    ++counts.tells;
    return memory_cursor_tell(static_cast<MemoryFile*>(host_file)->cursor);
}

// These ignore their context and forward to the process-wide callbacks, so both paths share the
// registrations and the counts.
void* table_open(void*, const char* name) { return memory_open(name); }
int table_close(void*, void* file) { return memory_close(file); }
int32_t table_read(void*, void* buffer, int32_t count, void* file) { return memory_read(buffer, count, file); }
int table_seek(void*, void* file, int32_t offset, int8_t origin) { return memory_seek(file, offset, origin); }
int32_t table_tell(void*, void* file) { return memory_tell(file); }

}  // namespace

StreamCallbacks memory_stream_table() {
    // The context is null because the wrappers never read it.
    return StreamCallbacks{nullptr, table_open, table_close, table_read, table_seek, table_tell, nullptr};
}

void memory_stream_install() {
    registered.clear();
    counts = MemoryStreamCounts{};
    stream_set_callbacks(memory_open, memory_close, memory_read, memory_seek, memory_tell);
}

void memory_stream_register(const std::string& name, std::vector<uint8_t> bytes) {
    registered[name] = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

const MemoryStreamCounts& memory_stream_counts() { return counts; }

int memory_stream_open_count() { return open_files; }

SongLoad song_load_memory(const std::vector<uint8_t>& bytes, SampleLoadCallback sample_load_callback) {
    // Reinstalling first drops every earlier registration and zeroes the counts.
    memory_stream_install();
    memory_stream_register("memory.xm", bytes);
    return song_load_with(memory_stream_table(), "memory.xm", sample_load_callback);
}

Song* song_load_from_memory(const std::vector<uint8_t>& bytes, SampleLoadCallback sample_load_callback) {
    // Everything else in the SongLoad result is discarded.
    return song_load_memory(bytes, sample_load_callback).song;
}
