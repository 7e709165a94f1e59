// mksong [--force] OUT.xm: composes the show's default song and writes it as an XM module
// (mksong --help tells more).
#include <cstdio>
#include <string>
#include <vector>

#include "common/cli.h"
#include "common/messages.h"
#include "common/output_file.h"
#include "lib/composition.h"

namespace {

const CliProgram program{
    "mksong",
    "mksong [--force] OUT.xm",
    "Composes the default show's song and writes it as an XM module: eleven orders in A minor\n"
    "at 125 BPM with synthesised instruments. The build uses it to make the default wq.xm. An\n"
    "existing file that is not an XM module is replaced only with --force; the module is\n"
    "written under a temporary name and put in place when complete.\n"
    "\n"
    "Options:\n"
    "  --force      replace OUT.xm even when it is not an XM module\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 the module could not be written, 2 a usage error.\n"
    "\n"
    "Example:\n"
    "  mksong wq.xm && xminfo wq.xm\n",
    {{"--force", nullptr}},
};

}  // namespace

// The run after cli_start; why it stopped, none when all went well.
ToolError run(int argc, char** argv) {
    CliArgs args;
    if (const CliStop stop = cli_parse(argc, argv, program, args)) return *stop;
    // The run needs exactly one operand, the module's path. No operand and too many operands get
    // different messages.
    if (args.operands.size() != 1)
        return cli_usage_error(program, args.operands.empty() ? "needs OUT.xm" : "too many operands");
    const std::string path = args.operands[0];
    // No inputs are passed, since the song is composed rather than read. Without --force, an
    // existing file that is not an XM module stops the run here, before any composing.
    if (const OutputFileResult allowed = output_allowed(path, {}, OutputKind::xm, args.has("--force")); !allowed.ok()) {
        tool_report("mksong", path, allowed.text);
        return ToolError::output;
    }
    // output_remove_on_signal is called before the song is composed and the file opened.
    output_remove_on_signal();
    // The whole module is built in memory first, so the file is opened only once all its bytes
    // exist.
    const std::vector<uint8_t> bytes = xm_write(composition_default_song());
    OutputFile out;
    OutputFileResult written = output_open(out, path);
    // Writing and committing happen only after a successful open. A failure of either open or
    // commit is reported below as ToolError::output.
    if (written.ok()) {
        output_write(out, bytes.data(), bytes.size());
        written = output_commit(out);
    }
    if (!written.ok()) {
        tool_report("mksong", path, written.text);
        return ToolError::output;
    }
    return ToolError::none;
}

int main(int argc, char** argv) {
    cli_start(argc, argv, program.name);
    return tool_exit_status(run(argc, argv));
}
