// xminfo [--brief] FILE.xm...: what the player makes of a module — header, orders, patterns,
// instruments, samples and the effects the patterns use; or one line per module.
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "audio/block.h"
#include "audio/song_length.h"
#include "common/cli.h"
#include "common/messages.h"
#include "common/song_file.h"
#include "module/effects.h"

namespace {

// The loop as mode and start+length, for example "forward 100+50"; any mode other than forward or
// ping-pong prints "none".
std::string loop_text(const Sample* s) {
    char buf[64];
    if (s->loop_mode == loop_mode_forward)
        std::snprintf(buf, sizeof buf, "forward %u+%u", s->loop_start, s->loop_length);
    else if (s->loop_mode == loop_mode_pingpong)
        std::snprintf(buf, sizeof buf, "ping-pong %u+%u", s->loop_start, s->loop_length);
    else
        std::snprintf(buf, sizeof buf, "none");
    return buf;
}

std::string envelope_text(const Envelope& envelope) {
    // An envelope is "off" when its on bit is clear, whatever its other flags. Otherwise the text
    // gives the point count, then sustain and loop when their flags are set, for example "8
    // points, sustain 2, loop 2-5".
    if (!(envelope.flags & envelope_on)) return "off";
    std::string text = std::to_string(envelope.point_count) + " points";
    if (envelope.flags & envelope_sustain) text += ", sustain " + std::to_string(envelope.sustain_point);
    if (envelope.flags & envelope_loop)
        text += ", loop " + std::to_string(envelope.loop_start) + "-" + std::to_string(envelope.loop_end);
    return text;
}

// m:ss.mmm of a number of blocks.
std::string blocks_time(int64_t blocks) { return tool_time_text(blocks * block_frames * 1000 / mix_rate); }

// One pass, as xmrender renders it once through and xmplay plays it.
void print_duration(const SongLength& length) {
    // Without a return, the block count is not printed and a fixed text is shown instead.
    if (!length.returned) {
        std::printf("%-14s more than an hour (no return to a row played)\n", "Duration");
        return;
    }
    // block_frames is printed so that frames can be derived as blocks × block_frames.
    std::printf("%-14s %s, %lld blocks of %d frames\n", "Duration", blocks_time(length.blocks).c_str(),
                static_cast<long long>(length.blocks), block_frames);
}

// One line: file, song name, channels, orders, patterns, instruments, table, duration,
// tracker. The names are quoted and escaped, so that a script can take them apart.
void print_brief(const char* path, const Song* song, const SongLength& length) {
    // ">60:00" keeps the duration field one token wide, matching the "more than an hour" of the
    // full description.
    const std::string duration = length.returned ? blocks_time(length.blocks) : ">60:00";
    std::printf("%s  \"%s\"  %d ch  %d orders  %d patterns  %d instruments  %s  %s  \"%s\"\n", path,
                tool_escaped(song->name).c_str(), song->channel_count, song->song_length, song->pattern_slots,
                song->instrument_count, (song->song_flags & song_flag_linear) ? "linear" : "amiga", duration.c_str(),
                tool_escaped(song->tracker_name).c_str());
}

void print_orders(const Song* song) {
    std::printf("%-14s %d, restart at %d\n", "Orders", song->song_length, song->restart_position);
    // Sixteen orders per line, with each new line indented 14 columns so entries sit under the
    // label's value; 20 orders print as 16, then 4.
    for (int i = 0; i < song->song_length; ++i) {
        if (i % 16 == 0) std::printf("%-14s", "");
        std::printf(" %3d", song->order_table[i]);
        if (i % 16 == 15 || i + 1 == song->song_length) std::printf("\n");
    }
}

void print_patterns(const Song* song) {
    // pattern_slots may differ from the counts in the file and named by the orders; every slot is
    // listed with its rows.
    std::printf("%-14s %d: %d in the file, %d named by the orders\n", "Patterns", song->pattern_slots,
                song->file_pattern_count, song->used_pattern_count);
    for (int p = 0; p < song->pattern_slots; ++p) {
        if (p % 8 == 0) std::printf("%-14s", "");
        // Eight patterns per line, each as index:rows.
        std::printf(" %3d:%3d rows", p, song->patterns[p].row_count);
        if (p % 8 == 7 || p + 1 == song->pattern_slots) std::printf("\n");
    }
}

void print_instruments(const Song* song) {
    std::printf("%-14s %d\n", "Instruments", song->instrument_count);
    // Instruments are numbered from 1 in this listing, their samples from 0.
    for (int i = 0; i < song->instrument_count; ++i) {
        const Instrument& ins = song->instruments[i];
        std::printf("  %3d  \"%s\"  samples %d, fadeout %u, volume envelope %s, panning envelope %s",
                    i + 1, tool_escaped(ins.name).c_str(), ins.sample_count, ins.fadeout,
                    envelope_text(ins.volume_envelope).c_str(), envelope_text(ins.panning_envelope).c_str());
        // Auto-vibrato is printed only when its depth is nonzero.
        if (ins.auto_vibrato_depth != 0)
            std::printf(", vibrato type %u sweep %u depth %u rate %u", ins.auto_vibrato_type,
                        ins.auto_vibrato_sweep, ins.auto_vibrato_depth, ins.auto_vibrato_rate);
        std::printf("\n");
        // An instrument without samples gets no sample table or heading.
        if (ins.sample_count == 0) continue;
        std::printf("       %-6s %10s %5s  %-24s %6s %8s %7s %7s  %s\n", "sample", "length", "bits", "loop",
                    "volume", "finetune", "relnote", "panning", "name");
        for (int j = 0; j < ins.sample_count; ++j) {
            const Sample* s = ins.samples[j];
            std::printf("       %-6d %10u %5d  %-24s %6u %8d %7d %7d  \"%s\"\n", j, s->length, s->file_bits,
                        loop_text(s).c_str(), s->volume, s->finetune, s->relative_note, s->panning,
                        tool_escaped(s->name).c_str());
        }
    }
}

void print_effects(const Song* song) {
    // Extended effects E and X are counted by their sub-command (E6, X1...).
    std::map<std::pair<int, int>, int> effects;
    const char* const volume_kinds[16] = {nullptr,         "volume",       "volume",        "volume",
                                          "volume",        "volume",       "slide down",    "slide up",
                                          "fine down",     "fine up",      "vibrato speed", "vibrato depth",
                                          "panning",       "pan left",     "pan right",     "tone porta"};
    std::map<std::string, int> volume_column;
    for (int p = 0; p < song->pattern_slots; ++p) {
        const Pattern& pat = song->patterns[p];
        // Each pattern holds row_count × channel_count cells, visited row by row.
        int cells = pat.row_count * song->channel_count;
        for (int c = 0; c < cells; ++c) {
            const PatternCell& cell = pat.cells[c];
            // Only a cell with both effect and parameter 0 is skipped, so effect 0 with a
            // parameter is counted.
            if (cell.effect != 0 || cell.effect_param != 0) {
                const bool has_sub = cell.effect == effect_extended || cell.effect == effect_extra_fine_porta;
                // For example, effect_extended with parameter 0x6A counts under sub-command 6.
                int sub = has_sub ? cell.effect_param >> 4 : -1;
                ++effects[{cell.effect, sub}];
            }
            // The high nibble picks the kind: nibble 0 has no entry and counts nothing. Nibbles 1
            // to 5 all count as "volume", but 0x51..0x5F are left out, so nibble 5 counts only
            // 0x50.
            const char* kind = volume_kinds[cell.volume_column >> 4];
            if (kind && !(cell.volume_column >= 0x51 && cell.volume_column < 0x60)) ++volume_column[kind];
        }
    }
    std::printf("%-14s", "Effects");
    if (effects.empty()) std::printf(" none");
    for (const auto& [key, count] : effects) {
        std::string name(1, effect_letter(static_cast<uint8_t>(key.first)));
        // The sub-command goes through effect_letter as well, giving names such as E6.
        if (key.second >= 0) name += effect_letter(static_cast<uint8_t>(key.second));
        std::printf(" %s:%d", name.c_str(), count);
    }
    std::printf("\n%-14s", "Volume column");
    if (volume_column.empty()) std::printf(" none");
    bool first = true;
    for (const auto& [kind, count] : volume_column) {
        // Kinds are separated by commas after the first; std::map sorts them by name.
        std::printf("%s %s:%d", first ? "" : ",", kind.c_str(), count);
        first = false;
    }
    std::printf("\n");
}

const CliProgram program{
    "xminfo",
    "xminfo [--brief] FILE.xm...",
    "Describes each module as the player loads it: name and tracker, format (XM, or a MOD\n"
    "with its tag, read as the player's XM conversion of it) and channels, frequency\n"
    "table, starting speed and BPM, the duration of one pass (where xmrender's render once\n"
    "through ends), the order list, the rows of every pattern, each instrument\n"
    "with its name, envelopes, fade-out, auto-vibrato and samples (length in frames, bits as\n"
    "stored, loop, volume, finetune, relative note, panning, name), and how often each effect\n"
    "and volume-column command is used. A file the player cannot load gets a one-line reason\n"
    "on stderr, and the others are still described; a file that ends before its declared\n"
    "content loads with a warning. With several files, a blank line separates them.\n"
    "\n"
    "Options:\n"
    "  --brief      one line per file: file, song name, channels, orders, patterns, instruments,\n"
    "               frequency table (linear or amiga), duration (m:ss.mmm), tracker\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Names in double quotes (song, tracker, instruments, samples) are escaped: \\\" and \\\\ for\n"
    "a quote and a backslash, \\xNN (two hex digits) for any other byte outside printable\n"
    "ASCII; trailing blanks are dropped.\n"
    "\n"
    "Exit status: 0 all described, 1 a module could not be loaded, 2 a usage error.\n"
    "\n"
    "Example:\n"
    "  xminfo song.xm | less\n"
    "  xminfo --brief *.xm\n",
    {{"--brief", nullptr}},
};

// The full description of one loaded module.
void print_full(const char* path, const Song* song, const SongLength& length) {
    std::printf("%-14s %s\n", "File", path);
    std::printf("%-14s %s\n", "Name", tool_printable(song->name).c_str());
    std::printf("%-14s %s\n", "Tracker", tool_printable(song->tracker_name).c_str());
    // A MOD is described as the XM the player converted it to, under its tag.
    if (song->file_format == song_format_mod)
        std::printf("%-14s MOD (%s), %d channels\n", "Format", song->format_tag, song->channel_count);
    else
        std::printf("%-14s XM, %d channels\n", "Format", song->channel_count);
    // Written "Amiga" here but "amiga" in the brief line.
    std::printf("%-14s %s\n", "Frequencies", (song->song_flags & song_flag_linear) ? "linear" : "Amiga");
    std::printf("%-14s speed %d, %d BPM\n", "Tempo", song->default_speed, song->default_bpm);
    print_duration(length);
    print_orders(song);
    print_patterns(song);
    print_instruments(song);
    print_effects(song);
}

}  // namespace

int main(int argc, char** argv) {
    cli_start(argc, argv, program.name);
    CliArgs args;
    // A CliStop ends the program at once with its status.
    if (const CliStop stop = cli_parse(argc, argv, program, args)) return tool_exit_status(*stop);
    if (args.operands.empty()) return tool_exit_status(cli_usage_error(program, "needs FILE.xm"));
    const bool brief = args.has("--brief");
    // Once any file fails to load, this stays an input error; later files that load do not reset
    // it.
    ToolError failed = ToolError::none;
    bool first = true;
    for (const std::string& operand : args.operands) {
        const char* path = operand.c_str();
        SongFile file;
        // A failed file is reported, and the remaining files are still described.
        if (const Result<SongLoadError> loaded = song_file_load(file, path); !loaded.ok()) {
            tool_report_load_failure("xminfo", path, loaded);
            failed = ToolError::input;
            continue;
        }
        // A file that ended early is still described, after the warning.
        tool_warn_if_ended_early("xminfo", path, file);
        const Song* song = file.song;
        // Computed once and used by both the brief and the full form.
        const SongLength length = song_length(song);
        if (brief) {
            print_brief(path, song, length);
        } else {
            // `first` is cleared only by described files, so a failed first file does not cause a
            // leading blank line.
            if (!first) std::printf("\n");
            print_full(path, song, length);
        }
        first = false;
    }
    // A lost output outweighs a module that did not load: nothing said reached its reader.
    const ToolError out = tool_stdout_error("xminfo");
    return tool_exit_status(out != ToolError::none ? out : failed);
}
