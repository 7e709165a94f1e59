// Builds MOD module bytes (31 samples, a tag at 1080) from a description, so tests and fuzz
// seeds can make exactly the MOD they need, including ones the player refuses: every header
// byte can be set as it is.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ModSampleDesc {
    std::string name;                 // the first 22 bytes are written
    std::vector<int8_t> data;         // signed 8-bit PCM, written as it is
    std::optional<uint16_t> length_words;   // default: data's length in words, rounded up
    uint8_t finetune = 0;             // the whole byte (the low nibble is the finetune)
    uint8_t volume = 64;
    uint16_t loop_start = 0;          // words
    uint16_t loop_length = 1;         // words; 0 and 1 mean no loop
};

struct ModCell {
    uint16_t period = 0;       // 12 bits; 0 no note
    uint8_t instrument = 0;    // 8 bits, split over b0's high and b2's high nibble
    uint8_t effect = 0;        // 4 bits
    uint8_t param = 0;
};

struct ModPatternDesc {
    std::vector<ModCell> cells;   // 64 rows of `channels` cells, row by row; missing cells are empty
};

struct ModModuleDesc {
    std::string title;               // the first 20 bytes are written
    std::string tag = "M.K.";        // the first 4 bytes are written at 1080
    int channels = 4;                // how the cells are laid out (the tag says it to a reader)
    std::vector<uint8_t> orders{0};  // the first 128 entries; the rest of the table is 0
    uint8_t restart = 0;
    std::vector<ModPatternDesc> patterns;
    std::vector<ModSampleDesc> samples;   // the first 31; missing ones are empty

    // Raw overrides.
    std::optional<uint8_t> song_length;      // default orders.size()
    std::optional<uint32_t> pattern_count;   // patterns written; default 1 + the largest entry
};

// The period of an XM note 25..84 (1712 for 25, 428 for 49, C-4); 0 for any other.
uint16_t mod_period(uint8_t note);

std::vector<uint8_t> mod_write(const ModModuleDesc& desc);
