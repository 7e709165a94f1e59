// The tools' command line: where cli_parse stops a tool, and the exit status each reason
// for stopping gives (the statuses docs/tools.md and the man pages promise).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cli.h"

namespace {

const CliProgram program{"tool", "tool [OPTIONS] FILE", "help text\n", {{"--count", "N"}, {"--quiet", nullptr}}};

CliStop parse(std::vector<std::string> words, CliArgs& args) {
    words.insert(words.begin(), "tool");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    return cli_parse(static_cast<int>(words.size()), argv.data(), program, args);
}

TEST(Cli, EachWayOfStoppingGivesItsExitStatus) {
    struct Case {
        std::vector<std::string> words;
        bool stops;
        int status;   // when it stops
    };
    const Case cases[] = {
        {{"a.xm", "--count", "3", "--", "--quiet"}, false, 0},
        {{"--help", "--bogus"}, true, 0},
        {{"--version"}, true, 0},
        {{"--bogus"}, true, 2},
        {{"-x"}, true, 2},
        {{"--count"}, true, 2},
        {{"--quiet=1"}, true, 2},
    };
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        CliArgs args;
        const CliStop stop = parse(c.words, args);
        ASSERT_EQ(stop.has_value(), c.stops) << c.words[0];
        if (stop) {
            EXPECT_EQ(tool_exit_status(*stop), c.status) << c.words[0];
        }
    }
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();

    // A failure after the command line: 1 whatever failed, 2 only for the command line.
    const std::pair<ToolError, int> statuses[] = {
        {ToolError::none, 0},   {ToolError::usage, 2},  {ToolError::input, 1},
        {ToolError::output, 1}, {ToolError::device, 1}, {ToolError::out_of_memory, 1},
    };
    for (const auto& [error, status] : statuses)
        EXPECT_EQ(tool_exit_status(error), status) << static_cast<int>(error);
}

}  // namespace
