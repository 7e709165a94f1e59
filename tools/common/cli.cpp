/*
 * Starts each tool and reads its command line. cli_start must run first: it turns the arguments
 * into UTF-8, routes file opens through the platform and makes a failed allocation end the run.
 * cli_parse then walks argv once, putting operands and the options listed in the CliProgram into
 * CliArgs, and reports mistakes through cli_usage_error. The two parsers at the end check option
 * values for a start position and for seconds.
 */
#include "common/cli.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/output_file.h"
#include "module/file_stream.h"
#include "platform/file.h"

#ifndef WQ_VERSION
#error "WQ_VERSION comes from the project version in CMakeLists.txt"
#endif

std::string cli_version_line(const char* name) { return std::string(name) + " (wq) " + WQ_VERSION; }

int tool_exit_status(ToolError error) {
    switch (error) {
    case ToolError::none: return 0;
    case ToolError::usage: return 2;
    case ToolError::input:
    case ToolError::output:
    case ToolError::device:
    case ToolError::out_of_memory: return 1;
    }
    // Reached only for a value outside the enumerators, which is treated as a failure.
    return 1;
}

ToolError cli_usage_error(const CliProgram& program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\nusage: %s\nTry '%s --help' for more.\n", program.name, message.c_str(),
                 program.usage, program.name);
    return ToolError::usage;
}

namespace {

const char* program_name = "wq";

// Nothing can be allocated here, so pending temporary outputs are removed by hand before _Exit,
// which runs no destructors or atexit handlers.
void out_of_memory() {
    output_discard_all();
    std::fprintf(stderr, "%s: out of memory\n", program_name);
    std::fflush(stderr);
    std::_Exit(tool_exit_status(ToolError::out_of_memory));
}

}  // namespace

void cli_start(int& argc, char**& argv, const char* name) {
    program_name = name;
    platform_utf8_command_line(argc, argv);
    file_stream_set_opener(platform_open_file);
    // From here a failing operator new calls out_of_memory instead of throwing std::bad_alloc.
    std::set_new_handler(out_of_memory);
}

namespace {

const CliOption* find_option(const CliProgram& program, const std::string& name) {
    for (const CliOption& option : program.options)
        if (name == option.name) return &option;
    return nullptr;
}

}  // namespace

CliStop cli_parse(int argc, char** argv, const CliProgram& program, CliArgs& args) {
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" is an operand (a file of that name), as everywhere.
        if (options_ended || arg.size() < 2 || arg[0] != '-') {
            args.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            std::printf("usage: %s\n\n%s", program.usage, program.help);
            return ToolError::none;
        }
        if (arg == "--version") {
            std::printf("%s\n", cli_version_line(program.name).c_str());
            return ToolError::none;
        }
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        // Only "--" names are looked up, so any short option other than -h, such as "-x", is
        // unknown. For "--blocks=4" the name is "--blocks".
        const CliOption* option = arg.compare(0, 2, "--") == 0 ? find_option(program, name) : nullptr;
        if (!option) return cli_usage_error(program, "unknown option '" + arg + "'");
        std::string value;
        if (option->value_name) {
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < argc) {
                // The next argument is taken even if it starts with '-', so "--seek -1" gives the
                // value "-1".
                value = argv[++i];
            } else {
                return cli_usage_error(program, name + " needs a value (" + name + " " + option->value_name + ")");
            }
        } else if (equals != std::string::npos) {
            return cli_usage_error(program, name + " takes no value");
        }
        // A flag stores an empty value. A repeated option overwrites its value and raises its
        // count.
        args.values[name] = value;
        ++args.counts[name];
    }
    return std::nullopt;
}

namespace {

bool parse_byte(const std::string& text, int& value) {
    // Three digits at most keeps std::stoi from overflowing. "007" reads as 7, and "256" passes
    // this check but fails the range check below.
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::stoi(text);
    return value <= 255;
}

}  // namespace

bool cli_parse_position(const std::string& text, int& order, int& row) {
    const size_t colon = text.find(':');
    row = 0;
    if (colon == std::string::npos) return parse_byte(text, order);
    // Only the first colon splits the text: "3:" fails on its empty row, and "3:4:5" fails because
    // "4:5" is not all digits.
    return parse_byte(text.substr(0, colon), order) && parse_byte(text.substr(colon + 1), row);
}

bool cli_parse_seconds(const std::string& text, double& seconds) {
    char* end = nullptr;
    const double s = std::strtod(text.c_str(), &end);
    // An empty text leaves end at the start, and trailing text such as "5s" leaves *end set. !(s
    // >= 0) rejects NaN as well as negatives, and the upper bound rejects "inf".
    if (end == text.c_str() || *end || !(s >= 0) || s >= 1e7) return false;
    seconds = s;
    return true;
}
