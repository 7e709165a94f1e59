// Effect numbers of a pattern cell (0..35, shown by trackers as 0-9 and A-Z) and the
// sub-effects of E, selected by the parameter's high nibble. Only the numbers the player
// acts on are named; every other number does nothing.
#pragma once
#include <cstdint>

enum XmEffect : uint8_t {
    effect_arpeggio = 0,                   // 0xy
    effect_porta_up = 1,                   // 1xx
    effect_porta_down = 2,                 // 2xx
    effect_tone_porta = 3,                 // 3xx
    effect_vibrato = 4,                    // 4xy
    effect_tone_porta_volume_slide = 5,    // 5xy
    effect_vibrato_volume_slide = 6,       // 6xy
    effect_tremolo = 7,                    // 7xy
    effect_set_panning = 8,                // 8xx
    effect_sample_offset = 9,              // 9xx
    effect_volume_slide = 10,              // Axy
    effect_position_jump = 11,             // Bxx
    effect_set_volume = 12,                // Cxx
    effect_pattern_break = 13,             // Dxy
    effect_extended = 14,                  // Exy
    effect_set_speed = 15,                 // Fxx
    effect_set_global_volume = 16,         // Gxx
    effect_global_volume_slide = 17,       // Hxy
    effect_key_off = 20,                   // Kxx
    effect_set_envelope_position = 21,     // Lxx
    effect_panning_slide = 25,             // Pxy
    effect_multi_retrigger = 27,           // Rxy
    effect_tremor = 29,                    // Txy
    effect_extra_fine_porta = 33,          // X1y, X2y
};

constexpr int effect_count = 36;

enum XmExtendedEffect : uint8_t {
    extended_fine_porta_up = 0x1,          // E1y
    extended_fine_porta_down = 0x2,        // E2y
    extended_vibrato_waveform = 0x4,       // E4y
    extended_set_finetune = 0x5,           // E5y
    extended_pattern_loop = 0x6,           // E6y
    extended_tremolo_waveform = 0x7,       // E7y
    extended_coarse_panning = 0x8,         // E8y
    extended_retrigger = 0x9,              // E9y
    extended_fine_volume_up = 0xA,         // EAy
    extended_fine_volume_down = 0xB,       // EBy
    extended_note_cut = 0xC,               // ECy
    extended_note_delay = 0xD,             // EDy
    extended_pattern_delay = 0xE,          // EEy
};

// The letter trackers show for an effect number: '0'..'9', 'A'..'Z'; '?' beyond.
constexpr char effect_letter(uint8_t effect) {
    return effect < 10 ? static_cast<char>('0' + effect)
                       : effect < effect_count ? static_cast<char>('A' + effect - 10) : '?';
}

inline bool effect_is_tone_porta(uint8_t effect) {
    return effect == effect_tone_porta || effect == effect_tone_porta_volume_slide;
}
