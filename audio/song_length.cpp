#include "audio/song_length.h"

#include <memory>
#include <new>
#include <unordered_set>

#include "audio/block_loop.h"
#include "audio/song_pass.h"
#include "sequencer/playback.h"

namespace {

// A 128-bit digest of the state that decides where a song goes from a row start on.
struct FlowDigest {
    uint64_t a, b;
    bool operator==(const FlowDigest&) const = default;
};
struct FlowDigestHash {
    size_t operator()(const FlowDigest& d) const { return static_cast<size_t>(d.a ^ (d.b * 0x9E3779B97F4A7C15ull)); }
};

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
// where the row leads, and every channel's pattern loop: what decides which rows come
// next. When two row starts agree on all of it, the song plays the same rows again. Speed,
// tempo and volumes are left out on purpose: a song that fades out and jumps back to its
// start has ended, though its second time round is quieter (or slower). The repeats of a
// pattern loop differ in their counts, so they do not count as a return.
FlowDigest flow_digest(const Playback& play) {
    FlowHasher h;
    for (int64_t v : {play.order, play.row, play.next_order, play.next_row}) h.add(v);
    for (int32_t c = 0; c < playback_channel_count(&play); ++c) {
        // The mark counts only inside a running loop: between loops, a song that starts
        // each loop with its own E60 overwrites the mark before using it, and a mark left
        // from the last pass would otherwise keep the next pass "new" up to its first E60.
        if (play.channels[c].loop_count != 0) h.add(play.channels[c].loop_row);
        h.add(play.channels[c].loop_count);
    }
    return {h.a, h.b};
}

// Watches the row starts of one pass for the first return to a state already seen. Offline
// only: the set grows as the song goes on.
// With more passes to go, a return starts the next pass: it watches afresh from the row
// returned to, so that it ends when the song comes back there again.
struct PassWatch {
    std::unordered_set<FlowDigest, FlowDigestHash> seen;
    bool returned = false;
    int32_t more = 0;   // passes after this one
    int64_t return_frame = -1;
    int32_t return_order = -1;
    int32_t return_row = -1;
    void operator()(const Playback& play, bool row_start) {
        if (!row_start) return;
        const FlowDigest digest = flow_digest(play);
        if (seen.insert(digest).second) return;
        if (more > 0) {
            --more;
            seen.clear();
            seen.insert(digest);
            return;
        }
        if (!returned) {
            return_frame = play.events.tick_frame;
            return_order = play.order;
            return_row = play.row;
        }
        returned = true;
    }
};

}  // namespace

SongLength song_length(const Song* song) { return song_length_passes(song, 1); }

SongLength song_length_passes(const Song* song, int32_t passes) {
    const SongLength none{0, 0.0, false, -1, -1, -1};
    if (song == nullptr || song->channel_count > max_channels || passes < 1) return none;
    std::unique_ptr<Playback> play(new (std::nothrow) Playback);
    if (!play) return none;
    playback_start(play.get(), song);
    PassWatch watch;
    watch.more = passes - 1;
    const int64_t cap = song_length_cap_blocks * passes;
    int64_t blocks = 0;
    while (blocks < cap && !watch.returned) {
        run_block<false>(*play, MixerKernel::portable, nullptr, watch);
        ++blocks;
    }
    return SongLength{blocks, static_cast<double>(blocks) * block_frames / mix_rate, watch.returned,
                      watch.return_frame, watch.return_order, watch.return_row};
}

namespace {

// Whether a row start at (order, row) can happen at all: the order inside the order list,
// and the row one a pattern holds or a break can name (up to 63; a pattern loop returns to
// a row played before, perhaps in a longer pattern). A seek to anything else is refused
// before stepping a whole pass.
bool row_can_start(const Song& song, int32_t order, int32_t row) {
    if (order < 0 || order >= song.song_length || order >= 256 || row < 0) return false;
    if (row <= 63) return true;
    for (int32_t p = 0; song.patterns != nullptr && p < song.pattern_slots; ++p)
        if (row < song.patterns[p].row_count) return true;
    return false;
}

}  // namespace

int64_t song_pass_seek_row(Playback& play, int32_t order, int32_t row, BlockInfo& before) {
    if (play.song == nullptr || !row_can_start(*play.song, order, row)) return -1;
    std::unique_ptr<Playback> block_start(new (std::nothrow) Playback);
    if (!block_start) return -1;
    PassWatch watch;
    bool reached = false;
    auto on_tick = [&](const Playback& p, bool row_start) {
        watch(p, row_start);
        if (row_start && p.order == order && p.row == row) reached = true;
    };
    BlockInfo last{};
    for (int64_t block = 0; block < song_length_cap_blocks; ++block) {
        *block_start = play;
        const BlockInfo info = run_block<false>(play, MixerKernel::portable, nullptr, on_tick);
        if (reached) {
            play = *block_start;
            before = last;
            return block;
        }
        if (watch.returned) break;
        last = info;
    }
    return -1;
}
