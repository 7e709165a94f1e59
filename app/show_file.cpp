#include "app/show_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "module/file_stream.h"
#include "module/pack_format.h"

namespace {

constexpr int max_cycle = 256;          // pictures in one line's cycle
constexpr int32_t default_hold = 4;     // rows a picture of a cycle stays without "xN"

// The length of the UTF-8 sequence at `at` when it is a whole one of a printable character
// (not a C1 control, which some terminals obey as they do ESC); 0 when it is not.
size_t printable_utf8_length(const std::string& text, size_t at) {
    const auto byte = [&](size_t i) { return i < text.size() ? uint8_t(text[i]) : uint8_t(0); };
    const uint8_t lead = byte(at);
    const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 0;
    if (length == 0) return 0;
    uint32_t code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; i++) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(at + i) & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0xA0, 0x800, 0x10000};   // C1 controls and overlong forms out
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// A show file's text is echoed on the terminal and in the box: control bytes, which would
// clear or retitle a terminal (ESC) or cut the message short (NUL), and bytes that are not
// UTF-8 are written as \xNN instead.
std::string quoted(const std::string& text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const uint8_t c = uint8_t(text[at]);
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
            at++;
        } else if (const size_t length = printable_utf8_length(text, at)) {
            out.append(text, at, length);
            at += length;
        } else {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
            at++;
        }
    }
    return out;
}

// The word quoted goes in whole unless the line is longer than a result's text holds.
ShowFileResult bad_line(int line, const std::string& text) {
    return result_failed(ShowFileError::bad_line, ("line " + std::to_string(line) + ": " + quoted(text)).c_str());
}

// The next line of `text` from `at`, without its end: LF, CR LF or a lone CR, as editors
// on any system write them. False at the end of the text.
bool next_line(const std::string& text, size_t& at, std::string& line) {
    if (at >= text.size()) return false;
    const size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) {
        line.assign(text, at, std::string::npos);
        at = text.size();
        return true;
    }
    line.assign(text, at, end - at);
    at = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    return true;
}

// A decimal number from 0 to `max`, nothing else (no sign, no spaces, at most 3 digits).
bool read_number(const std::string& text, int32_t max, int32_t& value) {
    if (text.empty() || text.size() > 3) return false;
    int32_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n > max) return false;
    value = n;
    return true;
}

// "A" or "A-B", each 0..max (not checked for order).
bool read_range(const std::string& text, int32_t& first, int32_t& last, int32_t max = 255) {
    const size_t dash = text.find('-');
    if (dash == std::string::npos) {
        if (!read_number(text, max, first)) return false;
        last = first;
        return true;
    }
    return read_number(text.substr(0, dash), max, first) && read_number(text.substr(dash + 1), max, last);
}

// A note as the event lines number it (1 to 96), or a natural note by its name as trackers
// write it, C-0 to B-7 ("C-4", the letter in either case). A sharp has no name here: '#'
// starts a comment.
bool read_note(const std::string& text, int32_t& note) {
    static const char letters[] = "c d ef g a b";   // each letter at its semitone
    if (text.size() == 3 && text[1] == '-' && text[2] >= '0' && text[2] <= '7') {
        const char letter = text[0] >= 'A' && text[0] <= 'Z' ? char(text[0] - 'A' + 'a') : text[0];
        const char* at = letter == ' ' ? nullptr : std::strchr(letters, letter);
        if (!at || letter == '\0') return false;
        note = (text[2] - '0') * 12 + int32_t(at - letters) + 1;
        return true;
    }
    return read_number(text, 96, note) && note >= 1;
}

// "A" or "A-B" of notes, each a number or a name: a name holds a dash of its own, so
// "C-4-B-4" is C-4 to B-4.
bool read_note_range(const std::string& text, int32_t& first, int32_t& last) {
    size_t dash = text.find('-');
    if (text.size() >= 3 && read_note(text.substr(0, 3), first)) dash = text.size() > 3 ? 3 : std::string::npos;
    if (dash == std::string::npos) {
        if (!read_note(text, first)) return false;
        last = first;
        return true;
    }
    if (text[dash] != '-') return false;
    return read_note(text.substr(0, dash), first) && read_note(text.substr(dash + 1), last);
}

struct CycleEntry {
    int32_t picture;
    int32_t rows;
};

// One "order(s) A[-B] [row(s) C[-D]] show P[xN] ..." line into the table; "" when it is
// good, else what is wrong with it.
std::string read_schedule_line(const std::vector<std::string>& words, std::vector<int8_t>& pictures) {
    size_t at = 1;
    int32_t first_order = 0, last_order = 0;
    if (at >= words.size() || !read_range(words[at], first_order, last_order))
        return "'" + (at < words.size() ? words[at] : std::string()) +
               "' is not an order or a range of orders from 0 to 255 (as 3 or 3-5)";
    if (first_order > last_order) return "the orders " + words[at] + " run backwards";
    at++;
    int32_t first_row = 0, last_row = 255;
    if (at < words.size() && (words[at] == "row" || words[at] == "rows")) {
        at++;
        if (at >= words.size() || !read_range(words[at], first_row, last_row))
            return "'" + (at < words.size() ? words[at] : std::string()) +
                   "' is not a row or a range of rows from 0 to 255 (as 0-31)";
        if (first_row > last_row) return "the rows " + words[at] + " run backwards";
        at++;
    }
    if (at >= words.size() || words[at] != "show")
        return at < words.size() ? "'" + words[at] + "' where 'rows' or 'show' should be"
                                 : "no 'show' and pictures";
    at++;
    if (at >= words.size()) return "no pictures after 'show'";
    std::vector<CycleEntry> cycle;
    int32_t cycle_rows = 0;
    for (; at < words.size(); at++) {
        const std::string& word = words[at];
        const size_t times = word.find('x');
        CycleEntry entry{0, default_hold};
        const std::string picture = word.substr(0, times);
        if (!read_number(picture, picture_count - 1, entry.picture))
            return "'" + picture + "' is not a picture of the pack (0 to " + std::to_string(picture_count - 1) + ")";
        if (times != std::string::npos &&
            (!read_number(word.substr(times + 1), 256, entry.rows) || entry.rows == 0))
            return "'" + word + "': a picture holds for 1 to 256 rows (as 3x8)";
        if (int(cycle.size()) == max_cycle) return "more than " + std::to_string(max_cycle) + " pictures in one line";
        cycle.push_back(entry);
        cycle_rows += entry.rows;
    }
    // The cycle starts again every cycle_rows rows, counted from the line's first row. The
    // rows are worked out once and copied to each order: a file of many long lines and
    // wide ranges stays quick.
    int8_t by_row[256];
    for (int32_t row = first_row; row <= last_row; row++) {
        int32_t phase = (row - first_row) % cycle_rows;
        size_t n = 0;
        while (phase >= cycle[n].rows) phase -= cycle[n++].rows;
        by_row[row] = int8_t(cycle[n].picture);
    }
    for (int32_t order = first_order; order <= last_order; order++)
        for (int32_t row = first_row; row <= last_row; row++) pictures[size_t(order) * 256 + size_t(row)] = by_row[row];
    return "";
}

// One "on note [channel C] [instrument I] [notes A-B] show P [for N rows|ticks]" line;
// "" when it is good, else what is wrong with it. The filters come in any order, each once.
std::string read_note_line(const std::vector<std::string>& words, NoteRule& rule) {
    if (words.size() < 2) return "no 'note' after 'on'";
    if (words[1] != "note") return "'" + words[1] + "' where 'note' should be (as on note show 3)";
    size_t at = 2;
    bool channel = false, instrument = false, notes = false;
    // A reference, not a copy: GCC 12 at -O3 warns wrongly (-Wrestrict) on "'" + a temporary.
    const std::string none;
    const auto value = [&]() -> const std::string& { return at < words.size() ? words[at] : none; };
    while (at < words.size() && words[at] != "show") {
        const std::string& word = words[at];
        bool* seen = nullptr;
        std::string wrong;
        at++;
        if (word == "channel" || word == "channels") {
            seen = &channel;
            if (!read_range(value(), rule.first_channel, rule.last_channel, 31))
                wrong = "'" + value() + "' is not a channel or a range of channels from 0 to 31 (as 0 or 0-3)";
            else if (rule.first_channel > rule.last_channel)
                wrong = "the channels " + value() + " run backwards";
        } else if (word == "instrument" || word == "instruments") {
            seen = &instrument;
            if (!read_range(value(), rule.first_instrument, rule.last_instrument, 128) || rule.first_instrument == 0)
                wrong = "'" + value() + "' is not an instrument or a range of instruments from 1 to 128 (as 2 or 1-4)";
            else if (rule.first_instrument > rule.last_instrument)
                wrong = "the instruments " + value() + " run backwards";
        } else if (word == "note" || word == "notes") {
            seen = &notes;
            if (!read_note_range(value(), rule.first_note, rule.last_note))
                wrong = "'" + value() + "' is not a note or a range of notes, 1 to 96 or C-0 to B-7 (as C-4 or C-4-B-4)";
            else if (rule.first_note > rule.last_note)
                wrong = "the notes " + value() + " run backwards";
        } else {
            return "'" + word + "' where 'channel', 'instrument', 'notes' or 'show' should be";
        }
        if (*seen) return "a second '" + word + "' in one line";
        if (!wrong.empty()) return wrong;
        *seen = true;
        at++;
    }
    if (at >= words.size()) return "no 'show' and picture";
    at++;
    if (at >= words.size()) return "no picture after 'show'";
    if (!read_number(words[at], picture_count - 1, rule.picture))
        return "'" + words[at] + "' is not a picture of the pack (0 to " + std::to_string(picture_count - 1) + ")";
    at++;
    if (at == words.size()) return "";
    if (words[at] != "for") return "'" + words[at] + "' where 'for' or the end of the line should be (a note shows one picture)";
    at++;
    const std::string how_long = "a note's picture stays for 1 to 256 rows or ticks (as for 2 rows)";
    if (at >= words.size() || !read_number(words[at], 256, rule.length) || rule.length == 0)
        return "'" + value() + "': " + how_long;
    at++;
    if (value() == "row" || value() == "rows") {
        rule.in_ticks = false;
    } else if (value() == "tick" || value() == "ticks") {
        rule.in_ticks = true;
    } else {
        return "'" + value() + "' where 'rows' or 'ticks' should be";
    }
    at++;
    if (at < words.size()) return "'" + words[at] + "' after the end of the line";
    return "";
}

}  // namespace

ShowFileResult show_file_parse(const std::string& text, ShowFile& show) {
    ShowFile read;
    std::vector<int8_t> pictures(256 * 256, int8_t(show_file_keep));
    bool any_pictures = false;
    // A byte-order mark, as some Windows editors start UTF-8 files with, is no word.
    const std::string bom = "\xEF\xBB\xBF";
    size_t at = text.compare(0, bom.size(), bom) == 0 ? bom.size() : 0;
    std::string line;
    for (int number = 1; next_line(text, at, line); number++) {
        const size_t comment = line.find('#');
        if (comment != std::string::npos) line.resize(comment);
        std::istringstream split(line);
        std::vector<std::string> words;
        for (std::string word; split >> word;) words.push_back(word);
        if (words.empty()) continue;
        if (words[0] == "order" || words[0] == "orders") {
            const std::string wrong = read_schedule_line(words, pictures);
            if (!wrong.empty()) return bad_line(number, wrong);
            any_pictures = true;
        } else if (words[0] == "end") {
            if (read.end_line)
                return bad_line(number, "a second end (the first is on line " + std::to_string(read.end_line) + ")");
            if (words.size() == 2 && words[1] == "song") {
                read.end_with_song = true;
            } else if (words.size() == 3 && read_number(words[1], 255, read.end_order) &&
                       read_number(words[2], 255, read.end_row)) {
                read.end_with_song = false;
            } else {
                return bad_line(number, "an end is 'end song' or 'end ORDER ROW' (as end 10 31)");
            }
            read.end_line = number;
        } else if (words[0] == "on") {
            NoteRule rule;
            const std::string wrong = read_note_line(words, rule);
            if (!wrong.empty()) return bad_line(number, wrong);
            read.note_rules.push_back(rule);
        } else {
            return bad_line(number, "'" + words[0] + "' is not a line of a show file (order, orders, on, end or #)");
        }
    }
    if (any_pictures) read.pictures = std::move(pictures);
    show = std::move(read);
    return result_ok<ShowFileError>();
}

ShowFileResult show_file_load(const std::string& path, ShowFile& show) {
    if (const char* refusal = file_stream_refusal(path.c_str()))
        return result_failed(ShowFileError::cannot_open, "cannot open", refusal);
    std::FILE* file = file_open(path.c_str(), "rb");
    if (!file) return result_failed(ShowFileError::cannot_open, "cannot open", std::strerror(errno));
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, got);
        if (int64_t(text.size()) > show_file_max_bytes) {
            std::fclose(file);
            return result_failed(ShowFileError::too_large,
                                 ("larger than " + std::to_string(show_file_max_bytes) + " bytes").c_str());
        }
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return result_failed(ShowFileError::cannot_open, "cannot read", std::strerror(EIO));
    return show_file_parse(text, show);
}

std::string show_file_path_for_pack(const std::string& pack_path) {
    std::filesystem::path path = file_path(pack_path);
    path.replace_extension(".show");
    const std::string show = file_path_text(path);
    return show == pack_path ? std::string() : show;
}

int32_t show_file_picture(const ShowFile& show, int32_t order, int32_t row, int32_t previous) {
    if (show.pictures.empty() || order < 0 || order > 255 || row < 0 || row > 255) return previous;
    const int32_t picture = show.pictures[size_t(order) * 256 + size_t(row)];
    return picture == show_file_keep ? previous : picture;
}

const NoteRule* show_file_note_rule(const ShowFile& show, int32_t channel, int32_t note, int32_t instrument) {
    for (size_t i = show.note_rules.size(); i-- > 0;) {
        const NoteRule& rule = show.note_rules[i];
        if (channel >= rule.first_channel && channel <= rule.last_channel && note >= rule.first_note &&
            note <= rule.last_note && instrument >= rule.first_instrument && instrument <= rule.last_instrument)
            return &rule;
    }
    return nullptr;
}
