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
    for (int32_t order = 0; order < 256; order++)
        for (int32_t row = 0; row < 256; row++)
            ASSERT_EQ(show_file_picture(show, order, row, 7), picture_for_position(order, row, 7))
                << "order " << order << " row " << row;
}

TEST(ShowFile, CyclesCountFromTheirFirstRowAndUncoveredPositionsKeepThePicture) {
    ShowFile show;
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
    EXPECT_EQ(empty.end_line, 0);
}

TEST(ShowFile, LineEndsAndAByteOrderMarkAsAnyEditorWritesThem) {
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
    const Case cases[] = {
        {"order 0 show 0\nshow 1\n", "line 2: 'show' is not a line of a show file (order, orders, end or #)"},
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
        {"\r\n\r\nshow 1\r\n", "line 3: 'show' is not a line of a show file (order, orders, end or #)"},
        {"order 0 show 0\r\rshow 1", "line 3: 'show' is not a line of a show file (order, orders, end or #)"},
        // The text echoed is quoted where a terminal would obey it or a C string end: control
        // bytes, C1 controls and bytes that are not UTF-8; UTF-8 letters stay.
        {"order 1 show 1\x1b[2J", "line 1: '1\\x1b[2J' is not a picture of the pack (0 to 13)"},
        {"\x1b]0;title\a", "line 1: '\\x1b]0;title\\x07' is not a line of a show file (order, orders, end or #)"},
        {std::string("ord\0er 1 show 1", 15), "line 1: 'ord\\x00er' is not a line of a show file (order, orders, end or #)"},
        {"\x7f\xc2\x9b" "2J\xff\xc3", "line 1: '\\x7f\\xc2\\x9b2J\\xff\\xc3' is not a line of a show file (order, orders, end or #)"},
        {"ordre\xc3\xa9 1", "line 1: 'ordre\xc3\xa9' is not a line of a show file (order, orders, end or #)"},
        {"order 1 rows 0-\x9b", "line 1: '0-\\x9b' is not a row or a range of rows from 0 to 255 (as 0-31)"},
    };
    for (const Case& c : cases) {
        ShowFile show;
        show.end_order = 99;
        const ShowFileResult result = show_file_parse(c.text, show);
        EXPECT_EQ(result.reason, ShowFileError::bad_line) << c.text;
        EXPECT_EQ(result.text, c.error) << c.text;
        EXPECT_EQ(show.end_order, 99) << "changed by a refused file: " << c.text;
    }
}

TEST(ShowFile, AWordTooLongForTheMessageIsCutAtAWholeCharacter) {
    std::string letters;   // 'é' is two bytes: the cut falls on its first or its second
    for (int i = 0; i < 150; i++) letters += "\xc3\xa9";
    for (const std::string& word : {std::string(300, 'w'), "w" + letters, "wv" + letters}) {
        ShowFile show;
        const ShowFileResult result = show_file_parse(word + " 1\n", show);
        const std::string text = result.text;
        EXPECT_EQ(result.reason, ShowFileError::bad_line);
        EXPECT_EQ(text.compare(0, 9, "line 1: '"), 0) << text;
        ASSERT_GE(text.size(), sizeof result.text - 5) << text;
        EXPECT_EQ(text.substr(text.size() - 3), "...") << text;
        const uint8_t last = uint8_t(text[text.size() - 4]);   // no half of a character
        EXPECT_TRUE(last == 'w' || last == 0xa9) << text;
    }
}

TEST(ShowFile, ItsNameIsThePacksWithDotShow) {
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
    for (int64_t written = 0; written <= show_file_max_bytes; written += 64) std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
    struct Case {
        std::string path;
        ShowFileError reason;
        std::string text;
    };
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
