#include "sequencer/volume_column.h"

#include "sequencer/effect_params.h"
#include "sequencer/oscillators.h"

namespace {

using VolumeColumnFn = void (*)(ChannelState* ch, uint8_t value);

void column_nothing(ChannelState*, uint8_t) {}

void column_slide_down(ChannelState* ch, uint8_t value) {
    ch->volume -= param_y(value);
    if (ch->volume < 0)
        ch->volume = 0;
    ch->update_flags |= update_volume;
}

void column_slide_up(ChannelState* ch, uint8_t value) {
    ch->volume += param_y(value);
    if (ch->volume > 64)
        ch->volume = 64;
    ch->update_flags |= update_volume;
}

// Panning slides have no limit here; the voice update clamps the final pan.
void column_pan_left(ChannelState* ch, uint8_t value) {
    ch->panning -= param_y(value);
    ch->update_flags |= update_panning;
}

void column_pan_right(ChannelState* ch, uint8_t value) {
    ch->panning += param_y(value);
    ch->update_flags |= update_panning;
}

// 0x10..0x50
void column_set_volume(ChannelState* ch, uint8_t value) {
    if (value > 0x50)
        return;
    ch->volume = value - 0x10;
    ch->update_flags |= update_volume;
}

// 0xAy
void column_vibrato_speed(ChannelState* ch, uint8_t value) { ch->vibrato.speed = static_cast<uint8_t>(param_y(value)); }

// 0xBy
void column_vibrato_depth(ChannelState* ch, uint8_t value) { ch->vibrato.depth = static_cast<uint8_t>(param_y(value)); }

// 0xCy
void column_set_panning(ChannelState* ch, uint8_t value) {
    ch->panning = param_y(value) * 16;
    ch->update_flags |= update_panning;
}

// 0xFy: the note has already taken its new period, so only the restart is held back.
void column_tone_porta_target(ChannelState* ch, uint8_t value) {
    if (param_y(value) != 0)
        ch->porta_speed = static_cast<uint8_t>(param_y(value) * 16);
    ch->porta_target_period = ch->note_period;
    ch->update_flags &= static_cast<uint8_t>(~update_trigger);
}

// 0xBy on later ticks: the depth is taken even when it is 0.
void column_vibrato(ChannelState* ch, uint8_t value) {
    ch->vibrato.depth = static_cast<uint8_t>(param_y(value));
    vibrato_step(ch);
    vibrato_advance(ch);
}

// 0xFy on later ticks
void column_tone_porta(ChannelState* ch, uint8_t) { tone_porta_step(ch); }

constexpr VolumeColumnFn row_start_column[16] = {
    column_nothing,            // 0x0y
    column_set_volume,         // 0x1y
    column_set_volume,         // 0x2y
    column_set_volume,         // 0x3y
    column_set_volume,         // 0x4y
    column_set_volume,         // 0x5y: only 0x50 sets a volume
    column_slide_down,         // 0x6y volume slide down
    column_slide_up,           // 0x7y volume slide up
    column_slide_down,         // 0x8y fine volume slide down
    column_slide_up,           // 0x9y fine volume slide up
    column_vibrato_speed,      // 0xAy
    column_vibrato_depth,      // 0xBy
    column_set_panning,        // 0xCy
    column_pan_left,           // 0xDy
    column_pan_right,          // 0xEy
    column_tone_porta_target,  // 0xFy
};

constexpr VolumeColumnFn later_tick_column[16] = {
    column_nothing,     // 0x0y
    column_nothing,     // 0x1y set volume: row start only
    column_nothing,     // 0x2y
    column_nothing,     // 0x3y
    column_nothing,     // 0x4y
    column_nothing,     // 0x5y
    column_slide_down,  // 0x6y volume slide down
    column_slide_up,    // 0x7y volume slide up
    column_nothing,     // 0x8y fine slides act at the row start only
    column_nothing,     // 0x9y
    column_nothing,     // 0xAy vibrato speed: row start only
    column_vibrato,     // 0xBy vibrato
    column_nothing,     // 0xCy set panning: row start only
    column_pan_left,    // 0xDy
    column_pan_right,   // 0xEy
    column_tone_porta,  // 0xFy tone portamento
};

}  // namespace

void apply_volume_column(ChannelState* channel, uint8_t value) {
    row_start_column[value >> 4](channel, value);
}

void volume_column_tick(ChannelState* channel, uint8_t value) {
    later_tick_column[value >> 4](channel, value);
}
