/*
 * Renders one song for one Renderer. Each block comes from the shared block filler and goes into
 * the renderer's own float and 16-bit buffers. It is handed out whole by renderer_next_block or
 * frame by frame by renderer_read_*, with handed_out tracking how much of the current block is
 * used. Each filled block's sequencer events are moved into the renderer's store, and
 * renderer_read_events releases those whose frames have been handed out, adding the first pass's
 * end, which song_length finds once on demand. Seeks rebuild the playback by stepping without
 * mixing and restart the event store at the new frame. renderer_start must come first: reads and
 * seeks do nothing without a song.
 */
#include "audio/renderer.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "audio/song_length.h"
#include "audio/song_pass.h"

namespace {

// A day of playback: the farthest a seek by time goes.
constexpr int64_t max_seek_blocks = int64_t{24} * 60 * 60 * mix_rate / block_frames;

// Forgets the events held; the next ones are those of the frame the renderer stands at.
void renderer_events_restart(Renderer& r, int64_t from) {
    r.events_read = 0;
    r.events_count = 0;
    // events_from is the first frame whose events this store can hold; renderer_read_events drops
    // a pass end that lies before it.
    r.events_from = from;
    // A pass end already handed out becomes pending again, so a rewind or a seek to before it
    // yields it once more; done without an end event (no return found) stays done.
    if (r.pass_end_state == PassEndState::done && r.pass_end.type == SongEventType::end)
        r.pass_end_state = PassEndState::pending;
}

// Moves the block's events from the playback's queue to the store, making room by
// dropping the events already read.
void renderer_keep_events(Renderer& r) {
    const EventQueue& q = r.playback.events;
    r.events_lost += q.lost;
    if (q.count == 0) return;
    // The store is compacted only when the new events would not fit and some are already read.
    // With a capacity of 1024, 1000 held, 600 of them read and 50 new, the 400 unread move to the
    // front.
    if (r.events_count + q.count > renderer_event_capacity && r.events_read > 0) {
        const int32_t unread = r.events_count - r.events_read;
        std::memmove(r.events, r.events + r.events_read, sizeof(SongEvent) * static_cast<size_t>(unread));
        r.events_read = 0;
        r.events_count = unread;
    }
    int32_t n = q.count;
    // What still does not fit is dropped and counted; the unread events already held are kept,
    // never overwritten.
    if (n > renderer_event_capacity - r.events_count) {
        r.events_lost += n - (renderer_event_capacity - r.events_count);
        n = renderer_event_capacity - r.events_count;
    }
    std::memcpy(r.events + r.events_count, q.items, sizeof(SongEvent) * static_cast<size_t>(n));
    r.events_count += n;
}

// Renders the next block into the renderer's own buffers.
void renderer_fill(Renderer& r) {
    r.last = fill_block(r.playback, r.kernel, r.mix, r.pcm);
    ++r.blocks;
    // 0 makes the whole new block available to renderer_read.
    r.handed_out = 0;
    renderer_keep_events(r);
}

void renderer_rewind(Renderer& r) {
    playback_start(&r.playback, r.playback.song);
    // block_frames marks the current block as used up, so the next read fills a fresh one.
    r.handed_out = block_frames;
    r.blocks = 0;
    r.last = BlockInfo{};
    renderer_events_restart(r, 0);
}

// The end of the first pass, stepped once for the song on the first read of events.
void renderer_find_pass_end(Renderer& r) {
    r.pass_end = SongEvent{};
    // Marked done before looking, so a song with no return, or a negative return frame, is not
    // stepped again on later reads.
    r.pass_end_state = PassEndState::done;
    const SongLength length = song_length(r.playback.song);
    if (!length.returned || length.return_frame < 0) return;
    r.pass_end.frame = length.return_frame;
    r.pass_end.type = SongEventType::end;
    r.pass_end.order = length.return_order;
    r.pass_end.row = length.return_row;
    r.pass_end_state = PassEndState::pending;
}

// Copies frames out of the current block and the blocks after it.
template <class T>
int32_t renderer_read(Renderer& r, T* out, int32_t frames, const T* source) {
    if (r.playback.song == nullptr || out == nullptr || frames <= 0) return 0;
    int32_t done = 0;
    while (done < frames) {
        // A used-up block triggers the next fill, so any frame count is served across block
        // boundaries.
        if (r.handed_out == block_frames) renderer_fill(r);
        int32_t n = block_frames - r.handed_out;
        if (n > frames - done) n = frames - done;
        std::memcpy(out + static_cast<size_t>(done) * 2, source + static_cast<size_t>(r.handed_out) * 2,
                    sizeof(T) * 2 * static_cast<size_t>(n));
        r.handed_out += n;
        done += n;
    }
    return frames;
}

}  // namespace

StartResult renderer_start(Renderer& r, const Song* song) {
    r.playback.song = nullptr;
    r.handed_out = block_frames;
    r.blocks = 0;
    r.last = BlockInfo{};
    r.events_lost = 0;
    r.pass_end_state = PassEndState::unknown;
    r.pass_end = SongEvent{};
    renderer_events_restart(r, 0);
    if (song == nullptr) return start_failed(StartError::no_song);
    if (song->channel_count > max_channels) {
        char detail[64];
        std::snprintf(detail, sizeof detail, "%d (this player plays 1 to %d)", song->channel_count, max_channels);
        return start_failed(StartError::too_many_channels, detail);
    }
    r.kernel = mixer_kernel_widest();
    playback_start(&r.playback, song);
    return start_ok();
}

BlockInfo renderer_next_block(Renderer& r, int16_t* pcm, float* mix) {
    if (r.playback.song == nullptr) {
        if (pcm) std::memset(pcm, 0, sizeof(int16_t) * 2 * static_cast<size_t>(block_frames));
        if (mix) std::memset(mix, 0, sizeof(float) * 2 * static_cast<size_t>(block_frames));
        return BlockInfo{};
    }
    renderer_fill(r);
    // The block just returned counts as handed out: its events become readable, and the next
    // renderer_read fills a fresh block instead of repeating this one.
    r.handed_out = block_frames;
    if (pcm) std::memcpy(pcm, r.pcm, sizeof r.pcm);
    if (mix) std::memcpy(mix, r.mix, sizeof r.mix);
    return r.last;
}

int32_t renderer_read_pcm16(Renderer& r, int16_t* out, int32_t frames) {
    return renderer_read(r, out, frames, r.pcm);
}

int32_t renderer_read_float(Renderer& r, float* out, int32_t frames) {
    return renderer_read(r, out, frames, r.mix);
}

int32_t renderer_read_events(Renderer& r, SongEvent* out, int32_t capacity) {
    if (r.playback.song == nullptr || out == nullptr || capacity <= 0) return 0;
    if (r.pass_end_state == PassEndState::unknown) renderer_find_pass_end(r);
    // Only events of frames already handed out are released.
    const int64_t handed = renderer_position(r).frame;
    int32_t n = 0;
    while (n < capacity) {
        const SongEvent* next = r.events_read < r.events_count ? &r.events[r.events_read] : nullptr;
        const int64_t end = r.pass_end.frame;
        // The pass end goes out only once its frame has been handed out, and ahead of any held
        // event at or after it. With the end at frame 5000, 8840 frames handed and the next event
        // at 5000, the end is written first.
        if (r.pass_end_state == PassEndState::pending && end < handed && (next == nullptr || next->frame >= end)) {
            r.pass_end_state = PassEndState::done;
            // A render that began past the end (a seek) never passed it.
            if (end >= r.events_from) out[n++] = r.pass_end;
            continue;
        }
        // Events are in frame order, so the first one not yet handed out ends the read.
        if (next == nullptr || next->frame >= handed) break;
        out[n++] = *next;
        ++r.events_read;
    }
    return n;
}

int64_t renderer_events_lost(const Renderer& r) { return r.events_lost; }

RenderPosition renderer_position(const Renderer& r) {
    // The unread rest of the current block is subtracted. After 3 blocks of 884 frames with
    // handed_out 200, the frame is 3*884 - 684 = 1968.
    return RenderPosition{r.last.order, r.last.row, r.blocks, r.blocks * block_frames - (block_frames - r.handed_out)};
}

bool renderer_seek_row(Renderer& r, int32_t order, int32_t row) {
    if (r.playback.song == nullptr) return false;
    // The seek steps a separate Playback, so a refused seek leaves the renderer as it was; nothrow
    // turns a failed allocation into false.
    std::unique_ptr<Playback> play(new (std::nothrow) Playback);
    if (!play) return false;
    playback_start(play.get(), r.playback.song);
    BlockInfo before{};
    const int64_t block = song_pass_seek_row(*play, order, row, before);
    if (block < 0) return false;
    // Only on success is the stepped state copied in.
    r.playback = *play;
    r.handed_out = block_frames;
    r.blocks = block;
    renderer_events_restart(r, r.playback.frame);
    // The block ahead ended just before the row began; the next frame belongs to the row.
    r.last = BlockInfo{static_cast<uint8_t>(order), static_cast<uint8_t>(row)};
    return true;
}

void renderer_seek_time(Renderer& r, double seconds) {
    if (r.playback.song == nullptr) return;
    int64_t target = 0;
    if (seconds > 0) {
        // For example, 1 second is 44100 / 884 = 49.88 blocks, which truncates to block 49, the
        // one holding that second.
        const double blocks = seconds * mix_rate / block_frames;
        // The clamp to a day comes before the cast, so a huge time cannot overflow the count.
        target = blocks >= static_cast<double>(max_seek_blocks) ? max_seek_blocks : static_cast<int64_t>(blocks);
    }
    // The seek always starts from the song's start and skips blocks without mixing, so time is
    // counted as a continuous render would count it, loops included.
    renderer_rewind(r);
    while (r.blocks < target) {
        r.last = skip_block(r.playback);
        ++r.blocks;
    }
    // Events of the skipped blocks are not kept; reading resumes at the frame reached.
    renderer_events_restart(r, r.playback.frame);
}
