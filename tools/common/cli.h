// Command lines read the same way by every tool: --help and --version answer and exit 0,
// "--" ends the options, an unknown option or a missing value is an error that shows the
// usage on stderr with exit status 2. Options may come before, between or after operands,
// as "--name value" or "--name=value".
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Why a tool stopped, in the kinds its exit status tells apart. Each tool works in these
// and turns one into its status only on its way out, through tool_exit_status.
enum class ToolError : uint8_t {
    none,            // done, or --help or --version answered
    usage,           // the command line is wrong (reported with the usage)
    input,           // an input could not be read, loaded, decoded, started or played
    output,          // an output was refused or could not be written
    device,          // no sound output could be opened
    out_of_memory,
};

// The exit status for a tool that stopped for `error`: 0 for none, 2 for a usage error,
// 1 for any other failure (docs/tools.md lists them).
int tool_exit_status(ToolError error);

// Where reading the command line left a tool: nothing to go on, else the reason to stop
// with at once (none after --help or --version).
using CliStop = std::optional<ToolError>;

struct CliOption {
    const char* name;         // "--blocks"
    const char* value_name;   // "N" for an option with a value; null for a flag
};

struct CliProgram {
    const char* name;     // "xmrender"
    const char* usage;    // the usage line(s) without "usage: ", e.g. "xmrender [OPTIONS] IN.xm OUT.wav"
    const char* help;     // what follows the usage in --help: description, options, example
    std::vector<CliOption> options;   // besides --help (-h) and --version
};

struct CliArgs {
    std::vector<std::string> operands;
    std::map<std::string, std::string> values;   // by option name; the last one given counts
    std::map<std::string, int> counts;           // how often each option was given

    bool has(const std::string& option) const { return counts.count(option) != 0; }
};

// First thing in every tool's main: the arguments in UTF-8 (Windows gives them in UTF-16),
// files opened by UTF-8 names, and running out of memory anywhere a one-line message
// "NAME: out of memory" with exit status 1 (and no temporary file left), never an abort.
void cli_start(int& argc, char**& argv, const char* name);

// Nothing: go on with `args`. Otherwise the reason to stop at once: none after --help or
// --version, usage after a usage error (already reported).
CliStop cli_parse(int argc, char** argv, const CliProgram& program, CliArgs& args);

// Reports a usage error ("NAME: message", the usage, a pointer to --help) on stderr and
// returns ToolError::usage.
ToolError cli_usage_error(const CliProgram& program, const std::string& message);

// A start position "ORDER" or "ORDER:ROW" (row 0 when left out), each 0..255.
bool cli_parse_position(const std::string& text, int& order, int& row);
// A number of seconds, at least 0 and below 10^7.
bool cli_parse_seconds(const std::string& text, double& seconds);

// "NAME (wq) VERSION".
std::string cli_version_line(const char* name);
