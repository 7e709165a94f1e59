// Runs the xminfo program on modules written by the XM writer and checks what it prints.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "writer/mod_writer.h"
#include "writer/xm_writer.h"

namespace {

struct ToolRun {
    int exit_code;
    std::string out;
    std::string err;
};

// Reads the whole file at path into a string and returns it.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// WQ_BIN_DIR when set; otherwise bin/ next to this test's own tests/ folder in the build tree.
std::string bin_dir() {
    // The WQ_BIN_DIR variable takes precedence over the executable's location.
    if (const char* bin = std::getenv("WQ_BIN_DIR")) return bin;
    std::error_code error;
    // /proc/self/exe names the test binary itself; two parent_path steps drop its file name and
    // its tests folder, so /build/tests/xminfo_test gives /build/bin. If the link cannot be read,
    // the relative "bin" is used.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("bin") : (self.parent_path().parent_path() / "bin").string();
}

// Runs xminfo through the shell, sends stdout and stderr to temporary files, reads both back and
// deletes the files. options goes in unquoted, so it may hold several flags; the module path is
// put between single quotes.
ToolRun run_xminfo(const std::string& module_path, const std::string& options = "") {
    std::string bin = bin_dir();
    std::string dir = ::testing::TempDir();
    // ctest runs each test case as its own process, possibly at the same time.
    std::string tag = std::to_string(getpid());
    // The process id in both file names keeps test cases that run at the same time from writing
    // over each other's output.
    std::string out = dir + "xminfo_out_" + tag + ".txt", err = dir + "xminfo_err_" + tag + ".txt";
    std::string command = bin + "/xminfo " + options + " '" + module_path + "' >" + out + " 2>" + err;
    int status = std::system(command.c_str());
    // WIFEXITED is false when the tool was ended by a signal; exit_code is then -1, so checks for
    // 0 or 1 fail.
    ToolRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
    std::remove(out.c_str());
    std::remove(err.c_str());
    return run;
}

// Writes the module under a name tagged with the process id. EXPECT_TRUE is used because a
// function that returns a value cannot use ASSERT; if the write fails, the later xminfo run shows
// the cause.
std::string write_module(const XmModuleDesc& desc, const std::string& name) {
    std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
    EXPECT_TRUE(xm_write_file(path, desc));
    return path;
}

// Compares whole lines, so an expected line must match its spacing and column alignment exactly,
// not just appear inside some longer line.
bool has_line(const std::string& text, const std::string& line) {
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (l == line) return true;
    return false;
}

// The orders name pattern 2, which the file does not hold, so the tool counts 3 patterns and shows
// pattern 2 with 64 rows. The effect tally counts A01 and A00 as A:2 and E61 and E62 as E6:2. The
// volume column holds 40 (volume), 65 (slide down) and C8 (panning).
TEST(XmInfo, DescribesAModule) {
    XmModuleDesc m;
    m.name = "Info Song";
    m.channels = 3;
    m.orders = {0, 1, 0, 2};
    m.restart = 1;
    m.linear = false;
    m.speed = 5;
    m.bpm = 140;
    m.patterns = {xm_pattern_from_text(3, {"C-4 01 40 A01 | D-4 02 .. E61 | ... .. C8 F06",
                                           "... .. 65 A00 | ... .. .. E62 | ... .. .. ..."},
                                       32),
                  xm_pattern_from_text(3, {"=== .. .. ..."}, 16)};
    // A loop starting at 1 and 4 long is printed as "ping-pong 1+4". Fadeout 256 is expected to
    // show as 512.
    XmInstrumentDesc ins = xm_instrument(xm_sample_16bit({1, 2, 3, 4, 5, 6}, XmLoop::pingpong, 1, 4));
    ins.samples[0].volume = 48;
    ins.samples[0].finetune = -16;
    ins.samples[0].relative_note = 12;
    ins.samples.push_back(xm_sample_8bit({1, 2, 3}));
    ins.name = "Lead";
    ins.samples[0].name = "lead loop";
    // The \x01 byte checks that sample names are escaped the same way as other quoted names.
    ins.samples[1].name = "click\x01";
    ins.volume_envelope = xm_envelope({{0, 64}, {4, 32}, {8, 0}}, 1);
    ins.fadeout = 256;
    // The empty second instrument covers the short line for an instrument with no samples.
    m.instruments = {ins, XmInstrumentDesc{}};
    ToolRun r = run_xminfo(write_module(m, "info.xm"));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const char* const lines[] = {
        "Name           Info Song",
        "Format         XM, 3 channels",
        "Frequencies    Amiga",
        "Tempo          speed 5, 140 BPM",
        "Orders         4, restart at 1",
        "                 0   1   0   2",
        "Patterns       3: 2 in the file, 3 named by the orders",
        "                 0: 32 rows   1: 16 rows   2: 64 rows",
        "Instruments    2",
        "    1  \"Lead\"  samples 2, fadeout 512, volume envelope 3 points, sustain 1, panning envelope off",
        "       sample     length  bits  loop                     volume finetune relnote panning  name",
        "       0               6    16  ping-pong 1+4                48      -16      12     128  \"lead loop\"",
        "       1               3     8  none                         64        0       0     128  \"click\\x01\"",
        "    2  \"\"  samples 0, fadeout 0, volume envelope off, panning envelope off",
        "Effects        A:2 E6:2 F:1",
        "Volume column  panning:1, slide down:1, volume:1",
    };
    // On failure the message shows the missing line and the whole output.
    for (const char* line : lines) EXPECT_TRUE(has_line(r.out, line)) << "missing: " << line << "\n" << r.out;
    // One pass, where xmrender's render once through ends.
    EXPECT_NE(r.out.find("\nDuration       0:"), std::string::npos) << r.out;
    // Only the block size is checked exactly; the duration is checked just for its "0:" start.
    EXPECT_NE(r.out.find(" blocks of 884 frames\n"), std::string::npos) << r.out;
}

std::string write_bytes(const std::vector<uint8_t>& bytes, const std::string& name) {
    std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

// A MOD is described as the XM it was converted to, under its tag, whatever its file's
// name; a MOD of a kind the player does not read gets the loader's reason.
TEST(XmInfo, DescribesAModByItsTag) {
    // The file is named tune.data, so the tool must recognise a MOD by its tag, not by its
    // extension. The one cell uses effect F with parameter 00, which gives "F:1". Finetune 0x0E is
    // expected as -32. Loop start 2 and length 4 are expected as "4+8", twice their values. The
    // tool lists 31 instruments even though only one sample is set.
    ModModuleDesc m;
    m.title = "a mod";
    m.patterns = {ModPatternDesc{{ModCell{428, 1, 0xF, 0x00}}}};
    ModSampleDesc s;
    s.name = "bass";
    s.data.assign(20, 5);
    s.finetune = 0x0E;
    s.loop_start = 2;
    s.loop_length = 4;
    m.samples = {s};
    ToolRun r = run_xminfo(write_bytes(mod_write(m), "tune.data"));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const char* const lines[] = {
        "Name           a mod",
        "Format         MOD (M.K.), 4 channels",
        "Frequencies    Amiga",
        "Tempo          speed 6, 125 BPM",
        "Instruments    31",
        "    1  \"bass\"  samples 1, fadeout 0, volume envelope off, panning envelope off",
        "       0              20     8  forward 4+8                  64      -32       0     128  \"bass\"",
        "Effects        F:1",
    };
    for (const char* line : lines) EXPECT_TRUE(has_line(r.out, line)) << "missing: " << line << "\n" << r.out;

    // The same module with tag FLT8 must be refused: exit code 1, nothing on stdout, and the
    // loader's reason on stderr.
    m.tag = "FLT8";
    const std::string refused = write_bytes(mod_write(m), "flt8.mod");
    r = run_xminfo(refused);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "xminfo: " + refused +
                         ": MOD tag \"FLT8\" is not read (this player reads M.K., M!K!, M&K!, FLT4, 4CHN, N.T., 6CHN, "
                         "8CHN, OCTA, CD81, xCHN, xxCH and xxCN)\n");
}

// Names between quotes are escaped, so that a --brief line can be taken apart: the song's,
// the tracker's, and in the full description the instruments'.
TEST(XmInfo, EscapesQuotedNames) {
    // Each case gives a name and how it should appear between quotes. A quote or a backslash gets
    // a backslash in front. A tab, 0x7f and bytes above 0x7f become \xNN. The trailing spaces
    // after "\xe9t\xe9" are not shown.
    struct Case {
        const char* name;
        const char* shown;
    } const cases[] = {
        {"plain", "plain"},
        {"\"Critical\"", "\\\"Critical\\\""},
        {"back\\slash", "back\\\\slash"},
        {"tab\there\x7f", "tab\\x09here\\x7f"},
        {"\xe9t\xe9  ", "\\xe9t\\xe9"},
        {"ends in \\", "ends in \\\\"},
    };
    for (const Case& c : cases) {
        XmModuleDesc m;
        m.name = c.name;
        m.tracker_name = c.name;
        m.channels = 2;
        m.orders = {0};
        m.patterns = {xm_pattern_from_text(2, {"... .. .. ... | ... .. .. ..."}, 4)};
        XmInstrumentDesc ins = xm_instrument(xm_sample_8bit({1, 2, 3}));
        ins.name = c.name;
        m.instruments = {ins};
        const std::string path = write_module(m, "names.xm");
        const ToolRun brief = run_xminfo(path, "--brief");
        ASSERT_EQ(brief.exit_code, 0) << brief.err;
        const std::string quoted = std::string("\"") + c.shown + "\"";
        // In --brief output, the song name is followed by "  2 ch  "; the tracker name ends its
        // line, which the next check looks for.
        EXPECT_NE(brief.out.find("  " + quoted + "  2 ch  "), std::string::npos) << c.name << ": " << brief.out;
        EXPECT_NE(brief.out.find("  " + quoted + "\n"), std::string::npos) << c.name << ": " << brief.out;
        const ToolRun full = run_xminfo(path);
        // The same escaping applies to the instrument's name in the full description.
        EXPECT_NE(full.out.find("    1  " + quoted + "  samples 1,"), std::string::npos) << c.name << ": " << full.out;
    }
}

TEST(XmInfo, SaysWhatTheLoaderSays) {
    XmModuleDesc bad;
    // A signature one character off must be rejected as not an XM module.
    bad.signature = "Extended Modula: ";
    XmModuleDesc wide;
    wide.patterns.push_back(XmPatternDesc{});
    // 64 channels is past the tool's limit of 32.
    wide.channel_count = 64;
    struct Case {
        std::string path;
        std::string message;
    };
    // No process-id tag is needed because this file is never created.
    const std::string missing = ::testing::TempDir() + "no-such-file.xm";
    const Case cases[] = {
        {write_module(bad, "bad.xm"), "not an XM module"},
        {write_module(wide, "wide.xm"), "64 channels (this player plays 1 to 32)"},
        {missing, "cannot open: No such file or directory"},
    };
    for (const Case& c : cases) {
        ToolRun r = run_xminfo(c.path);
        EXPECT_EQ(r.exit_code, 1) << c.path;
        EXPECT_EQ(r.out, "") << c.path;
        EXPECT_EQ(r.err, "xminfo: " + c.path + ": " + c.message + "\n");
    }
}

TEST(XmInfo, WarnsWhenTheFileEndsEarly) {
    XmModuleDesc m;
    m.patterns.push_back(XmPatternDesc{});
    m.instruments.push_back(xm_instrument(xm_sample_8bit(std::vector<int8_t>(100, 5))));
    std::vector<uint8_t> bytes = xm_write(m);
    // Removing the last 10 bytes cuts into the end of the file, where the only instrument's sample
    // data lies. The tool should still report the full sample length of 100, exit with 0 and give
    // only a warning on stderr.
    bytes.resize(bytes.size() - 10);
    std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_cut.xm";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    ToolRun r = run_xminfo(path);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(has_line(r.out, "       0             100     8  none                         64        0       0     128  \"\""))
        << r.out;
    EXPECT_EQ(r.err, "xminfo: " + path + ": warning: the file ends early; what is missing plays as silence\n");
}

}  // namespace
