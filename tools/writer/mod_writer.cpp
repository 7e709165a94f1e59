/*
 * Lays out a MOD file from a ModModuleDesc in one byte vector. A zero-filled header receives the
 * title, the sample headers, song length, restart, order table and tag; the pattern cells follow,
 * then the sample data. Every string and list is cut to its field, and anything missing is written
 * as zeros. The data loop at the end uses the same length rule as the header loop, so each
 * sample's data matches the length written for it.
 */
#include "writer/mod_writer.h"

#include <algorithm>

#include "module/mod_format.h"

uint16_t mod_period(uint8_t note) {
    // A note outside the table gives 0 instead of an index past mod_periods.
    if (note < mod_first_note || note >= mod_first_note + mod_period_count) return 0;
    return mod_periods[note - mod_first_note];
}

std::vector<uint8_t> mod_write(const ModModuleDesc& desc) {
    std::vector<uint8_t> out(mod_header::size, 0);
    uint8_t* h = out.data();
    for (size_t i = 0; i < mod_header::title.size && i < desc.title.size(); ++i)
        h[mod_header::title.offset + i] = static_cast<uint8_t>(desc.title[i]);

    for (size_t s = 0; s < desc.samples.size() && s < mod_header::sample_count; ++s) {
        const ModSampleDesc& sample = desc.samples[s];
        uint8_t* sh = h + mod_header::samples.offset + s * mod_sample_header::size;
        for (size_t i = 0; i < mod_sample_header::name.size && i < sample.name.size(); ++i)
            sh[mod_sample_header::name.offset + i] = static_cast<uint8_t>(sample.name[i]);
        // The default length in words rounds up: 5 bytes of data give 3 words.
        const auto words = static_cast<uint16_t>(sample.length_words.value_or((sample.data.size() + 1) / 2));
        mod_put_u16<mod_sample_header::length>(sh, words);
        sh[mod_sample_header::finetune.offset] = sample.finetune;
        sh[mod_sample_header::volume.offset] = sample.volume;
        mod_put_u16<mod_sample_header::loop_start>(sh, sample.loop_start);
        mod_put_u16<mod_sample_header::loop_length>(sh, sample.loop_length);
    }

    // Without the override, 300 orders are written as 255.
    h[mod_header::song_length.offset] =
        desc.song_length.value_or(static_cast<uint8_t>(std::min<size_t>(desc.orders.size(), 255)));
    h[mod_header::restart_position.offset] = desc.restart;
    uint32_t largest = 0;
    // largest sees only the entries written to the table, so orders past its size add no patterns.
    for (size_t i = 0; i < mod_header::order_table.size && i < desc.orders.size(); ++i) {
        h[mod_header::order_table.offset + i] = desc.orders[i];
        largest = std::max<uint32_t>(largest, desc.orders[i]);
    }
    for (size_t i = 0; i < mod_header::tag.size && i < desc.tag.size(); ++i)
        h[mod_header::tag.offset + i] = static_cast<uint8_t>(desc.tag[i]);

    // By default, every pattern up to the highest in the table is written. Orders {0, 5, 2} give
    // six patterns, and 1, 3 and 4 are empty unless desc.patterns holds them.
    const uint32_t pattern_count = desc.pattern_count.value_or(largest + 1);
    // A negative channel count is taken as 0, which gives no cells.
    const size_t cells = static_cast<size_t>(mod_pattern::rows) * static_cast<size_t>(std::max(desc.channels, 0));
    for (uint32_t p = 0; p < pattern_count; ++p) {
        for (size_t i = 0; i < cells; ++i) {
            ModCell c{};
            if (p < desc.patterns.size() && i < desc.patterns[p].cells.size()) c = desc.patterns[p].cells[i];
            // For example, period 0x1AC, instrument 3, effect 0xC and param 0x40 become the bytes
            // 0x01, 0xAC, 0x3C, 0x40. Period bits above 12 are dropped.
            out.push_back(static_cast<uint8_t>((c.instrument & 0xF0) | ((c.period >> 8) & 0x0F)));
            out.push_back(static_cast<uint8_t>(c.period));
            out.push_back(static_cast<uint8_t>((c.instrument & 0x0F) << 4 | (c.effect & 0x0F)));
            out.push_back(c.param);
        }
    }

    // Each sample's data is cut or zero-padded to twice its length in words: 5 bytes give 6, the
    // last one 0.
    for (size_t s = 0; s < desc.samples.size() && s < mod_header::sample_count; ++s) {
        const ModSampleDesc& sample = desc.samples[s];
        const size_t bytes = size_t{sample.length_words.value_or((sample.data.size() + 1) / 2)} * 2;
        for (size_t i = 0; i < bytes; ++i)
            out.push_back(i < sample.data.size() ? static_cast<uint8_t>(sample.data[i]) : 0);
    }
    return out;
}
