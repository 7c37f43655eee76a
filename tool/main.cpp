// The keldi command line: parses the options (CLI11) and runs a command.
#include <CLI/CLI.hpp>
#include <csignal>
#include <iostream>
#include <keldi/batch.hpp>
#include <new>
#include <system_error>

#include "commands.h"
#include "errors.h"
#include "workers.h"

using namespace keldi::tool;

namespace {

// The numbers are plain text here, so a change to the exit_* constants has to be repeated in this
// list.
const char* const kExitCodes =
    "Exit codes:\n"
    "  0  success; verify: the file is intact\n"
    "  1  verify: damaged, and repair can restore it (the file, the sidecar or both)\n"
    "  2  usage error\n"
    "  3  a file is missing or cannot be read\n"
    "  4  the sidecar cannot be used: not a keldi sidecar, truncated, made by a newer keldi, or both\n"
    "     header copies damaged\n"
    "  5  the sidecar belongs to another file\n"
    "  6  damage beyond repair: nothing claiming to be the original was written\n"
    "  7  a write failed (disk full, ...): partial output removed\n"
    "  8  internal error";

std::string version_text() {
    return std::string("keldi ") + KELDI_TOOL_VERSION + " (sidecar format " + std::to_string(kFormatVersion) +
           ", coding engine " + keldi::batch::level_name() + ")";
}

// CLI11 keeps references to the fields of o and fills them during parsing, so o must live until
// app.parse() has returned. The range checks apply to values typed by the user, not to defaults.
void add_common(CLI::App* c, common_options& o) {
    c->add_option("--threads", o.threads, "worker threads (default: every core)")->check(CLI::Range(1u, 1024u));
    c->add_flag("-q,--quiet", o.quiet, "no progress line, no report on success");
    // For tests: bounds the rows held in memory, which picks how groups are worked through.
    c->add_option("--memory", o.memory, "")->group("")->check(CLI::Range(uint64_t{1} << 16, uint64_t{1} << 40));
}

}  // namespace

int main(int argc, char** argv) {
    // A file size limit must show as a failed write (EFBIG), not kill us.
    std::signal(SIGXFSZ, SIG_IGN);

    CLI::App app{
        "keldi protects files against corruption: a sidecar FILE.kel of Reed-Solomon parity\n"
        "finds damaged rows of the file and restores them, down to scattered single bytes."};
    app.footer(kExitCodes);
    app.set_version_flag("--version", version_text());
    // Exactly one command must be given; otherwise parse() throws and the handler below reports
    // it.
    app.require_subcommand(1);

    protect_options protect;
    auto* p = app.add_subcommand("protect", "write the sidecar FILE.kel");
    p->add_option("FILE", protect.file, "the file to protect")->required();
    p->add_option("--parity", protect.parity, "parity rows per stripe (default 32)")
        ->check(CLI::Range(kMinParity, kMaxParity));
    // Zero cannot be typed because the range starts at 1; protect_file() uses 0 to mean that the
    // row size is chosen from the file size.
    p->add_option("--row-size", protect.row_size, "bytes per row (default: from the file size, 64..65536)")
        ->check(CLI::Range(1u, kMaxRowSize));
    p->add_option("-o,--output", protect.sidecar, "the sidecar to write (default FILE.kel)");
    // For tests: the burst the stripes per group are chosen for (stored as that number of stripes).
    p->add_option("--burst", protect.burst, "")->group("")->check(CLI::Range(uint64_t{1}, uint64_t{1} << 40));
    add_common(p, protect);

    verify_options verify;
    auto* v = app.add_subcommand(
        "verify", "check FILE against its sidecar; report damaged byte ranges and whether repair restores them");
    v->add_option("FILE", verify.file, "the protected file")->required();
    v->add_option("--sidecar", verify.sidecar, "the sidecar (default FILE.kel)");
    v->add_flag("--json", verify.json, "report as JSON on stdout");
    add_common(v, verify);

    repair_options repair;
    auto* r = app.add_subcommand("repair", "restore FILE exactly as protected (and a damaged sidecar)");
    r->add_option("FILE", repair.file, "the damaged file")->required();
    r->add_option("-o,--output", repair.output, "write the restored file here (default: replace FILE, atomically)");
    r->add_option("--sidecar", repair.sidecar, "the sidecar (default FILE.kel)");
    add_common(r, repair);

    // Takes no common options: info runs without a worker pool and has no progress line to
    // silence.
    info_options info;
    auto* i = app.add_subcommand("info", "show what a sidecar says");
    i->add_option("SIDECAR", info.sidecar, "the sidecar, FILE.kel")->required();
    i->add_flag("--json", info.json, "as JSON on stdout");

    demo_options demo;
    auto* d = app.add_subcommand("demo", "protect, damage, verify and repair a generated sample file");
    d->add_option("--size", demo.size, "bytes of the sample (default 32 MiB)")
        ->check(CLI::Range(uint64_t{4096}, uint64_t{1} << 40));
    d->add_option("--dir", demo.dir, "work in (and keep the files in) this folder (default: a temporary one, removed)");
    add_common(d, demo);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version also arrive as a ParseError, with exit code 0; app.exit() prints
        // their text and returns that code.
        if (e.get_exit_code() == 0) return app.exit(e);
        // A first word that names no command is reported as such, not as a
        // command missing.
        if (app.get_subcommands().empty() && argc > 1 && argv[1][0] != '-') {
            std::cerr << "keldi: unknown command '" << argv[1] << "' (commands: protect, verify, repair, info, demo)\n";
        } else {
            std::cerr << "keldi: " << e.what() << "\n";
        }
        std::cerr << "(keldi --help lists the commands and options)\n";
        // CLI11 has its own error numbers; they are replaced so that a bad command line gives the
        // documented code 2.
        return exit_usage;
    }

    try {
        // An App converts to true when its command was on the command line, and since exactly one
        // is required, at most one of these branches applies.
        if (*p) {
            // The default must be set before run_protect(), which compares the two paths and opens
            // the output: data.bin gets data.bin.kel.
            if (protect.sidecar.empty()) protect.sidecar = protect.file + ".kel";
            return run_protect(protect);
        }
        if (*v) return run_verify(verify);
        if (*r) return run_repair(repair);
        if (*i) return run_info(info);
        // Expected failures carry their own exit code in tool_error. bad_alloc has to be caught
        // before std::exception, its base class, or running out of memory would be shown as an
        // internal error.
        if (*d) return run_demo(demo);
    } catch (const tool_error& e) {
        std::cerr << "keldi: " << e.what() << "\n";
        return e.code();
    } catch (const std::bad_alloc&) {
        std::cerr << "keldi: out of memory\n";
        return exit_internal;
    } catch (const std::exception& e) {
        std::cerr << "keldi: internal error: " << e.what() << "\n";
        return exit_internal;
    }
    // Reached only if no command matched, which require_subcommand(1) already turns into a parse
    // error.
    return exit_usage;
}
