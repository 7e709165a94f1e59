/*
 * Tests the show-file parser and its lookups. show_file_parse turns text into a ShowFile holding
 * picture cycles per order and row range, note rules, and an end that is either a position or "end
 * song", along with the line it came from. show_file_picture answers per (order, row) and
 * show_file_note_rule answers per played note. show_file_path_for_pack derives the file's name
 * from the pack's, and show_file_load reads a file from disk under open and size checks. The first
 * test pins the parser to picture_for_position over all 256×256 positions, so the text form and
 * the built-in schedule must keep the same cycle rules. Error messages are compared whole, with
 * the line number and the quoted word.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>
#include "app/show_file.h"
#include "app/slideshow.h"

namespace {

// The built-in schedule, written as a show file.
const char* const built_in_schedule =
    "# the default show\n"
    "order 0 show 0 1\n"
    "order 1 show 4x8 0x4 1x4\n"
    "order 2 show 2 3\n"
    "order 3 show 4\n"
    "order 3 rows 48-255 show 5   # a later line wins where lines overlap\n"
    "orders 4 show 6 7\n"
    "orders 5-5 show 8 9\n"
    "order 6 show 0 1\n"
    "order 7 rows 0-31 show 2 3\n"
    "order 7 rows 32-255 show 6 7\n"
    "order 8 rows 0-31 show 8 9\n"
    "order 8 rows 32-255 show 0 1\n"
    "order 9 show 10x8 11x8 12x8 13x8\n"
    "end 10 31\n";

TEST(ShowFile, TheBuiltInScheduleWrittenAsAFileGivesTheSamePictures) {
    ShowFile show;
    ASSERT_TRUE(show_file_parse(built_in_schedule, show).ok());
    EXPECT_FALSE(show.end_with_song);
    EXPECT_EQ(show.end_order, end_order);
    EXPECT_EQ(show.end_row, end_row);
    EXPECT_EQ(show.end_line, 15);
    // Orders 10 to 255 are covered by no line, so both sides must return the previous picture, 7,
    // there; any difference in cycle lengths or in the order in which overlapping lines are
    // applied shows up as a failing position.
    for (int32_t order = 0; order < 256; order++)
        for (int32_t row = 0; row < 256; row++)
            ASSERT_EQ(show_file_picture(show, order, row, 7), picture_for_position(order, row, 7))
                << "order " << order << " row " << row;
}

TEST(ShowFile, CyclesCountFromTheirFirstRowAndUncoveredPositionsKeepThePicture) {
    ShowFile show;
    // The cycle is 5 for 2 rows, 9 for 4 rows (a picture without a count holds four rows, as in
    // "show 0 1"), then 12 for 1 row: 7 rows starting at row 6. So row 12 is offset 6 and shows
    // 12, and row 13 is offset 7, which wraps back to 5. Rows 5 and 14, orders 1, 4 and -1, and
    // row 256 lie outside the line and keep the previous picture, 13. The CR LF ending is also
    // accepted here.
    ASSERT_TRUE(show_file_parse("orders 2-3 rows 6-13 show 5x2 9 12x1\r\nend song\n", show).ok());
    EXPECT_TRUE(show.end_with_song);
    struct Case {
        int32_t order, row, picture;
    };
    const Case cases[] = {
        {2, 5, 13},  {2, 6, 5},  {2, 7, 5},  {2, 8, 9},  {2, 11, 9}, {2, 12, 12}, {2, 13, 5},
        {3, 14, 13}, {3, 6, 5},  {1, 6, 13}, {4, 6, 13}, {-1, 6, 13}, {2, 256, 13},
    };
    for (const Case& c : cases)
        EXPECT_EQ(show_file_picture(show, c.order, c.row, 13), c.picture) << c.order << "/" << c.row;

    // No picture lines: the built-in schedule stands, and the end is the song's by default.
    ShowFile empty;
    ASSERT_TRUE(show_file_parse("# nothing but a comment\n\n", empty).ok());
    EXPECT_TRUE(empty.pictures.empty());
    EXPECT_TRUE(empty.end_with_song);
    // end_line stays 0 when no end line was read.
    EXPECT_EQ(empty.end_line, 0);
}

TEST(ShowFile, LineEndsAndAByteOrderMarkAsAnyEditorWritesThem) {
    // The same two lines with LF, CR LF and lone CR endings, with and without a leading byte order
    // mark, and with no final line end. Every form must give end_line 2, so the mark adds no line
    // and a lone CR ends one.
    const char* const texts[] = {
        "order 2 show 5\nend 3 4\n",
        "\xEF\xBB\xBForder 2 show 5\nend 3 4\n",
        "order 2 show 5\r\nend 3 4\r\n",
        "order 2 show 5\rend 3 4\r",
        "\xEF\xBB\xBForder 2 show 5\r\nend 3 4",
    };
    for (const char* text : texts) {
        ShowFile show;
        const ShowFileResult result = show_file_parse(text, show);
        ASSERT_TRUE(result.ok()) << text << ": " << result.text;
        EXPECT_EQ(show_file_picture(show, 2, 0, 13), 5) << text;
        EXPECT_EQ(show.end_order, 3) << text;
        EXPECT_EQ(show.end_row, 4) << text;
        EXPECT_EQ(show.end_line, 2) << text;
    }
}

TEST(ShowFile, BadLinesAreRefusedWithTheirNumber) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Each case gives the whole expected message. A missing word is quoted as ''. In "1 x2" the
    // text before 'x' is empty, so the empty picture is reported rather than "x2". A second end
    // names the line of the first.
    const Case cases[] = {
        {"order 0 show 0\nshow 1\n", "line 2: 'show' is not a line of a show file (order, orders, on, end or #)"},
        {"order 256 show 0", "line 1: '256' is not an order or a range of orders from 0 to 255 (as 3 or 3-5)"},
        {"order -1 show 0", "line 1: '-1' is not an order or a range of orders from 0 to 255 (as 3 or 3-5)"},
        {"order", "line 1: '' is not an order or a range of orders from 0 to 255 (as 3 or 3-5)"},
        {"orders 5-2 show 0", "line 1: the orders 5-2 run backwards"},
        {"order 1 rows 9-8 show 0", "line 1: the rows 9-8 run backwards"},
        {"order 1 rows 0-300 show 0", "line 1: '0-300' is not a row or a range of rows from 0 to 255 (as 0-31)"},
        {"order 1 rows", "line 1: '' is not a row or a range of rows from 0 to 255 (as 0-31)"},
        {"order 1 pictures 0", "line 1: 'pictures' where 'rows' or 'show' should be"},
        {"order 1", "line 1: no 'show' and pictures"},
        {"\n\norder 1 show", "line 3: no pictures after 'show'"},
        {"order 1 show 14", "line 1: '14' is not a picture of the pack (0 to 13)"},
        {"order 1 show 1 x2", "line 1: '' is not a picture of the pack (0 to 13)"},
        {"order 1 show 1x0", "line 1: '1x0': a picture holds for 1 to 256 rows (as 3x8)"},
        {"order 1 show 1x257", "line 1: '1x257': a picture holds for 1 to 256 rows (as 3x8)"},
        {"end 10", "line 1: an end is 'end song' or 'end ORDER ROW' (as end 10 31)"},
        {"end 10 31 2", "line 1: an end is 'end song' or 'end ORDER ROW' (as end 10 31)"},
        {"end songs", "line 1: an end is 'end song' or 'end ORDER ROW' (as end 10 31)"},
        {"end song\n# again\nend 3 0\n", "line 3: a second end (the first is on line 1)"},
        // Line numbers count CR LF as one line end and a lone CR as one.
        {"\r\n\r\nshow 1\r\n", "line 3: 'show' is not a line of a show file (order, orders, on, end or #)"},
        {"order 0 show 0\r\rshow 1", "line 3: 'show' is not a line of a show file (order, orders, on, end or #)"},
        // The text echoed is quoted where a terminal would obey it or a C string end: control
        // bytes, C1 controls and bytes that are not UTF-8; UTF-8 letters stay.
        {"order 1 show 1\x1b[2J", "line 1: '1\\x1b[2J' is not a picture of the pack (0 to 13)"},
        {"\x1b]0;title\a", "line 1: '\\x1b]0;title\\x07' is not a line of a show file (order, orders, on, end or #)"},
        {std::string("ord\0er 1 show 1", 15), "line 1: 'ord\\x00er' is not a line of a show file (order, orders, on, end or #)"},
        {"\x7f\xc2\x9b" "2J\xff\xc3", "line 1: '\\x7f\\xc2\\x9b2J\\xff\\xc3' is not a line of a show file (order, orders, on, end or #)"},
        {"ordre\xc3\xa9 1", "line 1: 'ordre\xc3\xa9' is not a line of a show file (order, orders, on, end or #)"},
        {"order 1 rows 0-\x9b", "line 1: '0-\\x9b' is not a row or a range of rows from 0 to 255 (as 0-31)"},
        // "on note" lines.
        {"on", "line 1: no 'note' after 'on'"},
        {"on notes show 1", "line 1: 'notes' where 'note' should be (as on note show 3)"},
        {"on note", "line 1: no 'show' and picture"},
        {"on note channel 2", "line 1: no 'show' and picture"},
        {"on note show", "line 1: no picture after 'show'"},
        {"on note show 14", "line 1: '14' is not a picture of the pack (0 to 13)"},
        {"on note show 3 4", "line 1: '4' where 'for' or the end of the line should be (a note shows one picture)"},
        {"on note volume 3 show 1", "line 1: 'volume' where 'channel', 'instrument', 'notes' or 'show' should be"},
        {"on note channel 32 show 1", "line 1: '32' is not a channel or a range of channels from 0 to 31 (as 0 or 0-3)"},
        {"on note channel show 1", "line 1: 'show' is not a channel or a range of channels from 0 to 31 (as 0 or 0-3)"},
        {"on note channels 3-1 show 1", "line 1: the channels 3-1 run backwards"},
        {"on note instrument 0 show 1", "line 1: '0' is not an instrument or a range of instruments from 1 to 128 (as 2 or 1-4)"},
        {"on note instrument 129 show 1", "line 1: '129' is not an instrument or a range of instruments from 1 to 128 (as 2 or 1-4)"},
        {"on note instruments 4-2 show 1", "line 1: the instruments 4-2 run backwards"},
        {"on note channel 1 channel 2 show 1", "line 1: a second 'channel' in one line"},
        {"on note notes 0 show 1", "line 1: '0' is not a note or a range of notes, 1 to 96 or C-0 to B-7 (as C-4 or C-4-B-4)"},
        {"on note notes 97 show 1", "line 1: '97' is not a note or a range of notes, 1 to 96 or C-0 to B-7 (as C-4 or C-4-B-4)"},
        {"on note notes C-8 show 1", "line 1: 'C-8' is not a note or a range of notes, 1 to 96 or C-0 to B-7 (as C-4 or C-4-B-4)"},
        {"on note notes H-4 show 1", "line 1: 'H-4' is not a note or a range of notes, 1 to 96 or C-0 to B-7 (as C-4 or C-4-B-4)"},
        {"on note notes Cb4 show 1", "line 1: 'Cb4' is not a note or a range of notes, 1 to 96 or C-0 to B-7 (as C-4 or C-4-B-4)"},
        {"on note notes C-4B-4 show 1", "line 1: 'C-4B-4' is not a note or a range of notes, 1 to 96 or C-0 to B-7 (as C-4 or C-4-B-4)"},
        {"on note notes C-4- show 1", "line 1: 'C-4-' is not a note or a range of notes, 1 to 96 or C-0 to B-7 (as C-4 or C-4-B-4)"},
        {"on note notes B-4-C-4 show 1", "line 1: the notes B-4-C-4 run backwards"},
        {"on note show 1 for", "line 1: '': a note's picture stays for 1 to 256 rows or ticks (as for 2 rows)"},
        {"on note show 1 for 0 rows", "line 1: '0': a note's picture stays for 1 to 256 rows or ticks (as for 2 rows)"},
        {"on note show 1 for 257 ticks", "line 1: '257': a note's picture stays for 1 to 256 rows or ticks (as for 2 rows)"},
        {"on note show 1 for 2", "line 1: '' where 'rows' or 'ticks' should be"},
        {"on note show 1 for 2 beats", "line 1: 'beats' where 'rows' or 'ticks' should be"},
        {"on note show 1 for 2 rows now", "line 1: 'now' after the end of the line"},
    };
    // end_order is preset to 99 before each parse, so a refused text must leave it unchanged: the
    // parser may not commit the end to the target before the text is accepted.
    for (const Case& c : cases) {
        ShowFile show;
        show.end_order = 99;
        const ShowFileResult result = show_file_parse(c.text, show);
        EXPECT_EQ(result.reason, ShowFileError::bad_line) << c.text;
        EXPECT_EQ(result.text, c.error) << c.text;
        EXPECT_EQ(show.end_order, 99) << "changed by a refused file: " << c.text;
    }
}

// Which line takes a note (channel from 0, note 1..96, instrument from 1), and for how long.
TEST(ShowFile, OnNoteLinesTakeTheNotesTheirFiltersName) {
    // Notes are numbered C-0 = 1 upward by semitone, so C-4 = 4·12 + 1 = 49, B-4 = 60 and F-2 =
    // 2·12 + 5 + 1 = 30. The lowercase "f-2" and the singular "note 62" are accepted.
    const char* const text =
        "order 0 show 1              # a schedule beside them\n"
        "on note show 2              # any note: one row\n"
        "on note channel 3 show 3 for 2 rows\n"
        "on note notes C-4-B-4 instrument 2 channels 0-1 show 4 for 12 ticks\n"
        "on note   note 62   show 5 for 1 tick\n"
        "on note notes 1-12 show 6\n"
        "on note notes f-2 show 7\n";
    ShowFile show;
    const ShowFileResult result = show_file_parse(text, show);
    ASSERT_TRUE(result.ok()) << result.text;
    EXPECT_EQ(show_file_picture(show, 0, 0, 13), 1);
    // Only the six "on" lines become note rules; the "order" line feeds the picture schedule.
    ASSERT_EQ(show.note_rules.size(), 6u);
    struct Case {
        int32_t channel, note, instrument;
        int32_t picture;
        int32_t length;
        bool in_ticks;
    };
    // Where several lines match, the last one wins. Channel 3, note 40 matches "any note" and
    // "channel 3", giving 3. Channel 3, note 62 also matches "note 62", giving 5. Channel 3, note
    // 12 matches "notes 1-12", giving 6, but note 13 falls back to channel 3's rule. A miss on one
    // filter also falls back: note 48 is below C-4, instrument 3 is not 2, and channel 2 is
    // outside 0-1, and each of these drops to the any-note line. With no "for", a rule lasts one
    // row, not ticks.
    const Case cases[] = {
        {5, 40, 9, 2, 1, false},    {3, 40, 9, 3, 2, false},    {0, 49, 2, 4, 12, true},
        {1, 60, 2, 4, 12, true},    {1, 61, 2, 2, 1, false},    {2, 49, 2, 2, 1, false},
        {0, 48, 2, 2, 1, false},    {0, 49, 3, 2, 1, false},    {3, 62, 1, 5, 1, true},
        {31, 1, 128, 6, 1, false},  {3, 12, 1, 6, 1, false},    {3, 13, 1, 3, 2, false},
        {0, 30, 1, 7, 1, false},    {0, 96, 1, 2, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel << " note " << c.note << " instrument " << c.instrument);
        const NoteRule* rule = show_file_note_rule(show, c.channel, c.note, c.instrument);
        ASSERT_NE(rule, nullptr);
        EXPECT_EQ(rule->picture, c.picture);
        EXPECT_EQ(rule->length, c.length);
        EXPECT_EQ(rule->in_ticks, c.in_ticks);
    }
    ShowFile narrow;
    ASSERT_TRUE(show_file_parse("on note channel 4 instrument 1-3 notes 96 show 0", narrow).ok());
    EXPECT_TRUE(narrow.pictures.empty());   // the built-in schedule stands beside note lines
    // A rule matches only when channel, note and instrument all lie in its ranges; each of the
    // three misses below breaks exactly one filter.
    EXPECT_NE(show_file_note_rule(narrow, 4, 96, 3), nullptr);
    struct Missed {
        int32_t channel, note, instrument;
    };
    for (const Missed m : {Missed{3, 96, 3}, Missed{4, 95, 3}, Missed{4, 96, 4}})
        EXPECT_EQ(show_file_note_rule(narrow, m.channel, m.note, m.instrument), nullptr) << m.channel << " " << m.note;
}

TEST(ShowFile, AWordTooLongForTheMessageIsCutAtAWholeCharacter) {
    std::string letters;   // 'é' is two bytes: the cut falls on its first or its second
    for (int i = 0; i < 150; i++) letters += "\xc3\xa9";
    // The three words are 300 ASCII bytes, 'w' followed by 150 two-byte characters, and 'wv'
    // followed by the same characters. Shifting the start by one byte moves the cut onto either
    // byte of a pair.
    for (const std::string& word : {std::string(300, 'w'), "w" + letters, "wv" + letters}) {
        ShowFile show;
        const ShowFileResult result = show_file_parse(word + " 1\n", show);
        const std::string text = result.text;
        EXPECT_EQ(result.reason, ShowFileError::bad_line);
        EXPECT_EQ(text.compare(0, 9, "line 1: '"), 0) << text;
        // result.text is a fixed-size array. The message must fill it to within 5 bytes, so the
        // cut is made no earlier than the space requires, and it ends in "...".
        ASSERT_GE(text.size(), sizeof result.text - 5) << text;
        EXPECT_EQ(text.substr(text.size() - 3), "...") << text;
        const uint8_t last = uint8_t(text[text.size() - 4]);   // no half of a character
        // The byte before "..." must be 'w' or the trailing byte of a pair, never a lead byte left
        // without its partner.
        EXPECT_TRUE(last == 'w' || last == 0xa9) << text;
    }
}

TEST(ShowFile, ItsNameIsThePacksWithDotShow) {
    // The extension of the last path component is replaced by ".show". "dir.v2/pictures" has no
    // extension in its last component, so ".show" is appended and the folder's dot is left alone.
    EXPECT_EQ(show_file_path_for_pack("wq.dat"), "wq.show");
    EXPECT_EQ(show_file_path_for_pack("dir/holiday.pack"), "dir/holiday.show");
    EXPECT_EQ(show_file_path_for_pack("dir.v2/pictures"), "dir.v2/pictures.show");
    // A pack named *.show is never its own show file: it has none beside it.
    EXPECT_EQ(show_file_path_for_pack("pictures.show"), "");
    EXPECT_EQ(show_file_path_for_pack("dir/wq.show"), "");
}

TEST(ShowFile, FilesThatCannotBeReadOrAreTooLargeAreRefused) {
    const std::string folder = testing::TempDir();
    const std::string big = folder + "show_file_test_big.show";
    std::FILE* file = std::fopen(big.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // Comment lines to one byte past the cap.
    const std::string line(63, '#');
    // Each line is 64 bytes (63 '#' plus a newline), and writing goes on while written is at most
    // the cap. With the 65536 the expected message names, that is written = 0, 64, … 65536: 1025
    // lines, 65600 bytes.
    for (int64_t written = 0; written <= show_file_max_bytes; written += 64) std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
    struct Case {
        std::string path;
        ShowFileError reason;
        std::string text;
    };
    // A folder and a missing path are both cannot_open, but with different reasons; the oversized
    // file is too_large.
    const Case cases[] = {
        {folder, ShowFileError::cannot_open, "cannot open: is a folder"},
        {folder + "show_file_test_none.show", ShowFileError::cannot_open, "cannot open: No such file or directory"},
        {big, ShowFileError::too_large, "larger than 65536 bytes"},
    };
    for (const Case& c : cases) {
        ShowFile show;
        const ShowFileResult result = show_file_load(c.path, show);
        EXPECT_EQ(result.reason, c.reason) << c.path;
        EXPECT_EQ(result.text, c.text) << c.path;
    }
    std::remove(big.c_str());
}

}  // namespace
