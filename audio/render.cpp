#include "audio/render.h"

#include <cstdint>
#include <cstring>
#include <unordered_set>

#include "audio/player_state.h"

namespace {

bool rendering = false;
const Song* render_song = nullptr;
bool returned = false;

// A 128-bit digest of the state that decides where a song goes from a row start on.
struct FlowDigest {
    uint64_t a, b;
    bool operator==(const FlowDigest&) const = default;
};
struct FlowDigestHash {
    size_t operator()(const FlowDigest& d) const { return static_cast<size_t>(d.a ^ (d.b * 0x9E3779B97F4A7C15ull)); }
};
// Offline only: the render's own thread may allocate as the song goes on.
std::unordered_set<FlowDigest, FlowDigestHash> seen_states;

// Two independent 64-bit FNV-1a hashes of the values: a false match of both is beyond any
// song's length.
struct FlowHasher {
    uint64_t a = 0xcbf29ce484222325ull;
    uint64_t b = 0x84222325cbf29ce4ull;
    void add(int64_t value) {
        auto v = static_cast<uint64_t>(value);
        for (int i = 0; i < 8; ++i, v >>= 8) {
            a = (a ^ (v & 0xFF)) * 0x100000001b3ull;
            b = (b ^ (v & 0xFF)) * 0x100000001b3ull + 0x9E37ull;
        }
    }
};

// After a row start: the row just started (full numbers, not the 8 bits a block records),
// where the row leads, speed, tempo, global volume and its slide memory, and every
// channel's pattern loop. When two row starts agree on all of it, what follows is the
// same song again. The repeats of a pattern loop differ in their counts, so they do not
// count as a return.
FlowDigest flow_digest(const Playback* play) {
    FlowHasher h;
    for (int64_t v : {play->order, play->row, play->next_order, play->next_row, play->speed,
                      play->samples_per_tick, play->global_volume,
                      int32_t{play->global_volume_slide_memory}})
        h.add(v);
    for (int32_t c = 0; c < playback_channel_count(play); ++c) {
        // The mark counts only inside a running loop: between loops, a song that starts
        // each loop with its own E60 overwrites the mark before using it, and a mark left
        // from the last pass would otherwise keep the next pass "new" up to its first E60.
        if (play->channels[c].loop_count != 0) h.add(play->channels[c].loop_row);
        h.add(play->channels[c].loop_count);
    }
    return {h.a, h.b};
}

void render_watch_tick(const Playback* play, bool row_start) {
    if (!row_start) return;
    if (!seen_states.insert(flow_digest(play)).second) returned = true;
}

}  // namespace

bool render_start(Song* song) {
    render_stop();
    if (!song) return false;
    player_stop(song);
    if (!player_prepare(song) || !player_allocate_buffers()) {
        player_release();
        return false;
    }
    seen_states.clear();
    returned = false;
    render_song = song;
    player.tick_observer = render_watch_tick;
    rendering = true;
    return true;
}

// Playback started or stopped since render_start ends the render: the state is no longer ours.
static bool render_running() {
    return rendering && player.playback.song == render_song && player.tick_observer == render_watch_tick;
}

void render_next_block(int16_t* pcm_out, BlockInfo* info) {
    if (!render_running()) return;
    const int32_t b = player.next_block_to_fill;
    fill_block();
    if (pcm_out)
        std::memcpy(pcm_out, player.pcm_ring + static_cast<size_t>(b) * block_frames * 2,
                    sizeof(int16_t) * 2 * static_cast<size_t>(block_frames));
    if (info) *info = player.block_table[b].load(std::memory_order_relaxed);
}

bool render_song_returned() { return returned; }

void render_stop() {
    if (!rendering) return;
    if (render_running()) {
        player.tick_observer = nullptr;
        player_release();
    }
    render_song = nullptr;
    rendering = false;
    seen_states = {};
}
