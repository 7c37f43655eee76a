// demo: the whole story on a generated file: protect it, damage it with
// scattered bytes and one long burst, verify, repair, and compare with an
// untouched copy.
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <sstream>
#include <vector>

#include "commands.h"
#include "errors.h"
#include "file_io.h"
#include "hash.h"
#include "report.h"
#include "workers.h"

namespace keldi::tool {

namespace {

// Runs a command with its report captured, and prints it indented.
template <class F>
int indented(F command) {
    // Sends std::cout into a local buffer while the command runs. The old buffer must be put back
    // on both ways out, or std::cout would keep writing into captured after it is destroyed.
    std::ostringstream captured;
    std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
    int code = 0;
    try {
        code = command();
    } catch (...) {
        std::cout.rdbuf(old);
        std::cout << captured.str();
        throw;
    }
    std::cout.rdbuf(old);
    std::istringstream lines(captured.str());
    for (std::string line; std::getline(lines, line);) std::cout << "   " << line << "\n";
    return code;
}

// The bytes depend on size and seed alone, so two calls with the same values give identical files;
// run_demo relies on this for its untouched copy.
void write_sample(const std::string& path, uint64_t size, uint64_t seed) {
    pending_output out(path, path + ".tmp");
    std::mt19937_64 random(seed);
    std::vector<uint64_t> block(1 << 16);
    for (uint64_t at = 0; at < size;) {
        for (auto& v : block) v = random();
        // Cuts the last block to fit: a block is 524288 bytes, so a size of 1000000 is written as
        // 524288 and then 475712.
        const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(size - at, block.size() * 8));
        out.write_at(block.data(), n, at);
        at += n;
    }
    out.commit();
}

bool identical(const std::string& a, const std::string& b) {
    const file fa = file::open_read(a), fb = file::open_read(b);
    if (fa.size() != fb.size()) return false;
    std::vector<uint8_t> x(1 << 20), y(1 << 20);
    for (uint64_t at = 0; at < fa.size(); at += x.size()) {
        const std::size_t n = fa.read_at(x.data(), x.size(), at);
        // The sizes match by now, so the second file must deliver just as many bytes as the first;
        // a short final chunk compares only its n bytes.
        if (fb.read_at(y.data(), n, at) != n || std::memcmp(x.data(), y.data(), n) != 0) return false;
    }
    return true;
}

uint64_t hash_of(const std::string& path) {
    const file f = file::open_read(path);
    stream_hash h;
    std::vector<uint8_t> x(1 << 20);
    for (uint64_t at = 0;; at += x.size()) {
        const std::size_t n = f.read_at(x.data(), x.size(), at);
        h.update(x.data(), n);
        // A short read means the end. A file of exactly 1 MiB takes a second read, which returns 0
        // and adds nothing to the hash.
        if (n < x.size()) break;
    }
    return h.digest();
}

}  // namespace

int run_demo(const demo_options& o) {
    const bool keep = !o.dir.empty();
    std::string base = o.dir;
    if (base.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    }
    std::string folder = base + "/keldi-demo-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        fail(exit_write_failed, "cannot make a folder in " + base + ": " + std::strerror(errno));
    }
    // Does its work on a normal return and when an exception leaves run_demo. The error_code
    // overload keeps a failed removal from throwing out of the destructor.
    struct cleanup {
        std::string path;
        bool keep;
        ~cleanup() {
            std::error_code ignored;
            if (!keep) std::filesystem::remove_all(path, ignored);
        }
    } remove_later{folder, keep};

    const std::string sample = folder + "/sample.bin", pristine = folder + "/untouched-copy.bin";
    const uint64_t seed = 20260101;
    std::cout << "keldi demo: protect a file, damage it, find the damage and repair it\n\n";
    std::cout << "1. A sample file of " << describe_bytes(o.size) << " (random bytes, seed " << seed << "):\n   "
              << sample << "\n\n";
    write_sample(sample, o.size, seed);
    write_sample(pristine, o.size, seed);

    std::cout << "2. Protect it: keldi protect sample.bin\n";
    protect_options p;
    // Copies only the common part of the options (threads, quiet, memory); the other fields keep
    // their defaults unless set below.
    static_cast<common_options&>(p) = o;
    p.quiet = true;
    p.file = sample;
    p.sidecar = sample + ".kel";
    const header h = [&] {
        workers pool(thread_count(o.threads));
        return protect_file(p, pool);
    }();
    const layout l = layout::of(h);
    std::cout << describe_protection(h, l, "   ") << "\n";

    // Scattered bytes anywhere, and one burst at an offset that lines up
    // with no row: half of what is guaranteed, so that with the scattered
    // bytes the stripes hold more damaged rows than parity rows.
    std::mt19937_64 random(seed + 1);
    // An eighth of the data rows, held between 4 and 200: 10 rows give 4 hits, 1000 give 125, 8000
    // give 200.
    const uint64_t scattered = std::clamp<uint64_t>(l.data_rows() / 8, 4, 200);
    const uint64_t burst = std::max<uint64_t>(1, std::min(l.guaranteed_burst() / 2, o.size / 4));
    const uint64_t room = o.size - burst;
    // Roughly three sevenths into the file, capped at the last offset where the burst still fits.
    // A room of 7000000 gives 3000000 + 12345 = 3012345; a room of 20000 gives 8571 + 12345 =
    // 20916, cut to 20000.
    const uint64_t burst_at = std::min(room, room / 7 * 3 + 12345 % (room + 1));
    {
        const file f = file::open_read(sample);
        // The damage goes into a second file that replaces the sample at commit(); f keeps reading
        // the old contents meanwhile.
        pending_output damaged(sample, sample + ".damage");
        copy_bytes(f, damaged, o.size);
        for (uint64_t i = 0; i < scattered; ++i) {
            const uint64_t at = random() % o.size;
            uint8_t b = 0;
            damaged.read_at(&b, 1, at);
            // The mask is 1 to 255, never 0, so this step always changes the byte it read. Reading
            // from damaged rather than f lets hits on the same place add up.
            b ^= static_cast<uint8_t>(1 + random() % 255);
            damaged.write_at(&b, 1, at);
        }
        std::vector<uint8_t> junk(static_cast<std::size_t>(burst));
        for (auto& v : junk) v = static_cast<uint8_t>(random());
        damaged.write_at(junk.data(), junk.size(), burst_at);
        damaged.commit();
    }
    std::cout << "3. Damage it: " << scattered << " bytes changed at random places, and a burst of "
              << describe_bytes(burst) << " overwritten,\n   " << describe_range({burst_at, burst_at + burst})
              << "\n\n";

    std::cout << "4. Verify it: keldi verify sample.bin\n";
    verify_options v;
    static_cast<common_options&>(v) = o;
    v.quiet = true;
    v.file = sample;
    // The demo expects exit_repairable here, not exit_ok, because the file was damaged on purpose.
    const int verified = indented([&] { return run_verify(v); });
    std::cout << "   (exit code " << verified << ": "
              << (verified == exit_repairable ? "damaged, repairable" : "unexpected") << ")\n\n";

    std::cout << "5. Repair it: keldi repair sample.bin\n";
    repair_options r;
    static_cast<common_options&>(r) = o;
    r.quiet = false;
    // The output option stays empty, so the repair happens in place and sample is the file
    // compared next.
    r.file = sample;
    const int repaired = indented([&] { return run_repair(r); });
    std::cout << "\n";

    const bool same = identical(sample, pristine);
    std::cout << "6. Compare with the untouched copy: " << (same ? "byte for byte identical" : "DIFFERENT");
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(hash_of(sample)));
    std::cout << " (XXH3-64 " << hash << ")\n\n";
    if (same) {
        std::cout << "Every byte position of a stripe is its own codeword: a damaged row costs parity only in\n"
                     "the codewords whose byte it damaged, so stripes with more damaged rows than parity rows\n"
                     "come back too when the damage inside the rows is sparse.\n\n";
    }
    std::cout << (keep ? "The files are kept in " : "Removed the demo folder ") << folder << "\n";
    // The byte comparison counts alongside both exit codes, so a repair that reports success but
    // leaves different bytes still fails the demo.
    if (verified != exit_repairable || repaired != exit_ok || !same) {
        fail(exit_internal, "the demo did not restore the file");
    }
    return exit_ok;
}

}  // namespace keldi::tool
