// The picture a show file's "on note" lines put over the schedule, frame by frame, from a
// made-up stream of heard events: rows of 3 ticks at 125 BPM (882 frames a tick), then at
// 150 BPM (735) from the third row on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/note_pictures.h"

namespace {

SongEvent row_at(int64_t frame, int32_t row, int32_t bpm) {
    SongEvent e{};
    e.frame = frame;
    e.type = SongEventType::row;
    e.row = row;
    e.speed = 3;
    e.bpm = bpm;
    return e;
}

SongEvent note_at(int64_t frame, int32_t channel, int32_t note, int32_t instrument) {
    SongEvent e{};
    e.frame = frame;
    e.type = SongEventType::note;
    e.channel = uint8_t(channel);
    e.note = uint8_t(note);
    e.instrument = uint8_t(instrument);
    e.volume = 64;
    return e;
}

// Rows at 0, 2646, 5292 (the tempo goes to 150 there), 7497 and 9702. Channel 1 plays C-4
// (49) of instrument 2 on tick 1 of row 0; channel 2 plays note 60 of instrument 1 on tick
// 2 of row 1.
const std::vector<SongEvent> heard_events = {
    row_at(0, 0, 125),    note_at(882, 1, 49, 2), row_at(2646, 1, 125), note_at(4410, 2, 60, 1),
    row_at(5292, 2, 150), row_at(7497, 3, 150),   row_at(9702, 4, 150),
};

TEST(NotePictures, ANotesPictureFromItsFrameForItsRowsOrTicks) {
    struct At {
        int64_t frame;
        int32_t picture;   // the schedule's is 0
    };
    struct Case {
        const char* show;
        std::vector<At> frames;
    };
    const Case cases[] = {
        {"on note show 5",   // any note, until the next row starts; the second note anew
         {{0, 0}, {881, 0}, {882, 5}, {2645, 5}, {2646, 0}, {4409, 0}, {4410, 5}, {5291, 5}, {5292, 0}}},
        {"on note channel 1 show 5 for 2 rows", {{881, 0}, {882, 5}, {2646, 5}, {5291, 5}, {5292, 0}}},
        {"on note channel 1 show 5 for 4 ticks", {{882, 5}, {2646, 5}, {4409, 5}, {4410, 0}}},
        // Two ticks in row 0, three in row 1, the last at the new tempo.
        {"on note channel 1 show 5 for 6 ticks", {{882, 5}, {5292, 5}, {6026, 5}, {6027, 0}}},
        // The second note starts the picture again: one tick at 125 BPM, three at 150.
        {"on note show 5 for 4 ticks", {{4409, 5}, {4410, 5}, {7496, 5}, {7497, 0}}},
        {"on note channel 0 show 5", {{882, 0}, {4410, 0}}},
        {"on note instrument 2 notes C-4 show 5\non note notes 50-96 show 6", {{882, 5}, {4410, 6}, {5292, 0}}},
        {"on note show 5\non note channels 1-2 show 6", {{882, 6}, {2646, 0}, {4410, 6}}},
        {"on note channel 2 show 7 for 256 rows", {{4409, 0}, {4410, 7}, {9702, 7}, {1000000, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.show);
        ShowFile show;
        ASSERT_TRUE(show_file_parse(c.show, show).ok());
        NoteWatch watch;
        size_t taken = 0;
        for (const At& at : c.frames) {
            // The player hands out an event once its frame is heard.
            while (taken < heard_events.size() && heard_events[taken].frame <= at.frame)
                note_watch_take(watch, show, heard_events[taken++]);
            EXPECT_EQ(note_watch_picture(watch, at.frame, 0), at.picture) << "frame " << at.frame;
        }
    }
}

TEST(NotePictures, ANoteTakenBeforeItsFrameIsHeardWaitsForIt) {
    ShowFile show;
    ASSERT_TRUE(show_file_parse("on note show 5 for 1 tick", show).ok());
    NoteWatch watch;
    for (size_t i = 0; i < 2; i++) note_watch_take(watch, show, heard_events[i]);
    EXPECT_EQ(note_watch_picture(watch, 881, 3), 3);
    EXPECT_EQ(note_watch_picture(watch, 882, 3), 5);
    EXPECT_EQ(note_watch_picture(watch, 1763, 3), 5);
    EXPECT_EQ(note_watch_picture(watch, 1764, 3), 3);
}

}  // namespace
