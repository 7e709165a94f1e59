#include "support/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include "module/memory_stream.h"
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
    auto it = name ? registered.find(name) : registered.end();
    if (it == registered.end()) {
        ++counts.failed_opens;
        return nullptr;
    }
    ++counts.opens;
    ++open_files;
    const auto& bytes = *it->second;
    return new MemoryFile{it->second, {bytes.data(), static_cast<int64_t>(bytes.size()), 0}};
}

int memory_close(void* host_file) {
    ++counts.closes;
    --open_files;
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

}  // namespace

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

Song* song_load_from_memory(const std::vector<uint8_t>& bytes, SampleLoadCallback sample_load_callback) {
    memory_stream_install();
    memory_stream_register("memory.xm", bytes);
    return song_load("memory.xm", sample_load_callback);
}
