#include "module/song_load.h"

#include <cstdlib>
#include <cstring>

#include "module/mod_format.h"
#include "module/mod_reader.h"
#include "module/xm_format.h"
#include "module/xm_reader.h"

namespace song_load_steps {

namespace {
// Far above any real module (whose samples rarely reach tens of megabytes), far below what
// a hostile header can ask for (65535 patterns of 65535 rows, 4 GB samples).
constexpr uint64_t load_budget_bytes = uint64_t{256} << 20;
}  // namespace

void read_bytes(Reader& r, void* destination, int32_t count, int32_t needed) {
    int32_t got = stream_read(destination, count, r.stream);
    if (got < needed) r.ended_early = true;
}

void read_bytes(Reader& r, void* destination, int32_t count) { read_bytes(r, destination, count, count); }

void seek_to(Reader& r, uint32_t offset) {
    stream_seek(r.stream, static_cast<int32_t>(offset), stream_seek_set);
}

bool over_budget(Reader& r, uint64_t bytes) {
    if (bytes <= load_budget_bytes - r.allocated) {
        r.allocated += bytes;
        return false;
    }
    fail(r, SongLoadError::too_large, "would need more than %u MiB of memory (no real module does)",
         static_cast<unsigned>(load_budget_bytes >> 20));
    return true;
}

void* budget_calloc(Reader& r, uint64_t count, uint64_t size) {
    if (over_budget(r, count * size)) return nullptr;   // both factors are below 2^32
    void* memory = std::calloc(count == 0 ? 1 : count, size);
    if (!memory) fail(r, SongLoadError::out_of_memory, "out of memory");
    return memory;
}

int16_t* budget_sample_data(Reader& r, uint32_t length) {
    if (over_budget(r, (uint64_t{length} + 16) * 2)) return nullptr;   // data, tail and front padding
    int16_t* data = sample_data_alloc(length);
    if (!data) fail(r, SongLoadError::out_of_memory, "out of memory");
    return data;
}

int32_t read_sample_bytes(Reader& r, const Song* song, Sample* s, int32_t byte_count, int32_t bits,
                          int32_t instrument, int32_t sample) {
    if (song->sample_load_callback) {
        song->sample_load_callback(s->data, byte_count, bits, instrument, sample);
        stream_seek(r.stream, byte_count, stream_seek_cur);
        return byte_count;
    }
    // The host reports what it delivered; nothing beyond that was written.
    int32_t present = stream_read(s->data, byte_count, r.stream);
    if (present < 0) present = 0;
    if (present > byte_count) present = byte_count;
    if (present < byte_count) r.ended_early = true;
    return present;
}

SongLoad outcome(Song* song, const Reader& r) {
    if (!r.result.ok()) return SongLoad{nullptr, r.result, false};
    return SongLoad{song, r.result, r.ended_early};
}

}  // namespace song_load_steps

SongLoad song_read(Song* song, StreamHandle* stream) {
    if (!song || !stream) return xm_read_song(song, stream);
    // The XM signature decides first; a file without one is a MOD when its tag (or the
    // header of a tagless MOD) says so, and otherwise gets the XM reader's "not an XM module".
    uint8_t head[mod_header::size] = {};
    stream_seek(stream, 0, stream_seek_set);
    int32_t got = stream_read(head, sizeof head, stream);
    if (got < 0) got = 0;
    const bool xm = static_cast<uint32_t>(got) >= xm_module_header::signature.size &&
                    std::memcmp(head, xm_module_header::signature_text, xm_module_header::signature.size) == 0;
    if (!xm && mod_file_claims(head, got)) return mod_read_song(song, stream);
    return xm_read_song(song, stream);
}

SongLoad song_load_with(const StreamCallbacks& callbacks, const char* name,
                        SampleLoadCallback sample_load_callback) {
    auto* song = static_cast<Song*>(std::calloc(1, sizeof(Song)));
    if (!song) return SongLoad{nullptr, result_failed(SongLoadError::out_of_memory, "out of memory"), false};
    StreamHandle* stream = stream_open(callbacks, name);
    if (!stream) {
        std::free(song);
        return SongLoad{nullptr, result_failed(SongLoadError::cannot_open, "cannot open", stream_open_failure(callbacks)),
                        false};
    }
    song->sample_load_callback = sample_load_callback;
    const SongLoad load = song_read(song, stream);
    stream_close(stream);
    if (!load.song) song_release(song);
    return load;
}
