// Stream callbacks over in-memory byte buffers, registered under names: modules made by the
// XM writer load without touching the file system.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "module/song.h"
#include "module/stream.h"
#include "module/xm_reader.h"

// How often each callback ran since the last memory_stream_install.
struct MemoryStreamCounts {
    int opens;
    int failed_opens;
    int closes;
    int reads;
    int seeks;
    int tells;
};

// Forgets every registered buffer and the counts, and installs the five callbacks for the
// process's six operations (stream_set_callbacks).
void memory_stream_install();
// The same callbacks as a table of the loader's, for song_load_with.
StreamCallbacks memory_stream_table();
// Makes `bytes` openable as `name` (replacing an earlier buffer of that name).
void memory_stream_register(const std::string& name, std::vector<uint8_t> bytes);
const MemoryStreamCounts& memory_stream_counts();
// Open handles not closed yet.
int memory_stream_open_count();

// Installs the callbacks, registers `bytes` and loads them through memory_stream_table().
SongLoad song_load_memory(const std::vector<uint8_t>& bytes, SampleLoadCallback sample_load_callback = nullptr);
// The song alone (null on failure), released with song_release.
Song* song_load_from_memory(const std::vector<uint8_t>& bytes,
                            SampleLoadCallback sample_load_callback = nullptr);
