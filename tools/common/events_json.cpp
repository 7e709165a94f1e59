#include "common/events_json.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sequencer/voice.h"

namespace {

// Appends to a fixed buffer; remembers running out of room.
struct LineWriter {
    char* at;
    char* end;
    bool full = false;

    void text(const char* s) {
        const size_t n = std::strlen(s);
        if (full || static_cast<size_t>(end - at) < n) {
            full = true;
            return;
        }
        std::memcpy(at, s, n);
        at += n;
    }
    template <class T>
    void number(T value) {
        if (full) return;
        const std::to_chars_result r = std::to_chars(at, end, value);
        if (r.ec != std::errc{}) {
            full = true;
            return;
        }
        at = r.ptr;
    }
    void seconds(double value) {
        if (full) return;
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
        const std::to_chars_result r = std::to_chars(at, end, value, std::chars_format::fixed);
        if (r.ec != std::errc{}) {
            full = true;
            return;
        }
        at = r.ptr;
#else
        // A standard library without floating-point to_chars (the browser build's): the
        // fewest decimals that read back to the same double, which is what to_chars gives,
        // from a correctly rounding printf and strtod (the closest decimal of a length
        // reads back when any of that length does).
        char digits[400];
        for (int decimals = 0; decimals <= 340; ++decimals) {
            std::snprintf(digits, sizeof digits, "%.*f", decimals, value);
            if (std::strtod(digits, nullptr) == value) break;
        }
        text(digits);
#endif
    }
    template <class T>
    void field(const char* name, T value) {
        text(",\"");
        text(name);
        text("\":");
        number(value);
    }
};

}  // namespace

size_t events_json_line(const SongEvent& e, char* out, size_t size) {
    if (out == nullptr || size == 0) return 0;
    LineWriter w{out, out + size - 1};   // room kept for the NUL
    w.text("{\"frame\":");
    w.number(e.frame);
    w.text(",\"seconds\":");
    w.seconds(static_cast<double>(e.frame) / mix_rate);
    switch (e.type) {
    case SongEventType::row:
        w.text(",\"type\":\"row\"");
        w.field("order", e.order);
        w.field("pattern", e.pattern);
        w.field("row", e.row);
        w.field("speed", e.speed);
        w.field("bpm", e.bpm);
        break;
    case SongEventType::note:
        w.text(",\"type\":\"note\"");
        w.field("channel", int{e.channel});
        w.field("note", int{e.note});
        w.field("instrument", int{e.instrument});
        w.field("volume", e.volume);
        break;
    case SongEventType::end:
        w.text(",\"type\":\"end\"");
        w.field("order", e.order);
        w.field("row", e.row);
        break;
    default:
        return 0;
    }
    w.text("}\n");
    if (w.full) {
        out[0] = '\0';
        return 0;
    }
    *w.at = '\0';
    return static_cast<size_t>(w.at - out);
}
