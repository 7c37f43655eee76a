// repair: restore the damaged stripes into a copy of the file, check the
// copy against every stored data row hash and the whole-file hash, and only
// then put it in place (or at -o). A damaged sidecar is written anew from
// the restored file.
#include <sys/stat.h>

#include <algorithm>
#include <iostream>
#include <sstream>

#include "commands.h"
#include "errors.h"
#include "survey.h"
#include "report.h"
#include "scan.h"

namespace keldi::tool {

namespace {

struct output_check {
    row_set bad;  // data rows that do not match, or whose hash is unknown
    bool file_hash_matches = false;
    bool ok() const { return bad.empty() && file_hash_matches; }
};

// Every data row of `f` against the table, and the whole-file hash.
output_check check_output(const file& f, const sidecar_reader& sidecar, workers& pool, uint64_t memory, bool quiet) {
    const layout& l = sidecar.geometry();
    const uint32_t R = l.row_size();
    scan_buffer buffer(memory, R, l.data_rows());
    std::vector<uint64_t> expected;
    std::vector<uint8_t> known;
    output_check c;
    row_set unknown;
    stream_hash h;
    progress shown("check", l.file_size(), quiet);
    row_source src{&f, 0, R, l.file_size(), f.size()};
    scan_rows(
        pool, src, 0, l.data_rows(), buffer.span(), R, &h,
        [&](const row_batch& b) {
            expected.resize(static_cast<std::size_t>(b.count));
            known.resize(static_cast<std::size_t>(b.count));
            sidecar.load(b.first, b.count, expected.data(), known.data());
            for (uint64_t i = 0; i < b.count; ++i) {
                if (!known[i]) {
                    unknown.add(b.first + i);
                } else if (i >= b.complete || b.hashes[i] != expected[i]) {
                    c.bad.add(b.first + i);
                }
            }
        },
        &shown);
    c.file_hash_matches = f.size() == l.file_size() && h.digest() == sidecar.head().file_hash;
    // Rows whose hash is lost are vouched for by the whole-file hash alone.
    if (!c.file_hash_matches) {
        std::vector<index_range> all = c.bad.ranges();
        for (const auto& r : unknown.ranges()) all.push_back(r);
        std::sort(all.begin(), all.end(), [](const index_range& x, const index_range& y) { return x.begin < y.begin; });
        c.bad = row_set();
        for (const auto& r : all) c.bad.add(r.begin, r.end);
    }
    return c;
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return a == b;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A new sidecar from the restored file, with the same parameters.
void rewrite_sidecar(const survey& in, const std::string& restored, workers& pool, const common_options& common) {
    protect_options p;
    static_cast<common_options&>(p) = common;
    p.quiet = true;
    p.file = restored;
    p.sidecar = in.sidecar_path;
    p.parity = in.head().parity;
    p.row_size = in.head().row_size;
    p.stripes = in.head().stripes;
    p.name = in.head().name;
    const header h = protect_file(p, pool);
    if (h.file_hash != in.head().file_hash) fail(exit_internal, "rewritten sidecar disagrees with the original's hash");
}

// The damaged sidecar is rewritten only once the file is whole and in place.
// A failure then (a full disk, mostly) must not read as a failed repair:
// the message says what is done (`done`, e.g. "FILE is repaired") and that
// the old sidecar is left as it was, still usable for the next repair.
void rewrite_damaged_sidecar(const survey& in, const std::string& restored, workers& pool, const common_options& common,
                             const std::string& done) {
    try {
        rewrite_sidecar(in, restored, pool, common);
    } catch (const tool_error& e) {
        fail(e.code(), done + ", but the damaged sidecar " + in.sidecar_path +
                           " could not be rewritten and is left as it was: " + e.what());
    }
}

}  // namespace

int run_repair(const repair_options& o) {
    workers pool(thread_count(o.threads));
    const std::string sidecar = o.sidecar.empty() ? o.file + ".kel" : o.sidecar;
    const bool in_place = o.output.empty() || same_file(o.output, o.file);
    const std::string target = in_place ? o.file : o.output;
    if (!in_place && same_file(o.output, sidecar))
        fail(exit_usage, "the output would overwrite the sidecar " + sidecar);

    const survey in = survey_rows(o.file, sidecar, pool, o.quiet, o.memory);
    const assessment a = assess(in, pool, o.memory, false);
    const layout& l = in.geometry();
    if (a.other_file) fail(exit_other_file, other_file_message(in));
    std::ostringstream report;
    const unsigned mode = in.data.mode();

    if (a.data_intact) {
        if (!in_place) {
            pending_output out(target, target + ".keldi-tmp", mode);
            copy_bytes(in.data, out, l.file_size());
            if (!check_output(out, *in.sidecar, pool, o.memory, o.quiet).ok())
                fail(exit_internal, "copy of an intact file does not match");
            out.commit();
            report << "copied      " << o.file << " is intact; wrote it to " << target << "\n";
        } else {
            report << "intact      " << o.file << ": nothing to repair\n";
        }
        if (!o.quiet) std::cout << report.str() << std::flush;
        if (a.sidecar_damaged) {
            rewrite_damaged_sidecar(in, target, pool, o, in_place ? o.file + " is intact" : target + " is written");
            if (!o.quiet) std::cout << "sidecar     rewrote the damaged sidecar " << sidecar << "\n";
        }
        return exit_ok;
    }

    code_set codes(l.parity());
    stripe_fixer fixer({&l, &in.data, in.data_end(), &in.sidecar->contents(), in.sidecar->actual_size()}, codes,
                       pool.size(), o.memory);
    if (in.nothing_matches() && !a.jobs.empty()) {
        // Not one row matches: one stripe tells whether this is the file at
        // all, before every stripe is decoded.
        const stripe_job& probe =
            *std::max_element(a.jobs.begin(), a.jobs.end(),
                              [](const stripe_job& x, const stripe_job& y) { return x.suspects() < y.suspects(); });
        if (!fixer.fix(probe, 0, nullptr).ok()) fail(exit_other_file, other_file_message(in));
    }
    pending_output out(target, target + ".keldi-tmp", mode);
    out.reserve(l.file_size());
    copy_bytes(in.data, out, in.data_end());
    out.set_size(l.file_size());
    // Stripes in column ranges, so that a few heavily damaged stripes still
    // keep every worker busy; the check below hashes the rows.
    const uint64_t R = l.row_size();
    uint64_t parts = 1;
    if (!a.jobs.empty() && a.jobs.size() < 4 * pool.size())
        parts = std::min<uint64_t>((4 * pool.size() + a.jobs.size() - 1) / a.jobs.size(), (R + 4095) / 4096);
    const uint64_t step = (R + parts - 1) / parts;
    pool.run(static_cast<std::size_t>(a.jobs.size() * parts), [&](std::size_t t, unsigned worker) {
        const uint64_t part = t % parts;
        fixer.fix(a.jobs[t / parts], worker, &out, part * step, (part + 1) * step);
    });
    const output_check check = check_output(out, *in.sidecar, pool, o.memory, o.quiet);
    const uint64_t restored_rows = in.suspect_data().count();
    if (!check.ok()) {
        out.discard();
        const std::vector<index_range> lost = file_ranges(l, check.bad.ranges());
        std::cout << "could not restore " << lost.size() << " range(s) of " << o.file << ":\n"
                  << list_ranges(lost, "  ", SIZE_MAX);
        std::string first =
            lost.empty() ? std::string("the whole-file hash does not match") : describe_range(lost.front());
        fail(exit_unrepairable,
             "damage beyond repair in " + o.file + ": " + first +
                 (lost.size() > 1 ? " and " + std::to_string(lost.size() - 1) + " more range(s)" : "") + "; " + o.file +
                 " is unchanged and nothing was written");
    }
    out.commit();
    report << "repaired    " << target << ": " << restored_rows << " damaged row(s) in " << a.jobs.size()
           << " stripe(s) restored";
    if (in.file_size > l.file_size()) report << ", " << in.file_size - l.file_size() << " extra bytes cut";
    report << "; every row and the whole-file hash match\n";
    // Said now: the file is done whatever happens to the sidecar.
    if (!o.quiet) std::cout << report.str() << std::flush;
    if (a.sidecar_damaged) {
        rewrite_damaged_sidecar(in, target, pool, o, target + " is repaired");
        if (!o.quiet) std::cout << "sidecar     rewrote the damaged sidecar " << sidecar << "\n";
    }
    return exit_ok;
}

}  // namespace keldi::tool
