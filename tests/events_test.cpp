// The song's events as a render reports them: row starts and voice triggers at the frame of
// their tick, the end of the first pass, the same after a seek, and their JSON lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/player.h"
#include "audio/renderer.h"
#include "audio/song_length.h"
#include "common/events_json.h"
#include "module/file_stream.h"
#include "module/xm_reader.h"
#include "sequencer/tick_clock.h"
#include "support/memory_stream.h"
#include "support/test_modules.h"
#include "support/tick_harness.h"

namespace {

// Speed 6 at 125 BPM: 882 frames a tick.
constexpr int64_t tick = 882;

std::string describe(const SongEvent& e) {
    char line[events_json_line_room];
    return events_json_line(e, line, sizeof line) ? std::string(line) : std::string("(no line)\n");
}

std::string describe(const std::vector<SongEvent>& events) {
    std::string s;
    for (const SongEvent& e : events) s += describe(e);
    return s;
}

SongEvent note_event(int64_t frame, int channel, int note, int instrument, int volume) {
    SongEvent e{};
    e.frame = frame;
    e.type = SongEventType::note;
    e.channel = static_cast<uint8_t>(channel);
    e.note = static_cast<uint8_t>(note);
    e.instrument = static_cast<uint8_t>(instrument);
    e.volume = volume;
    return e;
}

std::vector<SongEvent> of_type(const std::vector<SongEvent>& events, SongEventType type) {
    std::vector<SongEvent> out;
    for (const SongEvent& e : events)
        if (e.type == type) out.push_back(e);
    return out;
}

// Renders `blocks` whole blocks, reading the events after each.
std::vector<SongEvent> render_events(Renderer& r, int64_t blocks) {
    std::vector<SongEvent> events;
    SongEvent got[64];
    for (int64_t b = 0; b < blocks; ++b) {
        renderer_next_block(r, nullptr, nullptr);
        for (int32_t n; (n = renderer_read_events(r, got, 64)) > 0;) events.insert(events.end(), got, got + n);
    }
    return events;
}

std::vector<SongEvent> render_events(const Song* song, int64_t blocks) {
    auto r = std::make_unique<Renderer>();
    if (!renderer_start(*r, song).ok()) return {};
    return render_events(*r, blocks);
}

// The rows and triggers of the first `frames` frames found without the block loop: the
// clock stepped tick by tick, each tick as long as the tempo after it says, a row start
// where the tick was 0, a trigger where a channel's voice pair counted a new note.
std::vector<SongEvent> stepped_events(const Song* song, int64_t frames) {
    auto play = std::make_unique<Playback>();
    playback_start(play.get(), song);
    std::vector<SongEvent> events;
    const int32_t channels = playback_channel_count(play.get());
    for (int64_t frame = 0; frame < frames;) {
        const bool row_start = play->tick == 0;
        uint32_t before[max_channels];
        for (int32_t c = 0; c < channels; ++c)
            before[c] = play->voices[c].note_starts + play->voices[c + max_channels].note_starts;
        song_tick(play.get());
        if (row_start) {
            SongEvent e{};
            e.frame = frame;
            e.type = SongEventType::row;
            e.order = play->order;
            e.pattern = song->order_table[play->order];
            e.row = play->row;
            e.speed = play->speed;
            e.bpm = play->bpm;
            events.push_back(e);
        }
        for (int32_t c = 0; c < channels; ++c) {
            const ChannelState& ch = play->channels[c];
            const uint32_t after = play->voices[c].note_starts + play->voices[c + max_channels].note_starts;
            if (after != before[c])
                events.push_back(note_event(frame, c, ch.note + 1, ch.instrument_index + 1, ch.volume));
        }
        frame += std::max(play->samples_per_tick, 1);
    }
    return events;
}

struct Loaded {
    Song* song;
    explicit Loaded(const XmModuleDesc& desc) : song(song_load_from_memory(xm_write(desc))) {}
    ~Loaded() { song_release(song); }
};

// Voice triggers on one channel (speed 6, 882 frames a tick; the instrument's sample has
// 1000 frames and volume 64): exactly the ticks where the rules start a note.
TEST(Events, NoteEventsComeExactlyWhereAVoiceIsTriggered) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        std::vector<SongEvent> notes;
    };
    const Case cases[] = {
        {"a note with its instrument", {"C-4 01 .. ..."}, {note_event(0, 0, 49, 1, 64)}},
        {"the volume column's volume", {"C-4 01 20 ..."}, {note_event(0, 0, 49, 1, 16)}},
        {"a note without an instrument keeps the channel's",
         {"C-4 01 .. ...", "D-4 .. .. ..."},
         {note_event(0, 0, 49, 1, 64), note_event(6 * tick, 0, 51, 1, 64)}},
        {"an instrument alone, a key-off, an empty row: none",
         {"C-4 01 30 ...", "... 01 .. ...", "=== .. .. ...", "... .. .. ..."},
         {note_event(0, 0, 49, 1, 32)}},
        {"tone portamento (3, 5, volume column Fx) takes no note",
         {"C-4 01 .. ...", "E-4 01 .. 305", "F-4 .. .. 500", "G-4 .. F2 ..."},
         {note_event(0, 0, 49, 1, 64)}},
        {"ED3 starts the note on tick 3 with the column's volume",
         {"C-4 01 .. ...", "D-4 01 30 ED3"},
         {note_event(0, 0, 49, 1, 64), note_event(9 * tick, 0, 51, 1, 32)}},
        {"a delay past the row's last tick, or ED0, never starts it",
         {"C-4 01 .. ...", "D-4 01 .. ED6", "E-4 01 .. ED0"},
         {note_event(0, 0, 49, 1, 64)}},
        {"E92 retriggers on ticks 2 and 4",
         {"C-4 01 .. E92", "... .. .. E94"},
         {note_event(0, 0, 49, 1, 64), note_event(2 * tick, 0, 49, 1, 64), note_event(4 * tick, 0, 49, 1, 64),
          note_event(10 * tick, 0, 49, 1, 64)}},
        {"R13 on tick 3 of each row (not on the next row's tick 0), one step quieter each",
         {"C-4 01 .. R13", "... .. .. R00"},
         {note_event(0, 0, 49, 1, 64), note_event(3 * tick, 0, 49, 1, 63), note_event(9 * tick, 0, 49, 1, 62)}},
        {"an offset inside the sample starts it; past its end only rewinds",
         {"C-4 01 .. 901", "D-4 01 .. 910"},
         {note_event(0, 0, 49, 1, 64)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmModuleDesc desc = harness_module(1, c.rows);
        Loaded loaded(desc);
        ASSERT_NE(loaded.song, nullptr);
        const int64_t frames = int64_t{6} * tick * static_cast<int64_t>(c.rows.size());
        const std::vector<SongEvent> all = render_events(loaded.song, (frames + block_frames - 1) / block_frames);
        std::vector<SongEvent> notes;
        for (const SongEvent& e : of_type(all, SongEventType::note))
            if (e.frame < frames) notes.push_back(e);
        EXPECT_TRUE(notes == c.notes) << "got\n" << describe(notes) << "want\n" << describe(c.notes);
    }
}

// Rows start every speed x tick length frames, and the spacing changes with the tempo, the
// speed and a pattern delay exactly where the pattern changes them.
TEST(Events, RowsStepBySpeedTimesTickLength) {
    const std::vector<std::string> rows = {
        "C-4 01 .. ...",   // 6 x 882
        "... .. .. F96",   // 150 BPM from this row on: 6 x 735
        "... .. .. F03",   // speed 3: 3 x 735
        "... .. .. EE2",   // three times as long: 9 x 735
        "... .. .. F20",   // 32 BPM: 3 x 3445
        "... .. .. F01",   // speed 1
        "... .. .. ...",
    };
    Loaded loaded(harness_module(1, rows));
    ASSERT_NE(loaded.song, nullptr);
    const std::vector<SongEvent> got = of_type(render_events(loaded.song, 60), SongEventType::row);
    struct Want {
        int64_t length;   // frames to the next row
        int32_t speed, bpm;
    };
    const Want want[] = {{6 * 882, 6, 125}, {6 * 735, 6, 150}, {3 * 735, 3, 150}, {9 * 735, 3, 150},
                         {3 * 3445, 3, 32}, {3445, 1, 32},     {3445, 1, 32}};
    ASSERT_GE(got.size(), std::size(want));
    int64_t frame = 0;
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(got[i].frame, frame);
        EXPECT_EQ(got[i].row, static_cast<int32_t>(i));
        EXPECT_EQ(got[i].speed, want[i].speed);
        EXPECT_EQ(got[i].bpm, want[i].bpm);
        frame += want[i].length;
    }
}

// Within a frame the row comes first, then the notes in channel order, whichever channel's
// effects finish first.
TEST(Events, ARowComesFirstThenItsNotesInChannelOrder) {
    Loaded loaded(harness_module(4, {"C-4 01 .. ... | ... .. .. ... | E-4 01 .. ED1 | G-4 01 .. ...",
                                     "C-5 01 .. ... | D-4 01 .. ... | ... .. .. ... | G-4 01 .. ..."}));
    ASSERT_NE(loaded.song, nullptr);
    std::vector<SongEvent> got = render_events(loaded.song, 13);
    std::vector<std::pair<int64_t, int>> seen;   // frame, channel (-1 the row)
    for (const SongEvent& e : got)
        if (e.frame < 12 * tick) seen.emplace_back(e.frame, e.type == SongEventType::row ? -1 : e.channel);
    const std::vector<std::pair<int64_t, int>> want = {{0, -1},        {0, 0},        {0, 3},        {tick, 2},
                                                       {6 * tick, -1}, {6 * tick, 0}, {6 * tick, 1}, {6 * tick, 3}};
    EXPECT_EQ(seen, want);
}

// On the writer's songs and the real ones: the first 600 blocks' events are the rows and
// triggers a tick-by-tick stepping finds, each at the sum of the tick lengths before it.
TEST(Events, RowsAndTriggersAreThoseOfTheTicksStepped) {
    std::vector<std::pair<std::string, Song*>> songs;
    for (int channels : {1, 8, 32})
        songs.emplace_back("busy " + std::to_string(channels), song_load_from_memory(xm_write(test_module_busy(channels))));
    for (bool linear : {true, false})
        songs.emplace_back(linear ? "corners linear" : "corners amiga", song_load_from_memory(xm_write(test_module_corners(linear))));
    const char* dir = std::getenv("WQ_REAL_MODULES");
    if (dir != nullptr && std::filesystem::is_directory(dir)) {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.path().extension() == ".xm") files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files) songs.emplace_back(file.filename().string(), song_load_file(file.c_str()).song);
    }
    constexpr int64_t blocks = 600;
    for (auto& [name, song] : songs) {
        SCOPED_TRACE(name);
        ASSERT_NE(song, nullptr);
        auto r = std::make_unique<Renderer>();
        ASSERT_TRUE(renderer_start(*r, song).ok());
        std::vector<SongEvent> rendered;
        for (const SongEvent& e : render_events(*r, blocks))
            if (e.type != SongEventType::end) rendered.push_back(e);
        EXPECT_EQ(renderer_events_lost(*r), 0);
        const std::vector<SongEvent> stepped = stepped_events(song, blocks * block_frames);
        ASSERT_EQ(rendered.size(), stepped.size());
        for (size_t i = 0; i < stepped.size(); ++i)
            ASSERT_TRUE(rendered[i] == stepped[i]) << "event " << i << "\ngot  " << describe(rendered[i])
                                                  << "want " << describe(stepped[i]);
        song_release(song);
    }
}

// The end of the first pass: once, in the block where song_length ends the pass, at the
// tick of the row the song comes back to (a row played before), ahead of that row's event.
// A seek, by row or time, gives from its block on the events a render from the start gives
// there, the end included only when the seek lands before it.
TEST(Events, PassEndAndSeeksGiveTheEventsOfTheRenderFromTheStart) {
    Loaded loaded(test_module_busy(8));
    ASSERT_NE(loaded.song, nullptr);
    const SongLength length = song_length(loaded.song);
    ASSERT_TRUE(length.returned);
    const int64_t blocks = length.blocks + 40;
    const std::vector<SongEvent> whole = render_events(loaded.song, blocks);

    const std::vector<SongEvent> ends = of_type(whole, SongEventType::end);
    ASSERT_EQ(ends.size(), 1u);
    const SongEvent end = ends[0];
    EXPECT_GE(end.frame, (length.blocks - 1) * block_frames);
    EXPECT_LT(end.frame, length.blocks * block_frames);
    const auto at = std::find(whole.begin(), whole.end(), end);
    ASSERT_NE(at + 1, whole.end());
    EXPECT_EQ(at[1].type, SongEventType::row);
    EXPECT_EQ(at[1].frame, end.frame);
    EXPECT_EQ(at[1].order, end.order);
    EXPECT_EQ(at[1].row, end.row);
    EXPECT_TRUE(std::any_of(whole.begin(), at, [&](const SongEvent& e) {
        return e.type == SongEventType::row && e.order == end.order && e.row == end.row;
    }));
    EXPECT_TRUE(at == whole.begin() || std::prev(at)->frame < end.frame);

    // Rows to seek to: rows of the pass, its first and its last before the end among them.
    std::vector<SongEvent> rows;
    for (auto e = whole.begin(); e != at; ++e)
        if (e->type == SongEventType::row) rows.push_back(*e);
    ASSERT_GT(rows.size(), 10u);
    const std::pair<int32_t, int32_t> row_targets[] = {
        {rows[0].order, rows[0].row}, {rows[rows.size() / 3].order, rows[rows.size() / 3].row},
        {rows[rows.size() / 2].order, rows[rows.size() / 2].row}, {rows.back().order, rows.back().row}};
    auto r = std::make_unique<Renderer>();
    ASSERT_TRUE(renderer_start(*r, loaded.song).ok());
    auto check_from_here = [&](const std::string& what) {
        SCOPED_TRACE(what);
        const int64_t from = renderer_position(*r).frame;
        const std::vector<SongEvent> got = render_events(*r, blocks - renderer_position(*r).block);
        std::vector<SongEvent> want;
        for (const SongEvent& e : whole)
            if (e.frame >= from) want.push_back(e);
        EXPECT_TRUE(got == want) << "from frame " << from << ": " << got.size() << " events, " << want.size()
                                 << " wanted";
    };
    for (auto [order, row] : row_targets) {
        ASSERT_TRUE(renderer_seek_row(*r, order, row));
        check_from_here("row " + std::to_string(order) + "/" + std::to_string(row));
    }
    for (double seconds : {0.0, 0.5, 3.3, static_cast<double>(end.frame) / 44100 - 0.01, length.seconds + 0.2}) {
        renderer_seek_time(*r, seconds);
        check_from_here("second " + std::to_string(seconds));
    }
}

// Reading frames in any pieces hands out an event once its frame has been handed out, and
// not before: the same events, in the same order, as whole blocks give.
TEST(Events, ReadsInPiecesHandOutEachEventOnceItsFrameIsRead) {
    Loaded loaded(test_module_busy(4));
    ASSERT_NE(loaded.song, nullptr);
    const std::vector<SongEvent> whole = render_events(loaded.song, 120);
    auto r = std::make_unique<Renderer>();
    ASSERT_TRUE(renderer_start(*r, loaded.song).ok());
    std::vector<SongEvent> got;
    std::vector<int16_t> pcm(2 * 3000);
    const int32_t pieces[] = {1, 100, 883, 2000, 7, 884, 0};
    int64_t frames = 0;
    for (int i = 0; frames + 3000 < 120 * block_frames; ++i) {
        const int32_t n = pieces[i % std::size(pieces)];
        frames += renderer_read_pcm16(*r, pcm.data(), n);
        SongEvent e[5];   // fewer than a row's events: a read picks up where the last stopped
        for (int32_t k; (k = renderer_read_events(*r, e, 5)) > 0;) got.insert(got.end(), e, e + k);
        const auto due = std::count_if(whole.begin(), whole.end(), [&](const SongEvent& w) { return w.frame < frames; });
        ASSERT_EQ(static_cast<int64_t>(got.size()), due) << "after " << frames << " frames";
    }
    ASSERT_TRUE(std::equal(got.begin(), got.end(), whole.begin()));
}

// A tempo far beyond 255 BPM (3 frames a tick) starts a row every tick, more than a block's
// queue holds, and a reader that waits ten blocks overfills the renderer's store: what does
// not fit is counted, what is handed out is in order and true.
TEST(Events, EventsBeyondTheRoomAreCountedAsLost) {
    XmModuleDesc desc = harness_module(1, {"C-4 01 .. ..."});
    desc.bpm = 32767;
    desc.speed = 1;
    Loaded loaded(desc);
    ASSERT_NE(loaded.song, nullptr);
    ASSERT_EQ(loaded.song->default_bpm, 32767);
    auto r = std::make_unique<Renderer>();
    ASSERT_TRUE(renderer_start(*r, loaded.song).ok());
    std::vector<SongEvent> got;
    std::vector<SongEvent> buffer(4096);
    auto read_all = [&] {
        for (int32_t n; (n = renderer_read_events(*r, buffer.data(), 4096)) > 0;)
            got.insert(got.end(), buffer.begin(), buffer.begin() + n);
    };
    renderer_next_block(*r, nullptr, nullptr);
    read_all();
    EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const SongEvent& e) { return e.type != SongEventType::end; }),
              event_queue_capacity);
    for (int b = 0; b < 10; ++b) renderer_next_block(*r, nullptr, nullptr);
    read_all();
    // The song comes back to its one row at once: its pass end is no sequencer event.
    std::vector<SongEvent> kept;
    for (const SongEvent& e : got)
        if (e.type != SongEventType::end) kept.push_back(e);
    const std::vector<SongEvent> stepped = stepped_events(loaded.song, 11 * block_frames);
    EXPECT_EQ(kept.size(), static_cast<size_t>(event_queue_capacity + renderer_event_capacity));
    EXPECT_EQ(static_cast<int64_t>(kept.size()) + renderer_events_lost(*r), static_cast<int64_t>(stepped.size()));
    // What was kept is what happened, in order: a subsequence of the stepped events.
    auto next = stepped.begin();
    for (const SongEvent& e : kept) {
        next = std::find(next, stepped.end(), e);
        ASSERT_NE(next, stepped.end()) << describe(e);
        ++next;
    }
}

SongEvent row_event(int64_t frame, int order, int pattern, int row, int speed, int bpm) {
    SongEvent e{};
    e.frame = frame;
    e.type = SongEventType::row;
    e.order = order;
    e.pattern = pattern;
    e.row = row;
    e.speed = speed;
    e.bpm = bpm;
    return e;
}

TEST(EventsJson, OneLineAnEventWithSecondsInShortestPlainDecimals) {
    SongEvent end{};
    end.frame = 158760000;
    end.type = SongEventType::end;
    end.order = 2;
    end.row = 16;
    const std::pair<SongEvent, const char*> cases[] = {
        {row_event(0, 0, 0, 0, 6, 125),
         "{\"frame\":0,\"seconds\":0,\"type\":\"row\",\"order\":0,\"pattern\":0,\"row\":0,\"speed\":6,\"bpm\":125}\n"},
        {row_event(5292, 255, 254, 255, 31, 32767),
         "{\"frame\":5292,\"seconds\":0.12,\"type\":\"row\",\"order\":255,\"pattern\":254,\"row\":255,"
         "\"speed\":31,\"bpm\":32767}\n"},
        {note_event(1, 31, 96, 128, 64),
         "{\"frame\":1,\"seconds\":0.000022675736961451248,\"type\":\"note\",\"channel\":31,\"note\":96,"
         "\"instrument\":128,\"volume\":64}\n"},
        {note_event(44100, 0, 1, 1, 0),
         "{\"frame\":44100,\"seconds\":1,\"type\":\"note\",\"channel\":0,\"note\":1,\"instrument\":1,\"volume\":0}\n"},
        {end, "{\"frame\":158760000,\"seconds\":3600,\"type\":\"end\",\"order\":2,\"row\":16}\n"},
    };
    for (const auto& [event, want] : cases) {
        char line[events_json_line_room];
        const size_t n = events_json_line(event, line, sizeof line);
        EXPECT_EQ(std::string(line), want);
        EXPECT_EQ(n, std::strlen(want));
        // One byte short of the line and its NUL: nothing, never a cut line.
        char short_line[events_json_line_room];
        EXPECT_EQ(events_json_line(event, short_line, n), 0u);
        EXPECT_STREQ(short_line, "");
    }
    SongEvent unknown{};
    char line[events_json_line_room];
    EXPECT_EQ(events_json_line(unknown, line, sizeof line), 0u);
}

// The seconds read back to frame / 44100 exactly and never take an exponent.
TEST(EventsJson, SecondsReadBackToTheSameDouble) {
    for (int64_t frame = 0; frame < int64_t{1} << 40; frame = frame * 3 + 7) {
        SongEvent e = row_event(frame, 0, 0, 0, 6, 125);
        char line[events_json_line_room];
        ASSERT_GT(events_json_line(e, line, sizeof line), 0u);
        const char* s = std::strstr(line, "\"seconds\":") + 10;
        const size_t digits = std::strspn(s, "0123456789.");
        ASSERT_EQ(s[digits], ',') << line;
        EXPECT_EQ(std::strtod(s, nullptr), static_cast<double>(frame) / 44100) << line;
    }
}

}  // namespace
