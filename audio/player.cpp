// A Player's buffers, block filler, stop and position. Live playback (device and mixer
// thread) is in mixer_thread.cpp.
#include "audio/player.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "audio/block_loop.h"
#include "audio/player_state.h"
#include "audio/renderer.h"
#include "platform/audio_output.h"
#include "platform/thread.h"

Player* player_create(const AudioOutput* output) {
    Player* p = new (std::nothrow) Player{};
    if (p) p->output = output;
    return p;
}

void player_destroy(Player* p) {
    if (!p) return;
    player_stop(*p);
    delete p;
}

void player_stop(Player& p) {
    p.stop_request.store(1);
    if (p.open.output) p.open.output->wake(p.open.device);
    // The mixer thread ends within a poll once it sees the request (between two blocks at
    // the latest). A driven poll runs on this very thread, so none is inside it now.
    platform_thread_join(&p.mixer_thread);
    if (p.open.output) {
        // The device reads the ring until it is reset.
        p.open.output->reset(p.open.device);
        p.open.output->close(p.open.device);
    }
    p.buffers.reset();
    p.open = PlayerDevice{};
    p.playback.song = nullptr;
    p.song = nullptr;
    p.seek_ready.store(0);
    p.next_block_to_fill = 0;
    p.playing_block.store(0);
}

const Song* player_song(const Player& p) { return p.song; }

PlayerPosition player_position(const Player& p) {
    PlayerPosition position{0, 0, p.blocks_heard.load(std::memory_order_relaxed)};
    if (!p.buffers) return position;
    const BlockInfo info = p.buffers->block_table[p.playing_block.load()].load(std::memory_order_relaxed);
    position.order = info.order;
    position.row = info.row;
    return position;
}

namespace {

// Where each voice stood before a block, for the channel peaks.
struct VoiceMark {
    const Sample* sample;
    int32_t position;
};

// The largest magnitude of up to 512 frames spread over frames lo..hi of a sample.
int32_t sample_peak(const Sample* s, int64_t lo, int64_t hi) {
    if (!s->data || s->length == 0) return 0;
    if (lo < 0) lo = 0;
    if (hi >= s->length) hi = s->length - 1;
    if (hi < lo) return 0;
    const int64_t stride = (hi - lo) / 512 + 1;
    int32_t peak = 0;
    for (int64_t i = lo; i <= hi; i += stride) {
        const int32_t v = s->data[i] < 0 ? -int32_t{s->data[i]} : s->data[i];
        if (v > peak) peak = v;
    }
    return peak;
}

// Each channel's peak over the block just filled, 0..255: the loudest frame of the span
// its voices played, by their louder gain (127 is full scale on one side; a centred voice
// at full volume has about 63 on each, counted as full). An estimate from the sample data,
// not the mix: it reads no more than 512 frames a voice and writes nothing but `levels`.
void measure_levels(const Playback& play, const VoiceMark* before, uint8_t* levels) {
    int32_t voice_level[voice_count] = {};
    for (int32_t k = 0; k < voice_count; ++k) {
        const Voice& v = play.voices[k];
        const Sample* s = v.sample ? v.sample : before[k].sample;
        const int32_t gain = v.gain_left > v.gain_right ? v.gain_left : v.gain_right;
        if (!s || gain == 0) continue;
        const int64_t travel = int64_t{v.step_int} * block_frames + ((uint64_t{v.step_frac} * block_frames) >> 32) + 1;
        int64_t lo, hi;
        if (!v.sample || v.sample != before[k].sample) {
            // Ended or started in the block: the frames near its end or its start.
            lo = v.sample ? v.position - travel : before[k].position;
            hi = v.sample ? v.position : before[k].position + travel;
        } else if (v.direction == LoopDirection::forward) {
            lo = v.position - travel;
            hi = v.position;
        } else {
            lo = v.position;
            hi = v.position + travel;
        }
        // A loop went round within the block: all of it was heard.
        if (s->loop_mode != 0 && travel >= s->loop_length) {
            lo = s->loop_start;
            hi = int64_t{s->loop_start} + s->loop_length - 1;
        }
        const int64_t scaled = int64_t{sample_peak(s, lo, hi)} * (gain * 2 > 127 ? 127 : gain * 2) * 255 / (32767 * 127);
        voice_level[k] = static_cast<int32_t>(scaled > 255 ? 255 : scaled);
    }
    for (int32_t c = 0; c < max_channels; ++c) {
        const int32_t a = voice_level[c], b = voice_level[voice_partner(c)];
        levels[c] = static_cast<uint8_t>(a > b ? a : b);
    }
}

// Pattern, speed, BPM and voices sounding, 8 bits each.
uint32_t pack_state(const Playback& play, bool paused, bool silent) {
    const Song* song = play.song;
    const int32_t pattern = play.order >= 0 && play.order < song->song_length ? song->order_table[play.order] : 0;
    uint32_t voices = 0;
    for (const Voice& v : play.voices)
        if (!silent && v.sample && (v.gain_left != 0 || v.gain_right != 0 || v.ramp_left != 0)) ++voices;
    const auto byte = [](int32_t value) { return uint32_t{status_byte(value)}; };
    return byte(pattern) | byte(play.speed) << 8 | byte(play.bpm) << 16 | (voices & 0x7F) << 24 |
           (paused ? 1u << 31 : 0u);
}

// Whether the song's block `song_block` lies at or past the end `end` (negative: none).
bool past_end(int64_t end, int64_t song_block) { return end >= 0 && song_block >= end; }

// The song's next block into pcm: ticks, mixing, PCM, position.
BlockInfo play_block(Player& p, int16_t* pcm) {
    p.last_info = fill_block(p.playback, p.kernel, p.mix_buffer, pcm);
    ++p.song_block;
    return p.last_info;
}

// The tick that covers a block's first frame, when none starts there: the one run last.
void heard_mark_start(const Playback& play, HeardBlock& heard) {
    heard.tick_count = 0;
    if (play.samples_left_in_tick > 0)
        heard.ticks[heard.tick_count++] = TickMark{0, play.order, play.row, play.tick_run};
}

// play_block, recording where each tick starts for the heard position.
BlockInfo play_block_heard(Player& p, int16_t* pcm, HeardBlock& heard) {
    const int64_t first = p.playback.frame;
    heard_mark_start(p.playback, heard);
    const auto watch = [&heard, first](const Playback& play, bool) {
        if (heard.tick_count < heard_tick_capacity)
            heard.ticks[heard.tick_count++] =
                TickMark{static_cast<int32_t>(play.events.tick_frame - first), play.order, play.row, play.tick_run};
    };
    p.last_info = fill_block_watched(p.playback, p.kernel, p.mix_buffer, pcm, watch);
    ++p.song_block;
    return p.last_info;
}

// The slot of the device block that ring block b plays next, opened for writing: the
// blocks after the one playing in this turn of the ring, the ones before it in the next.
HeardBlock& heard_open(Player& p, int32_t b, int64_t& number) {
    const int64_t playing = static_cast<int64_t>(p.device_bytes / block_bytes);
    number = playing + (b - p.playing_block.load() + block_count) % block_count;
    HeardBlock& heard = p.buffers->heard[number % heard_store_blocks];
    const int64_t old = heard.number.load(std::memory_order_relaxed);
    // A turn of the store later: what the reader has not taken of it is lost.
    if (old >= 0 && old != number && old >= p.reader_block.load(std::memory_order_relaxed))
        p.events_lost.fetch_add(heard.event_count, std::memory_order_relaxed);
    // An exchange, not a store and a fence (which ThreadSanitizer cannot follow): the
    // slot's writes below cannot move ahead of it.
    heard.number.exchange(-1, std::memory_order_acq_rel);
    return heard;
}

}  // namespace

void player_fill_block(Player& p) {
    if (!p.playback.song || !p.buffers) return;
    PlayerBuffers& buffers = *p.buffers;
    const int32_t b = p.next_block_to_fill;
    int16_t* pcm = buffers.pcm_ring + static_cast<size_t>(b) * block_frames * 2;
    if (b % snapshot_group_blocks == 0 || p.snapshot_next_fill) {
        Snapshot& saved = buffers.snapshots[b / snapshot_group_blocks];
        saved.state.playback = p.playback;
        saved.state.song_block = p.song_block;
        saved.state.last_info = p.last_info;
        saved.block = b;
        saved.paused = p.paused;
        saved.end_block = p.end_block;
        p.snapshot_next_fill = false;
    }
    uint8_t levels[max_channels] = {};
    BlockInfo info = p.last_info;
    int64_t song_block = p.song_block;
    int64_t number = 0;
    HeardBlock& heard = heard_open(p, b, number);
    // At the end the song is held as a pause holds it.
    const bool ended = past_end(p.end_block, p.song_block);
    heard.first_frame = p.playback.frame;
    heard.paused = p.paused;
    heard.ended = ended;
    heard.event_count = 0;
    if (p.paused || ended) {
        std::memset(pcm, 0, sizeof(int16_t) * block_frames * 2);
        heard.tick_count = 1;
        heard.ticks[0] = TickMark{0, p.playback.order, p.playback.row, p.playback.tick_run};
    } else {
        const bool measure = p.want_levels.load(std::memory_order_relaxed);
        VoiceMark before[voice_count];
        if (measure)
            for (int32_t k = 0; k < voice_count; ++k)
                before[k] = VoiceMark{p.playback.voices[k].sample, p.playback.voices[k].position};
        info = play_block_heard(p, pcm, heard);
        if (measure) measure_levels(p.playback, before, levels);
        const EventQueue& q = p.playback.events;
        heard.event_count = q.count;
        std::memcpy(heard.events, q.items, sizeof(SongEvent) * static_cast<size_t>(q.count));
        if (q.lost > 0) p.events_lost.fetch_add(q.lost, std::memory_order_relaxed);
    }
    heard.number.store(number, std::memory_order_release);
    buffers.block_table[b].store(info, std::memory_order_relaxed);
    buffers.block_song[b].store(static_cast<uint32_t>(song_block), std::memory_order_relaxed);
    buffers.block_state[b].store(pack_state(p.playback, p.paused, p.paused || ended), std::memory_order_relaxed);
    buffers.block_ended[b].store(ended ? 1 : 0, std::memory_order_relaxed);
    for (int32_t c = 0; c < max_channels; ++c) {
        const ChannelView v = channel_view(p.playback, c);
        buffers.block_channels[b * max_channels + c].store(
            uint32_t{v.note} | uint32_t{v.instrument} << 8 | uint32_t{v.volume} << 16 | uint32_t{v.panning} << 24,
            std::memory_order_relaxed);
    }
    for (int32_t w = 0; w < player_level_words; ++w) {
        uint32_t word = 0;
        for (int32_t i = 0; i < 4; ++i) word |= uint32_t{levels[w * 4 + i]} << (8 * i);
        buffers.block_levels[b * player_level_words + w].store(word, std::memory_order_relaxed);
    }
    p.next_block_to_fill = b + 1 == block_count ? 0 : b + 1;
}

void player_take_controls(Player& p) {
    const bool seek = p.seek_ready.load(std::memory_order_acquire) != 0;
    const uint32_t changes = p.control_changes.load(std::memory_order_acquire);
    if (!p.buffers || (!seek && changes == p.control_seen)) return;
    p.control_seen = changes;
    // Back to the state before the block that is refilled first.
    int32_t from = p.playing_block.load() + player_control_lead_blocks;
    if (from >= block_count) from -= block_count;
    const Snapshot& saved = p.buffers->snapshots[from / snapshot_group_blocks];
    const RefillState& state = seek ? p.buffers->seek_to : saved.state;
    p.playback = state.playback;
    p.song_block = state.song_block;
    p.last_info = state.last_info;
    if (seek) {
        p.seek_ready.store(0, std::memory_order_release);
    } else if (!saved.paused) {
        // The blocks since, as they were filled (a paused one, or one past the end, holds
        // the song); the sound goes nowhere.
        for (int32_t b = saved.block; b < from && !past_end(saved.end_block, p.song_block); ++b)
            play_block(p, p.replay_pcm);
    }
    p.end_block = p.want_end_block.load(std::memory_order_relaxed);
    p.playback.muted_channels = p.want_muted.load(std::memory_order_relaxed);
    p.paused = p.want_paused.load(std::memory_order_relaxed) != 0;
    p.next_block_to_fill = from;
    // The blocks refilled from here on have other controls than the group's saved state,
    // or after a seek another song position altogether: this block's state is saved too.
    p.snapshot_next_fill = true;
}

bool player_set_paused(Player& p, bool paused) {
    if (!p.song || !p.buffers) return false;
    p.want_paused.store(paused ? 1 : 0, std::memory_order_relaxed);
    p.control_changes.fetch_add(1, std::memory_order_release);
    return true;
}

bool player_set_muted_channels(Player& p, uint32_t channels) {
    if (!p.song || !p.buffers) return false;
    p.want_muted.store(channels, std::memory_order_relaxed);
    p.control_changes.fetch_add(1, std::memory_order_release);
    return true;
}

bool player_set_end_block(Player& p, int64_t block) {
    p.want_end_block.store(block < 0 ? -1 : block, std::memory_order_relaxed);
    if (!p.song || !p.buffers) return false;
    p.control_changes.fetch_add(1, std::memory_order_release);
    return true;
}

int64_t player_end_block(const Player& p) { return p.want_end_block.load(std::memory_order_relaxed); }

uint32_t player_muted_channels(const Player& p) { return p.want_muted.load(std::memory_order_relaxed); }

void player_set_levels(Player& p, bool on) { p.want_levels.store(on ? 1 : 0, std::memory_order_relaxed); }

namespace {

// Hands a state found by a renderer to the mixer thread.
bool player_seek_to(Player& p, const Renderer& r, BlockInfo info) {
    if (p.seek_ready.load(std::memory_order_acquire) != 0) return false;
    p.buffers->seek_to.playback = r.playback;
    p.buffers->seek_to.song_block = r.blocks;
    p.buffers->seek_to.last_info = info;
    p.seek_ready.store(1, std::memory_order_release);
    return true;
}

std::unique_ptr<Renderer> player_seeker(const Player& p) {
    if (!p.song || !p.buffers) return nullptr;
    std::unique_ptr<Renderer> r(new (std::nothrow) Renderer);
    if (r && !renderer_start(*r, p.song).ok()) r.reset();
    return r;
}

}  // namespace

bool player_seek_row(Player& p, int32_t order, int32_t row) {
    std::unique_ptr<Renderer> r = player_seeker(p);
    if (!r || !renderer_seek_row(*r, order, row)) return false;
    return player_seek_to(p, *r, BlockInfo{static_cast<uint8_t>(order), static_cast<uint8_t>(row)});
}

bool player_seek_time(Player& p, double seconds) {
    std::unique_ptr<Renderer> r = player_seeker(p);
    if (!r) return false;
    renderer_seek_time(*r, seconds);
    return player_seek_to(p, *r, r->last);
}

bool player_seek_pending(const Player& p) { return p.seek_ready.load(std::memory_order_acquire) != 0; }

PlayerStatus player_status(const Player& p) {
    PlayerStatus status{};
    const PlayerPosition at = player_position(p);
    status.order = at.order;
    status.row = at.row;
    status.song_block = at.block;
    if (!p.buffers) return status;
    const int32_t b = p.playing_block.load();
    status.song_block = p.buffers->block_song[b].load(std::memory_order_relaxed);
    const uint32_t state = p.buffers->block_state[b].load(std::memory_order_relaxed);
    status.pattern = static_cast<int32_t>(state & 0xFF);
    status.speed = static_cast<int32_t>(state >> 8 & 0xFF);
    status.bpm = static_cast<int32_t>(state >> 16 & 0xFF);
    status.voices = static_cast<int32_t>(state >> 24 & 0x7F);
    status.paused = (state >> 31) != 0;
    status.ended = p.buffers->block_ended[b].load(std::memory_order_relaxed) != 0;
    for (int32_t c = 0; c < max_channels; ++c) {
        const uint32_t word = p.buffers->block_channels[b * max_channels + c].load(std::memory_order_relaxed);
        status.channels[c] = ChannelView{static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                                         static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
    }
    for (int32_t w = 0; w < player_level_words; ++w) {
        const uint32_t word = p.buffers->block_levels[b * player_level_words + w].load(std::memory_order_relaxed);
        for (int32_t i = 0; i < 4; ++i) status.levels[w * 4 + i] = static_cast<uint8_t>(word >> (8 * i));
    }
    return status;
}

namespace {

// The output frame heard now, counted from the start of the device's play; negative before
// the latency has passed.
int64_t heard_output_frame(const Player& p) {
    int64_t latency = int64_t{p.latency_frames.load(std::memory_order_relaxed)} + player_output_latency_frames(p);
    if (latency > player_max_latency_frames) latency = player_max_latency_frames;
    return p.played_frames.load(std::memory_order_acquire) - latency;
}

// A copy of the slot of device block `number`, or false when the slot holds another block
// (an underrun left it unfilled, or a reader too slow let it be reused).
bool heard_copy(const Player& p, int64_t number, HeardBlock& copy, bool with_events) {
    HeardBlock& slot = p.buffers->heard[number % heard_store_blocks];
    if (slot.number.load(std::memory_order_acquire) != number) return false;
    copy.first_frame = slot.first_frame;
    copy.paused = slot.paused;
    copy.ended = slot.ended;
    copy.tick_count = slot.tick_count < heard_tick_capacity ? slot.tick_count : heard_tick_capacity;
    std::memcpy(copy.ticks, slot.ticks, sizeof(TickMark) * static_cast<size_t>(copy.tick_count));
    copy.event_count = 0;
    if (with_events) {
        copy.event_count = slot.event_count < event_queue_capacity ? slot.event_count : event_queue_capacity;
        std::memcpy(copy.events, slot.events, sizeof(SongEvent) * static_cast<size_t>(copy.event_count));
    }
    // A read that writes nothing but keeps the copy's reads ahead of it: a slot the mixer
    // thread began to write again meanwhile shows here.
    return slot.number.fetch_add(0, std::memory_order_acq_rel) == number;
}

}  // namespace

void player_set_latency_frames(Player& p, int32_t frames) {
    p.latency_frames.store(frames < 0 ? 0 : frames > player_max_latency_frames ? player_max_latency_frames : frames,
                           std::memory_order_relaxed);
}

int32_t player_latency_frames(const Player& p) { return p.latency_frames.load(std::memory_order_relaxed); }

int32_t player_output_latency_frames(const Player& p) {
    if (!p.buffers || !p.open.output || !p.open.output->latency_frames) return 0;
    const int32_t frames = p.open.output->latency_frames(p.open.device);
    return frames < 0 ? 0 : frames > player_max_latency_frames ? player_max_latency_frames : frames;
}

PlayerHeard player_heard(const Player& p) {
    PlayerHeard heard{};
    if (!p.song || !p.buffers) return heard;
    int64_t at = heard_output_frame(p);
    if (at < 0) at = 0;
    const int64_t number = at / block_frames;
    const auto offset = static_cast<int32_t>(at - number * block_frames);
    // One block's slot, without its events; a copy on the stack, as large as a voice table.
    HeardBlock copy;
    if (!heard_copy(p, number, copy, false)) return heard;
    heard.playing = true;
    heard.paused = copy.paused;
    heard.ended = copy.ended;
    heard.frame = copy.first_frame + (copy.paused || copy.ended ? 0 : offset);
    heard.seconds = static_cast<double>(heard.frame) / mix_rate;
    for (int32_t i = 0; i < copy.tick_count && copy.ticks[i].offset <= offset; ++i) {
        heard.order = copy.ticks[i].order;
        heard.row = copy.ticks[i].row;
        heard.tick = copy.ticks[i].tick;
    }
    return heard;
}

int32_t player_read_events(Player& p, SongEvent* out, int32_t capacity) {
    if (!p.song || !p.buffers || !out || capacity <= 0) return 0;
    const int64_t at = heard_output_frame(p);
    int32_t n = 0;
    HeardBlock copy;   // one slot, on the controlling thread's stack
    while (n < capacity && at >= p.events_block * block_frames) {
        const int64_t number = p.events_block;
        const int64_t block_start = number * block_frames;
        if (heard_copy(p, number, copy, true)) {
            int32_t i = p.events_index;
            for (; i < copy.event_count && n < capacity; ++i) {
                const SongEvent& e = copy.events[i];
                if (block_start + (e.frame - copy.first_frame) > at) break;
                out[n++] = e;
            }
            p.events_index = i;
            // Not all of the block heard yet, or no room left: go on from here next time.
            if (at < block_start + block_frames || i < copy.event_count) break;
        }
        ++p.events_block;
        p.events_index = 0;
        p.reader_block.store(p.events_block, std::memory_order_relaxed);
    }
    return n;
}

int64_t player_events_lost(const Player& p) { return p.events_lost.load(std::memory_order_relaxed); }
