#include "sequencer/envelopes.h"

#include <algorithm>
#include <cmath>

namespace {

// Envelope arithmetic wraps at 32 bits: a module with point values beyond 64, or ticks
// that run backwards, then gives odd sounds instead of undefined behaviour. Values within
// the format never come near the limits.
int32_t wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// Points actually stored, whatever count the instrument claims.
int32_t envelope_usable_points(uint8_t point_count) {
    return std::min<int32_t>(point_count, envelope_max_points);
}

// 16.16 change per tick from point a to point b.
int32_t envelope_segment_step(const EnvelopePoint& a, const EnvelopePoint& b) {
    const int32_t ticks = int32_t{b.tick} - int32_t{a.tick};
    if (ticks == 0) return 0;
    const int32_t rise = wrap32((int64_t{b.value} - int64_t{a.value}) * 65536);
    return wrap32(int64_t{rise} / ticks);
}

int32_t envelope_point_value(const EnvelopePoint& point) {
    return wrap32(int64_t{point.value} * 65536);
}

// Auto-vibrato waveform value for a position of a 256-step cycle.
int32_t auto_vibrato_sine(int32_t pos) {
    const float k = 0.0245436877f;  // a 256th of a turn, a hair short in single precision
    return static_cast<int32_t>(std::sin(static_cast<double>(pos) * static_cast<double>(k)) * 64.0);
}

// The sine of every position of the cycle, worked out once at start-up: a sine per channel
// and tick was a noticeable part of rendering.
struct SineTable {
    int32_t value[256];
};
const SineTable auto_vibrato_sines = [] {
    SineTable t{};
    for (int32_t pos = 0; pos < 256; ++pos) t.value[pos] = auto_vibrato_sine(pos);
    return t;
}();

int32_t auto_vibrato_wave(uint8_t type, int32_t pos) {
    switch (type) {
    case 0: return pos >= 0 && pos < 256 ? auto_vibrato_sines.value[pos] : auto_vibrato_sine(pos);
    case 1: return pos < 128 ? 64 : -64;
    case 2: return (128 - ((pos + 128) & 255)) >> 1;
    case 3: return (128 - ((384 - pos) & 255)) >> 1;
    default: return 0;  // a waveform the format does not define adds no vibrato
    }
}

}  // namespace

void envelope_step(ChannelState* channel, EnvelopeCursor* cursor, const Envelope* envelope,
                   uint8_t flag_bit) {
    const EnvelopePoint* points = envelope->points;
    const int32_t count = envelope_usable_points(envelope->point_count);
    if (cursor->point >= 0 && cursor->point < count) {
        if (cursor->tick == points[cursor->point].tick) {
            // The loop is tested first: a loop end that is also the last point or the
            // sustain point sends the envelope back before either can hold it.
            if ((envelope->flags & envelope_loop) != 0 && cursor->point == envelope->loop_end &&
                envelope->loop_start < count) {
                cursor->point = envelope->loop_start;
                cursor->tick = points[envelope->loop_start].tick;
            }
            const int32_t p = cursor->point;
            if (p == count - 1) {
                cursor->out = points[p].value;
                cursor->done = 1;
                channel->update_flags |= flag_bit;
                return;
            }
            if ((envelope->flags & envelope_sustain) != 0 && p == envelope->sustain_point &&
                channel->key_off == 0) {
                cursor->out = points[p].value;
                channel->update_flags |= flag_bit;
                return;
            }
            cursor->step = envelope_segment_step(points[p], points[p + 1]);
            cursor->value = envelope_point_value(points[p]);
            cursor->point = p + 1;
        } else {
            cursor->value = wrap32(int64_t{cursor->value} + cursor->step);
        }
    }
    cursor->out = cursor->value >> 16;
    cursor->tick = wrap32(int64_t{cursor->tick} + 1);
    channel->update_flags |= flag_bit;
}

void channel_envelopes_step(ChannelState* channel, const Instrument* instrument, bool at_row_start) {
    if (channel == nullptr) return;
    if (instrument == nullptr) instrument = &empty_instrument;

    if ((instrument->volume_envelope.flags & envelope_on) != 0) {
        if (channel->volume_env.done == 0)
            envelope_step(channel, &channel->volume_env, &instrument->volume_envelope, update_volume);
    } else if (at_row_start && channel->key_off == 1) {
        // Without a volume envelope a released key cuts the note at the row start.
        channel->volume_env.out = 0;
    }

    if ((instrument->panning_envelope.flags & envelope_on) != 0 && channel->panning_env.done == 0)
        envelope_step(channel, &channel->panning_env, &instrument->panning_envelope, update_panning);

    if (channel->key_off == 1) {
        channel->fadeout_volume = std::max(channel->fadeout_volume - int32_t{instrument->fadeout}, 0);
        channel->update_flags |= update_volume;
    }
}

void envelope_set_position(ChannelState* channel, const Envelope* volume_envelope, int32_t x) {
    if (channel == nullptr || volume_envelope == nullptr) return;
    const EnvelopePoint* points = volume_envelope->points;
    const int32_t count = envelope_usable_points(volume_envelope->point_count);
    if (count == 0) return;
    EnvelopeCursor& env = channel->volume_env;

    // Beyond the last point the search may run over the unused stored slots; it never
    // runs past the stored array.
    int32_t i = 0;
    while (i < count && i + 1 < envelope_max_points && x > points[i + 1].tick) ++i;

    env.point = i;
    if (i >= count - 1) {
        env.out = points[count - 1].value;
        env.done = 1;
        return;
    }
    env.done = 0;
    env.tick = x;
    env.step = envelope_segment_step(points[i], points[i + 1]);
    env.point = i + 1;
    env.value = wrap32(int64_t{envelope_point_value(points[i])} + (int64_t{x} - points[i].tick) * env.step);
    env.out = env.value >> 16;
}

void auto_vibrato_step(ChannelState* channel, const Instrument* instrument) {
    if (channel == nullptr) return;
    if (instrument == nullptr) instrument = &empty_instrument;

    const int32_t pos = channel->auto_vibrato_pos & 255;
    int32_t x = auto_vibrato_wave(instrument->auto_vibrato_type, pos) * instrument->auto_vibrato_depth;
    const int32_t sweep = instrument->auto_vibrato_sweep;
    // The sweep position is used before it moves: the first tick adds nothing.
    const int32_t sweep_pos = std::clamp(channel->auto_vibrato_sweep_pos, 0, sweep);
    if (sweep != 0) x = x * sweep_pos / sweep;
    channel->period_delta = wrap32(int64_t{channel->period_delta} + (x >> 6));
    channel->auto_vibrato_sweep_pos = std::min(sweep_pos + 1, sweep);
    channel->auto_vibrato_pos = pos + instrument->auto_vibrato_rate;
    if (channel->auto_vibrato_pos > 255) channel->auto_vibrato_pos -= 256;
    channel->update_flags |= update_pitch;
}

void channel_reset_instrument(ChannelState* channel, const Sample* sample) {
    channel->volume = sample->volume;
    channel->panning = sample->panning;
    // The envelopes start again from their first point; their values stay until then.
    for (EnvelopeCursor* env : {&channel->volume_env, &channel->panning_env}) {
        env->point = 0;
        env->tick = 0;
        env->step = 0;
        env->done = 0;
    }
    channel->volume_env.out = 64;
    channel->panning_env.out = 32;
    channel->key_off = 0;
    channel->fadeout_volume = 65536;
    channel->auto_vibrato_pos = 0;
    channel->auto_vibrato_sweep_pos = 0;
    // A waveform number of 4 or more keeps the oscillator running across notes.
    if (channel->vibrato.waveform < 4)
        channel->vibrato.pos = 0;
    if (channel->tremolo.waveform < 4)
        channel->tremolo.pos = 0;
    channel->tremor_pos = 0;
    channel->update_flags |= update_volume | update_panning;
}
