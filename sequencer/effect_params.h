// The nibbles of an effect parameter (x high, y low) and the slide they drive.
#pragma once
#include <algorithm>
#include <cstdint>

inline int32_t param_x(uint8_t param) { return param >> 4; }
inline int32_t param_y(uint8_t param) { return param & 0x0F; }

// The per-tick slides of A, 5 and 6 (volume), H (global volume) and P (panning): the high
// nibble of the memory moves the value up, to at most `high`; only when it is 0 the low
// nibble moves it down, to at least `low`. A value already beyond `high` ends at `high`.
inline int32_t nibble_slide(int32_t value, uint8_t memory, int32_t low, int32_t high) {
    if (param_x(memory) != 0) return std::min(value + param_x(memory), high);
    if (param_y(memory) != 0) return std::max(value - param_y(memory), low);
    return value;
}

// A memory takes a parameter only when it is not 0: 0 reuses the last one.
inline void remember(uint8_t* memory, uint8_t value) {
    if (value != 0) *memory = value;
}
