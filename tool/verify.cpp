// verify: hash everything, say what is damaged and whether repair can
// restore it. Stripes with at most d suspect rows are restorable for
// certain; the others are decoded in memory to find out.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "commands.h"
#include "errors.h"
#include "survey.h"
#include "report.h"

namespace keldi::tool {

// Settles the cheap questions first and returns as soon as one decides: intact data, then an
// unrelated file, then the jobs, and last the trial decodes. Everything happens in memory, and the
// file is left as it is.
assessment assess(const survey& in, workers& pool, uint64_t memory, bool trial) {
    assessment a;
    const layout& l = in.geometry();
    // Set before the early returns, so it holds for intact data and for another file as well.
    a.sidecar_damaged = !in.sidecar_damage().empty();
    const bool same_size = in.file_size == l.file_size();
    const bool same_name = base_name(in.file_path) == in.head().name;
    // A bad row or a different size rules out intact data at once. A file with extra bytes at the
    // end can match in every row and still not be intact, and then has no jobs at all. The
    // whole-file hash is read just when some row hashes are lost.
    if (!in.has_bad_data() && same_size) {
        a.data_intact = !in.has_unknown_data() || file_hash_as_found(in, pool, memory) == in.head().file_hash;
    }
    if (a.data_intact) return a;
    // An empty original and a file that is not: the same file only under its own name.
    const bool unrelated = (in.nothing_matches() || l.data_rows() == 0) && (!same_name || !same_size);
    if (unrelated) {
        a.other_file = true;
        return a;
    }
    a.jobs = data_stripe_jobs(in);
    const auto d = static_cast<uint32_t>(l.parity());
    std::vector<std::size_t> uncertain;
    for (std::size_t i = 0; i < a.jobs.size(); ++i) {
        // Suspects include parity rows and rows with lost hashes. With d = 32, a stripe with 32
        // suspects is certain to be restorable, while one with 33 has to be tried.
        if (a.jobs[i].suspects() > d) uncertain.push_back(i);
    }
    a.beyond_parity = uncertain.size();
    // Without a trial, beyond_parity is still set, but an empty `unrepairable` then says nothing
    // about those stripes.
    if (!trial || uncertain.empty()) return a;

    code_set codes(l.parity());
    // `codes` is declared before the fixer, which keeps a reference to it. The pool size gives one
    // scratch per worker index.
    stripe_fixer fixer({&l, &in.data, in.data_end(), &in.sidecar->contents(), in.sidecar->actual_size()}, codes,
                       pool.size(), memory);
    std::vector<stripe_result> results(uncertain.size());
    std::size_t start = 0;
    // Getting here with no match means that name and size both agree, or `unrelated` would have
    // returned above. The trial uses worker index 0 before the pool starts, so nobody else is
    // using that scratch.
    if (in.nothing_matches()) {
        // Most likely another file: one stripe tells, before decoding them all.
        results[0] = fixer.fix(a.jobs[uncertain[0]], 0, nullptr);
        if (!results[0].ok()) {
            a.other_file = true;
            return a;
        }
        start = 1;
    }
    // Each task writes its own slot of `results`, so no lock is needed. `start` skips the stripe
    // that was already decoded above. The loop below reads the slots, so it relies on run()
    // returning after the last task.
    pool.run(uncertain.size() - start, [&](std::size_t t, unsigned worker) {
        results[start + t] = fixer.fix(a.jobs[uncertain[start + t]], worker, nullptr);
    });
    std::vector<index_range> lost;
    for (std::size_t t = 0; t < uncertain.size(); ++t) {
        const stripe_job& job = a.jobs[uncertain[t]];
        // Just the data rows are looked at: a damaged parity row is not lost file content. data_ok
        // has an entry for each of them because fix() ran over the whole width.
        for (uint32_t j = 0; j < job.k; ++j) {
            if (!results[t].data_ok[j]) {
                const uint64_t r = job.group.data_row(job.stripe, j);
                lost.push_back({r, r + 1});
            }
        }
    }
    // Rows of different stripes interleave: with 4 stripes, stripe 0 holds rows 0, 4, 8 and stripe
    // 1 holds rows 1, 5, 9. Sorting restores the increasing starts that add() needs.
    std::sort(lost.begin(), lost.end(), [](const index_range& x, const index_range& y) { return x.begin < y.begin; });
    for (const auto& r : lost) a.unrepairable.add(r.begin, r.end);
    // The first stripe could be restored but a later one could not, and no row matches, so the
    // verdict is the same as for a failed first stripe.
    if (!a.unrepairable.empty() && in.nothing_matches()) a.other_file = true;
    return a;
}

namespace {

// Ranges are half-open: [3, 5) and [9, 10) make 2 + 1 = 3 rows.
uint64_t row_count(const std::vector<index_range>& rows) {
    uint64_t n = 0;
    for (const auto& r : rows) n += r.end - r.begin;
    return n;
}

}  // namespace

// When the base names agree, the name cannot tell the files apart, so the message gives both sizes
// instead.
std::string other_file_message(const survey& in) {
    const std::string made_for = "\"" + in.head().name + "\" (" + std::to_string(in.head().file_size) + " bytes)";
    if (base_name(in.file_path) == in.head().name) {
        return in.file_path + " matches nothing in " + in.sidecar_path + " (made for " + made_for + "; this file has " +
               std::to_string(in.file_size) + " bytes): it looks like another file";
    }
    return in.file_path + " is not the file " + in.sidecar_path + " protects: it was made for " + made_for;
}

int run_verify(const verify_options& o) {
    workers pool(thread_count(o.threads));
    const std::string sidecar = o.sidecar.empty() ? o.file + ".kel" : o.sidecar;
    // JSON output turns the progress display off as well.
    const survey in = survey_rows(o.file, sidecar, pool, o.quiet || o.json, o.memory);
    const assessment a = assess(in, pool, o.memory, true);
    const layout& l = in.geometry();

    const std::vector<index_range> damaged = file_ranges(l, in.bad.within(0, l.data_rows()));
    const std::vector<index_range> unknown = file_ranges(l, in.unknown.within(0, l.data_rows()));
    const std::vector<index_range> sidecar_damage = in.sidecar_damage();
    const std::vector<index_range> lost = file_ranges(l, a.unrepairable.ranges());
    const bool damaged_data = !a.data_intact;

    int code = exit_ok;
    const char* status = "intact";
    // The order matters: another file can also have unrepairable rows, and must be reported as
    // another file. A wrong size alone ends up as repairable, since data_intact is then false.
    if (a.other_file) {
        code = exit_other_file;
        status = "other_file";
    } else if (!a.unrepairable.empty()) {
        code = exit_unrepairable;
        status = "unrepairable";
    } else if (damaged_data || a.sidecar_damaged) {
        code = exit_repairable;
        status = "repairable";
    }

    // Comes before the other returns, so the JSON line is printed for every status and also with
    // `quiet`.
    if (o.json) {
        std::ostringstream j;
        j << "{\"file\":" << json_string(o.file) << ",\"sidecar\":" << json_string(sidecar)
          << ",\"protected_name\":" << json_string(in.head().name) << ",\"protected_size\":" << l.file_size()
          << ",\"file_size\":" << in.file_size << ",\"status\":\"" << status << "\",\"exit_code\":" << code
          << ",\"data_intact\":" << (a.data_intact ? "true" : "false")
          << ",\"damaged_file_ranges\":" << json_ranges(damaged) << ",\"unknown_file_ranges\":" << json_ranges(unknown)
          << ",\"damaged_sidecar_ranges\":" << json_ranges(sidecar_damage)
          << ",\"unrepairable_file_ranges\":" << json_ranges(lost) << ",\"damaged_stripes\":" << a.jobs.size()
          << ",\"stripes_beyond_parity\":" << a.beyond_parity << "}\n";
        std::cout << j.str();
        return code;
    }
    // No report follows, since the damage lists would describe a different file.
    if (a.other_file) {
        std::cerr << "keldi: " << other_file_message(in) << "\n";
        return code;
    }
    std::ostringstream out;
    out << "file        " << o.file << ", " << describe_bytes(in.file_size) << "\n";
    out << "sidecar     " << sidecar << ", rows of " << l.row_size() << " bytes, " << l.parity()
        << " parity rows per stripe\n";
    // `quiet` silences the intact report here; damage is still printed further down.
    if (a.data_intact && !a.sidecar_damaged) {
        if (o.quiet) return code;
        out << "result      intact: every row matches its hash\n";
        std::cout << out.str();
        return code;
    }
    // The range shown is inclusive: with 1000 protected bytes and 900 found, 100 are missing,
    // bytes 900-999. The file is shorter than F here, so F is at least 1 and F - 1 cannot wrap.
    if (in.file_size < l.file_size()) {
        out << "truncated   " << describe_bytes(l.file_size() - in.file_size) << " missing at the end (bytes "
            << in.file_size << "-" << l.file_size() - 1 << ")\n";
    } else if (in.file_size > l.file_size()) {
        out << "extended    " << describe_bytes(in.file_size - l.file_size()) << " more than protected (from byte "
            << l.file_size() << "); repair cuts them\n";
    }
    const std::string pad = "              ";
    if (!damaged.empty()) {
        // Rows are counted from the entry ranges, because `damaged` already holds byte ranges.
        const uint64_t rows = row_count(in.bad.within(0, l.data_rows()));
        out << "damaged     " << rows << (rows == 1 ? " row" : " rows") << " of the file, in " << damaged.size()
            << (damaged.size() == 1 ? " range:\n" : " ranges:\n") << list_ranges(damaged, pad);
    }
    if (!unknown.empty()) {
        out << "unchecked   rows whose hashes both table copies lost, in " << unknown.size() << " range(s)"
            << (a.data_intact ? " (the whole-file hash matches)" : "") << ":\n"
            << list_ranges(unknown, pad);
    }
    if (!sidecar_damage.empty()) {
        out << "sidecar     damaged in " << sidecar_damage.size() << " range(s); repair rewrites it:\n"
            << list_ranges(sidecar_damage, pad);
    }
    if (!a.jobs.empty()) {
        out << "stripes     " << a.jobs.size() << " stripe(s) hold damaged rows";
        if (a.beyond_parity > 0) {
            out << "; " << a.beyond_parity << " of them more than " << l.parity() << ", checked by decoding";
        }
        out << "\n";
    }
    // The intact case has returned above, so the last branch is reached with intact data and a
    // damaged sidecar. The middle one also covers a file that is merely too long.
    if (code == exit_unrepairable) {
        out << "result      damaged beyond repair; these bytes cannot be restored:\n" << list_ranges(lost, pad);
    } else if (damaged_data) {
        out << "result      damaged; repair can restore every byte: keldi repair " << o.file << "\n";
    } else {
        out << "result      the file is intact; the sidecar is damaged: keldi repair " << o.file << " rewrites it\n";
    }
    std::cout << out.str();
    return code;
}

}  // namespace keldi::tool
