#include "sequencer/voice_update.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "sequencer/voice.h"
#include "sequencer/voice_pitch.h"

namespace {

// Period of note n of the Amiga table without finetune: 13.375 x 2^((132 - n) / 12).
// 1/12 is taken in single precision on purpose: the truncated periods depend on it.
int32_t amiga_note_period(int64_t note) {
    const float k = 1.0f / 12.0f;
    const double x = static_cast<double>(132 - note) * static_cast<double>(k);
    const double period = 13.375 * std::pow(2.0, x);
    // Only notes far below the table (never produced by a module) could overflow.
    if (!(period < 2147483647.0)) return INT32_MAX;
    return static_cast<int32_t>(period);
}

// 8363 x 2^(pitch / 768) for a pitch in period units above period 4608 (C-4).
int32_t voice_linear_frequency(int64_t pitch) {
    const float k = 1.0f / 768.0f;   // single precision on purpose, as for the periods
    const double e = static_cast<double>(pitch) * static_cast<double>(k);
    const double f = 8363.0 * std::pow(2.0, e);
    if (!(f < 2147483647.0)) return INT32_MAX;
    return static_cast<int32_t>(f);
}

// The linear table's frequencies of the pitches that notes and effects reach (periods
// -1024..9215 without offset), by voice_linear_frequency: a power per channel and tick was a
// noticeable part of rendering. Filled before main and never written again, so that no
// playback, on any thread, fills it on first use.
constexpr int64_t cached_pitch_first = 4608 - 9215;
constexpr int32_t cached_pitch_count = 10240;
struct FrequencyTable {
    int32_t hz[cached_pitch_count];
};

FrequencyTable make_linear_frequencies() {
    FrequencyTable t{};
    for (int32_t i = 0; i < cached_pitch_count; ++i)
        t.hz[i] = voice_linear_frequency(cached_pitch_first + i);
    return t;
}

const FrequencyTable linear_frequencies = make_linear_frequencies();

int32_t voice_gain(int32_t volume, int32_t pan) {
    return static_cast<int32_t>(int64_t{volume} * pan / 255);
}

// A new note moves the channel to the partner voice when its own still sounds; the old
// voice keeps playing with zero gains so that the mixer ramps it out. The partner takes the
// note's settings; what it played before is replaced when the mixer takes the note.
Voice* voice_note_start(Playback* play, ChannelState* channel, Voice* v, const Sample* sample) {
    if (voice_sounds(*v)) {
        const int32_t partner = voice_partner(channel->voice);
        Voice* w = &play->voices[partner];
        w->volume = v->volume;
        w->pan = v->pan;
        w->start_offset = v->start_offset;
        w->gain_right = v->gain_right;
        w->gain_left = v->gain_left;
        w->step_frac = v->step_frac;
        w->step_int = v->step_int;
        v->volume = 0;
        v->gain_right = 0;
        v->gain_left = 0;
        v->left_behind = true;
        channel->voice = static_cast<uint8_t>(partner);
        v = w;
    }
    const uint64_t end = uint64_t{sample->loop_start} + sample->loop_length;
    v->left_behind = false;
    v->start_sample = sample;
    v->start_position = v->start_offset < end ? static_cast<int32_t>(v->start_offset) : 0;
    v->start_offset = 0;
    ++v->note_starts;
    return v;
}

// 255 x volume x envelope x fade-out x global volume / 2^35, exact for every value the
// effects produce. Only envelope values beyond the format could leave 0..508; the
// result is kept to 0..32767 so that the gains stay meaningful to the mixer. The product
// is formed as sign and magnitude; a magnitude beyond 64 bits is far beyond the limit.
int32_t voice_scaled_volume(const ChannelState* channel, int32_t global_volume) {
    const int64_t factors[] = {int64_t{channel->volume} + channel->volume_delta,
                               channel->volume_env.out, channel->fadeout_volume, global_volume};
    uint64_t magnitude = 255;
    bool negative = false;
    for (const int64_t f : factors) {
        if (f == 0) return 0;
        negative = negative != (f < 0);
        const uint64_t size = static_cast<uint64_t>(f < 0 ? -f : f);
        if (__builtin_mul_overflow(magnitude, size, &magnitude)) magnitude = UINT64_MAX;
    }
    if (negative) return 0;
    return static_cast<int32_t>(std::min<uint64_t>(magnitude >> 35, 32767));
}

// The panning envelope moves the pan most near the centre and not at all at the edges.
int32_t voice_final_pan(const ChannelState* channel) {
    const int64_t panning = channel->panning;
    const int64_t room = (128 - std::llabs(panning - 128)) / 32;
    const int64_t p = room * (int64_t{channel->panning_env.out} - 32) + panning;
    return static_cast<int32_t>(std::clamp<int64_t>(p, 0, 255));
}

}  // namespace

// Frequency in Hz of a period with this tick's offset. The offset moves the pitch in the
// linear table (positive: higher) and the period in the Amiga table (positive: lower), so
// that one oscillator value bends both kinds of song, in opposite directions. In the linear
// table 768 units are an octave around 8363 Hz at period 4608; a frequency beyond 32 bits
// (periods far below the table, reachable only by endless fine portamento) is held at
// INT32_MAX.
int32_t voice_frequency(int32_t period, int32_t period_delta, bool linear) {
    if (linear) {
        // Exact in 64 bits; the exponent is formed from this integer.
        const int64_t pitch = (4608 - int64_t{period}) + period_delta;
        const uint64_t slot = static_cast<uint64_t>(pitch - cached_pitch_first);
        if (slot >= cached_pitch_count) return voice_linear_frequency(pitch);
        return linear_frequencies.hz[slot];
    }
    const int64_t amiga_period = int64_t{period} + period_delta;
    if (amiga_period == 0) return 0;  // callers skip this; it must not divide by zero
    return static_cast<int32_t>(14317056 / amiga_period);
}

void voice_set_step(Voice* voice, int32_t frequency) {
    const uint64_t fs = static_cast<uint64_t>(frequency < 100 ? 100 : frequency);
    const uint64_t rate = static_cast<uint64_t>(mix_rate);
    voice->step_int = static_cast<int32_t>(fs / rate);
    voice->step_frac = static_cast<uint32_t>(((fs % rate) << 32) / rate);
}

int32_t note_to_period(int32_t note, int32_t finetune) {
    const int64_t p0 = amiga_note_period(note);
    int64_t result;
    if (finetune >= 0 || note == 0) {
        result = p0 + ((p0 - amiga_note_period(int64_t{note} + 1)) * finetune) / -128;
    } else {
        result = p0 + (std::llabs(finetune) * (p0 - amiga_note_period(int64_t{note} - 1))) / -128;
    }
    return static_cast<int32_t>(std::clamp<int64_t>(result, INT32_MIN, INT32_MAX));
}

void voice_apply_mute(Playback* play) {
    const uint32_t muted = play->muted_channels;
    if (muted == 0 && play->muted_applied == 0) return;
    for (int32_t c = 0; c < max_channels; ++c) {
        const uint32_t bit = uint32_t{1} << c;
        Voice* v = &play->voices[play->channels[c].voice % voice_count];
        if ((muted & bit) != 0) {
            v->gain_right = 0;
            v->gain_left = 0;
        } else if ((play->muted_applied & bit) != 0) {
            v->gain_right = voice_gain(v->volume, v->pan);
            v->gain_left = voice_gain(v->volume, 255 - v->pan);
        }
    }
    play->muted_applied = muted;
}

void update_voice(Playback* play, ChannelState* channel, const Sample* sample) {
    if (play == nullptr || play->song == nullptr || channel == nullptr || channel->voice >= voice_count) return;
    if (sample == nullptr) sample = &silent_sample;
    Voice* v = &play->voices[channel->voice];

    // Both terms are 32-bit; their sum is taken in 64 bits so drifting periods cannot wrap.
    // The guard looks at the sum in both tables, as the Amiga division needs.
    if (int64_t{channel->period} + channel->period_delta == 0)
        channel->update_flags &= static_cast<uint8_t>(~update_pitch);
    const uint8_t flags = channel->update_flags;

    if ((flags & update_trigger) != 0) {
        v = voice_note_start(play, channel, v, sample);
        if (SongEvent* e = event_push(play->events, SongEventType::note)) {
            e->channel = static_cast<uint8_t>(channel - play->channels);
            e->note = static_cast<uint8_t>(channel->note + 1);
            e->instrument = static_cast<uint8_t>(channel->instrument_index + 1);
            e->volume = channel->volume;
        }
    }

    if ((flags & update_volume) != 0) {
        v->volume = voice_scaled_volume(channel, play->global_volume);
        v->gain_right = voice_gain(v->volume, v->pan);
        v->gain_left = voice_gain(v->volume, 255 - v->pan);
    }

    if ((flags & update_panning) != 0) {
        v->pan = voice_final_pan(channel);
        v->gain_right = voice_gain(v->volume, v->pan);
        v->gain_left = voice_gain(v->volume, 255 - v->pan);
    }

    if ((flags & update_pitch) != 0) {
        const bool linear = (play->song->song_flags & song_flag_linear) != 0;
        voice_set_step(v, voice_frequency(channel->period, channel->period_delta, linear));
    }

    if ((flags & update_restart) != 0) {
        ++v->restarts;
        v->start_offset = 0;
    }
}
