// The tick clock: tempo, row length, pattern delay, order wrap and odd song shapes,
// checked as the (order, row, tick) sequence a listener would hear.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "sequencer/voice.h"
#include "sequencer/channel.h"
#include "sequencer/tick_clock.h"
#include "support/tick_harness.h"

namespace {

// samples_per_tick must be floor(mix_rate * 5 / (bpm * 2)); the loop checks that floor by
// cross-multiplying in 64 bits. For example, 125 BPM gives 220500 / 250 = 882 frames, and 32 BPM
// gives 220500 / 64 = 3445.3, rounded down to 3445.
TEST(SetBpm, TickIsTwoAndAHalfSecondsOverBpmRoundedDown) {
    Playback song{};
    for (int32_t bpm = 1; bpm <= 1000; ++bpm) {
        set_bpm(&song, bpm);
        // The largest whole number of frames not longer than 2.5 / bpm seconds.
        const int64_t frames = song.samples_per_tick;
        EXPECT_LE(frames * bpm * 2, int64_t{mix_rate} * 5) << bpm;
        EXPECT_GT((frames + 1) * bpm * 2, int64_t{mix_rate} * 5) << bpm;
    }
    struct Case { int32_t bpm, frames; };
    for (const Case& c : {Case{125, 882}, Case{150, 735}, Case{32, 3445}, Case{255, 432}}) {
        set_bpm(&song, c.bpm);
        EXPECT_EQ(song.samples_per_tick, c.frames) << c.bpm;
    }
}

TEST(SetBpm, NonsenseTemposStillGiveATickOfAtLeastOneFrame) {
    Playback song{};
    // Zero, negative and huge tempos must still give a tick between one frame and the length at 1
    // BPM.
    for (int32_t bpm : {0, -1, -125, INT32_MIN, 200000, INT32_MAX}) {
        set_bpm(&song, bpm);
        EXPECT_GE(song.samples_per_tick, 1) << bpm;
        EXPECT_LE(song.samples_per_tick, mix_rate * 5 / 2) << bpm;
    }
}

using Position = std::tuple<int32_t, int32_t, int32_t>;   // order, row, tick
using Positions = std::vector<Position>;

Positions positions(const XmModuleDesc& module, int ticks) {
    HarnessPlayback play(module);
    Positions out;
    // A failed load records a failure and returns an empty list, so the caller's comparison fails
    // instead of ticking a null song.
    if (play.song() == nullptr) {
        ADD_FAILURE() << "module did not load";
        return out;
    }
    for (const TickSnapshot& t : play.run(ticks)) out.emplace_back(t.order, t.row, t.tick);
    return out;
}

// Each row played, in order, with the number of ticks it lasted. Checks that the ticks of
// every row count up from 0.
struct RowSpan {
    int32_t order, row, ticks;
    bool operator==(const RowSpan&) const = default;
};
std::ostream& operator<<(std::ostream& os, const RowSpan& r) {
    return os << "(" << r.order << "," << r.row << ":" << r.ticks << ")";
}
using RowSpans = std::vector<RowSpan>;

// Folds per-tick positions into spans: a tick 0 opens a new span, and every other tick must equal
// the span's count so far, so ticks 0, 1, 2 counting up is checked. A first tick other than 0
// leaves the list empty and stops.
RowSpans row_spans(const XmModuleDesc& module, int ticks) {
    RowSpans out;
    for (const auto& [order, row, tick] : positions(module, ticks)) {
        if (tick == 0) out.push_back({order, row, 0});
        EXPECT_FALSE(out.empty());
        if (out.empty()) break;
        EXPECT_EQ(tick, out.back().ticks) << order << " " << row;
        out.back().ticks++;
    }
    return out;
}

// One channel, `rows` rows; text fills rows from the top and the rest stay empty.
XmPatternDesc pattern(int rows, const std::vector<std::string>& text = {}) {
    return xm_pattern_from_text(1, text, static_cast<uint16_t>(rows));
}

XmModuleDesc module_of(std::vector<XmPatternDesc> patterns, std::vector<uint8_t> orders,
                       int speed = 3, int restart = 0) {
    // harness_module supplies the one instrument; its single pattern is then replaced.
    XmModuleDesc module = harness_module(1, {""});
    module.patterns = std::move(patterns);
    module.orders = std::move(orders);
    module.speed = static_cast<uint16_t>(speed);
    module.restart = static_cast<uint16_t>(restart);
    return module;
}

// Speed 3 and restart 1 with orders {0, 1, 0} over 2- and 3-row patterns. Order 0 plays 2 rows,
// order 1 plays 3, order 2 plays 2, and the wrap then goes to order 1, not 0. That makes 30 ticks
// and 10 rows.
TEST(TickClock, RowsLastSpeedTicksAndTheSongWrapsToTheRestartPosition) {
    const XmModuleDesc module = module_of({pattern(2), pattern(3)}, {0, 1, 0}, 3, 1);
    EXPECT_EQ(row_spans(module, 3 * 10), (RowSpans{{0, 0, 3}, {0, 1, 3}, {1, 0, 3}, {1, 1, 3},
                                                   {1, 2, 3}, {2, 0, 3}, {2, 1, 3}, {1, 0, 3},
                                                   {1, 1, 3}, {1, 2, 3}}));
}

// Speed 6, so run[5] is the last tick of row 0 and run[6] and run[12] open rows 1 and 2.
TEST(TickClock, DefaultTempoGivesRowsOfSixTicksOf882Frames) {
    HarnessPlayback play(module_of({pattern(4)}, {0}, 6));
    ASSERT_NE(play.song(), nullptr);
    EXPECT_EQ(play.state().samples_per_tick, 882);
    const std::vector<TickSnapshot> run = play.run(13);
    EXPECT_EQ(Position(run[5].order, run[5].row, run[5].tick), Position(0, 0, 5));
    EXPECT_EQ(Position(run[6].order, run[6].row, run[6].tick), Position(0, 1, 0));
    EXPECT_EQ(Position(run[12].order, run[12].row, run[12].tick), Position(0, 2, 0));
}

TEST(TickClock, PatternDelayLengthensOnlyItsRow) {
    // EE3 repeats row 0 three more times: 6 × (1 + 3) = 24 ticks. 37 ticks then end one tick into
    // the wrap back to row 0.
    const XmModuleDesc module = module_of({pattern(3, {"... .. .. EE3"})}, {0}, 6);
    EXPECT_EQ(row_spans(module, 24 + 6 + 6 + 1),
              (RowSpans{{0, 0, 24}, {0, 1, 6}, {0, 2, 6}, {0, 0, 1}}));
}

TEST(TickClock, SpeedOneAndZeroMakeEveryTickARowStart) {
    // Row 1 asks for a pattern delay of two rows: three ticks at speed 1, nothing at
    // speed 0 (its ticks are 2 x 0).
    struct Case { const char* speed_effect; RowSpans spans; };
    // At speed 1 the EE2 row lasts (1 + 2) × 1 = 3 ticks. At speed 0 every row, the delayed one
    // included, is a single tick.
    const Case cases[] = {
        {"F01", {{0, 0, 1}, {0, 1, 3}, {0, 2, 1}, {0, 3, 1}, {0, 0, 1}, {0, 1, 3}}},
        {"F00", {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 0, 1}, {0, 1, 1}}},
    };
    for (const Case& c : cases) {
        const XmModuleDesc module =
            module_of({pattern(4, {std::string("... .. .. ") + c.speed_effect, "... .. .. EE2"})}, {0}, 6);
        int ticks = 0;
        // The run length is the sum of the expected spans, so the run stops exactly at the last
        // expected span.
        for (const RowSpan& r : c.spans) ticks += r.ticks;
        EXPECT_EQ(row_spans(module, ticks), c.spans) << c.speed_effect;
    }
}

TEST(TickClock, JumpsTakeEffectAtTheNextRowStart) {
    // B02 on order 0 row 0; D01 on order 2 row 1 breaks to row 1 of the next order.
    const XmModuleDesc module = module_of(
        {pattern(3, {"... .. .. B02"}), pattern(3, {"", "... .. .. D01"})}, {0, 0, 1, 0}, 2);
    // At speed 2, B02 sends order 0 row 0 straight to order 2, which plays pattern 1. Its D01 then
    // lands on order 3 row 1, so the B02 on row 0 is not heard again until the song wraps to order
    // 0.
    EXPECT_EQ(row_spans(module, 2 * 6), (RowSpans{{0, 0, 2}, {2, 0, 2}, {2, 1, 2}, {3, 1, 2},
                                                  {3, 2, 2}, {0, 0, 2}}));
}

TEST(TickClock, OddSongShapesStayInsideTheTables) {
    struct Case { const char* name; XmModuleDesc module; RowSpans spans; };
    const Case cases[] = {
        // An order naming a pattern the module lacks plays 64 empty rows.
        {"missing pattern", module_of({pattern(1)}, {0, 3}, 1),
         [] {
             RowSpans r{{0, 0, 1}};
             // Speed 1, so each of the 64 empty rows is one tick, and order 1 is followed by the
             // wrap to order 0.
             for (int row = 0; row < 64; ++row) r.push_back({1, row, 1});
             r.push_back({0, 0, 1});
             return r;
         }()},
        // A break to a row beyond a short pattern plays that row, then moves on.
        {"break past the end", module_of({pattern(2, {"... .. .. D05"}), pattern(2)}, {0, 1, 1}, 1),
         {{0, 0, 1}, {1, 5, 1}, {2, 0, 1}, {2, 1, 1}, {0, 0, 1}}},
    };
    for (const Case& c : cases) {
        int ticks = 0;
        for (const RowSpan& r : c.spans) ticks += r.ticks;
        EXPECT_EQ(row_spans(c.module, ticks), c.spans) << c.name;
    }
}

// Songs the loader never returns: the clock must still keep every index in range.
TEST(TickClock, HandBuiltSongsBeyondTheLoaderLimits) {
    // Zero rows and no cell data; it serves as the only slot of every case that has one.
    Pattern empty_pattern{0, nullptr};
    struct Case { const char* name; int16_t length, restart; int32_t slots; uint8_t orders[3];
                  std::vector<int32_t> order_sequence; };
    // Speed 1 and patterns without rows make every tick start the next order. For length 3 with
    // restart 1 the orders run 0, 1, 2, 1, 2. A restart of 300 beyond length 2 wraps to 0. Order
    // entries 9 and 200, beyond the one slot, still advance the order.
    const Case cases[] = {
        {"nothing at all", 0, 0, 0, {0, 0, 0}, {0, 0, 0, 0}},
        {"rows of zero length", 3, 1, 1, {0, 0, 0}, {0, 1, 2, 1, 2}},
        {"restart outside the song", 2, 300, 1, {0, 0, 0}, {0, 1, 0, 1}},
        {"orders naming missing slots", 3, 0, 1, {9, 200, 0}, {0, 1, 2, 0}},
    };
    for (const Case& c : cases) {
        Song song{};
        song.patterns = c.slots > 0 ? &empty_pattern : nullptr;
        song.pattern_slots = c.slots;
        song.song_length = c.length;
        song.restart_position = c.restart;
        song.channel_count = 1;
        song.default_speed = 1;
        for (int i = 0; i < 3; ++i) song.order_table[i] = c.orders[i];
        auto play = std::make_unique<Playback>();
        // Starts directly on the hand-built Song, so none of the loader's checks apply.
        playback_start(play.get(), &song);
        std::vector<int32_t> orders;
        for (size_t i = 0; i < c.order_sequence.size(); ++i) {
            song_tick(play.get());
            orders.push_back(play->order);
            EXPECT_EQ(play->row, 0) << c.name;
        }
        EXPECT_EQ(orders, c.order_sequence) << c.name;
    }
}

}  // namespace
