// Command lines read the same way by every tool: --help and --version answer and exit 0,
// "--" ends the options, an unknown option or a missing value is an error that shows the
// usage on stderr with exit status 2. Options may come before, between or after operands,
// as "--name value" or "--name=value".
#pragma once
#include <map>
#include <string>
#include <vector>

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

// -1: go on with `args`. Otherwise the exit status to return at once: 0 after --help or
// --version, 2 after a usage error (already reported).
int cli_parse(int argc, char** argv, const CliProgram& program, CliArgs& args);

// Reports a usage error ("NAME: message", the usage, a pointer to --help) on stderr and
// returns 2, the exit status for it.
int cli_usage_error(const CliProgram& program, const std::string& message);

// A start position "ORDER" or "ORDER:ROW" (row 0 when left out), each 0..255.
bool cli_parse_position(const std::string& text, int& order, int& row);
// A number of seconds, at least 0 and below 10^7.
bool cli_parse_seconds(const std::string& text, double& seconds);

// "NAME (wq) VERSION".
std::string cli_version_line(const char* name);
