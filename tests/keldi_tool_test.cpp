// The keldi command-line tool, run as a user runs it: the built binary on
// temporary files.
// - Sidecars are checked byte for byte against the format (docs/format.md),
//   rebuilt here independently: XXH3 from xxhash.h and parity from the C++
//   layer's encoder, one codeword at a time.
// - Damage campaigns: each case damages a copy of a file in a known way and
//   checks verify's and repair's exit codes, what they name, and that a
//   repair gives the original back exactly or writes nothing.
// - Every error path: its exit code and message.
// - Faults: the tool killed, or its writes failing, at every point where it
//   changes a file (a fault injector preloaded into it) and killed at random
//   moments; sidecars of other files and versions, or damaged; damage beyond
//   repair. Only what the files hold afterwards and the exit codes count.
// KeldiToolLarge (a file of several groups and an 8 MiB burst) runs as its
// own ctest entry, outside the sanitizer builds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "keldi.hpp"
#include "support/test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------
// Running the tool

struct outcome {
    int code = -1;
    std::string out, err;
};

std::string slurp_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// How a run differs from a plain one.
struct run_with {
    // A file size limit, in 512-byte blocks as the shell's ulimit -f counts
    // them; 0 for none.
    long fsize_blocks = 0;
    // NAME=value, added to the environment (the fault injector's settings).
    std::vector<std::string> env = {};
    // SIGKILL from outside after this many microseconds; below 0 for never.
    long kill_after_us = -1;
};

// The environment of a run: ours and `extra`; a run with the fault injector
// preloaded tells AddressSanitizer not to insist on being loaded first.
std::vector<std::string> environment_with(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    bool preload = false;
    for (const auto& e : extra) preload = preload || e.rfind("LD_PRELOAD=", 0) == 0;
    std::string asan = "ASAN_OPTIONS=";
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string v = *e;
        if (v.rfind("ASAN_OPTIONS=", 0) == 0) {
            asan = v + ":";
        } else {
            env.push_back(v);
        }
    }
    if (preload) asan += "verify_asan_link_order=0";
    if (asan != "ASAN_OPTIONS=" && asan.back() == ':') asan.pop_back();
    if (asan != "ASAN_OPTIONS=") env.push_back(asan);
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Runs keldi with `args`, stdout and stderr captured in files of `dir`.
outcome run_keldi(const fs::path& dir, const std::vector<std::string>& args, const run_with& how) {
    std::vector<std::string> argv;
    if (how.fsize_blocks != 0) {
        argv = {"/bin/sh", "-c", "ulimit -f " + std::to_string(how.fsize_blocks) + " && exec \"$0\" \"$@\"",
                KELDI_TOOL_BINARY};
    } else {
        argv = {KELDI_TOOL_BINARY};
    }
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    std::vector<std::string> env = environment_with(how.env);
    std::vector<char*> raw_env;
    for (auto& e : env) raw_env.push_back(e.data());
    raw_env.push_back(nullptr);
    const std::string out_path = (dir / "stdout.txt").string(), err_path = (dir / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    outcome o;
    const int spawned = posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), raw_env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        o.err = "posix_spawn failed";
        return o;
    }
    if (how.kill_after_us >= 0) {
        // The child is not waited for yet, so its pid stays its own even if
        // it has finished by now.
        usleep(static_cast<useconds_t>(how.kill_after_us));
        kill(pid, SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    o.out = slurp_text(out_path);
    o.err = slurp_text(err_path);
    return o;
}

outcome run_keldi(const fs::path& dir, const std::vector<std::string>& args, long fsize_blocks = 0) {
    return run_keldi(dir, args, run_with{.fsize_blocks = fsize_blocks});
}

bytes read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& p, const bytes& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

bytes random_bytes(std::mt19937_64& rng, std::size_t n) {
    bytes b(n);
    for (auto& v : b) v = static_cast<uint8_t>(rng());
    return b;
}

// ---------------------------------------------------------------------------
// The format, rebuilt independently of the tool

uint64_t get_le(const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
void put_le(uint8_t* p, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

struct shape {
    uint64_t F = 0, R = 0, d = 0, S = 0, K = 0, D = 0, G = 0, groups = 0, P = 0, N = 0, T = 0;
    std::vector<uint64_t> stripes;  // Sg per group
    uint64_t group_rows(uint64_t g) const { return std::min(G, D - g * G); }
    uint64_t parity_base(uint64_t g) const { return g * S * d; }
    uint64_t parity_offset(uint64_t q) const { return 128 + 2 * T + q * R; }
};

shape shape_of(uint64_t F, uint64_t R, uint64_t d, uint64_t S) {
    shape s;
    s.F = F;
    s.R = R;
    s.d = d;
    s.S = S;
    s.K = 255 - d;
    s.D = (F + R - 1) / R;
    s.G = S * s.K;
    s.groups = (s.D + s.G - 1) / s.G;
    for (uint64_t g = 0; g < s.groups; ++g) {
        const uint64_t dg = s.group_rows(g);
        s.stripes.push_back(s.groups == 1 ? std::max<uint64_t>(1, (dg + s.K - 1) / s.K) : std::min(S, dg));
        s.P += s.stripes.back() * d;
    }
    s.N = s.D + s.P;
    s.T = s.N * 8 + (s.N + 510) / 511 * 8;
    return s;
}

shape shape_of_sidecar(const bytes& sc) {
    return shape_of(get_le(&sc[16], 8), get_le(&sc[24], 4), sc[31], get_le(&sc[32], 4));
}

// The sidecar the format prescribes for `file` with these parameters.
bytes expected_sidecar(const bytes& file, const std::string& name, uint64_t R, uint64_t d, uint64_t S) {
    const shape s = shape_of(file.size(), R, d, S);
    bytes out(128 + 2 * s.T + s.P * R + 128);
    std::vector<uint64_t> entries(s.N);
    for (uint64_t r = 0; r < s.D; ++r) {
        const uint64_t len = std::min<uint64_t>(R, s.F - r * R);
        entries[r] = XXH3_64bits(file.data() + r * R, len);
    }
    for (uint64_t g = 0; g < s.groups; ++g) {
        const uint64_t dg = s.group_rows(g), sg = s.stripes[g];
        for (uint64_t st = 0; st < sg; ++st) {
            const uint64_t k = dg / sg + (st < dg % sg ? 1 : 0);
            const keldi::encoder enc(keldi::code{
                .m = 8, .polynomial = 0x11D, .n = static_cast<int>(k + d), .k = static_cast<int>(k), .first_root = 0});
            bytes message(k), parity(d);
            for (uint64_t c = 0; c < R; ++c) {
                for (uint64_t j = 0; j < k; ++j) {
                    const uint64_t at = (g * s.G + st + j * sg) * R + c;
                    message[j] = at < s.F ? file[at] : 0;
                }
                enc.append_parity(message, parity);
                for (uint64_t p = 0; p < d; ++p) out[s.parity_offset(s.parity_base(g) + p * sg + st) + c] = parity[p];
            }
        }
    }
    for (uint64_t q = 0; q < s.P; ++q) entries[s.D + q] = XXH3_64bits(&out[s.parity_offset(q)], R);
    for (int copy = 0; copy < 2; ++copy) {
        for (uint64_t c = 0; c * 511 < s.N; ++c) {
            const uint64_t n = std::min<uint64_t>(511, s.N - c * 511);
            uint8_t* p = &out[128 + copy * s.T + c * 4096];
            for (uint64_t i = 0; i < n; ++i) put_le(p + i * 8, entries[c * 511 + i], 8);
            put_le(p + n * 8, XXH3_64bits(p, n * 8), 8);
        }
    }
    uint8_t h[128] = {};
    std::memcpy(h, "KELDIPAR", 8);
    put_le(h + 8, 1, 4);
    put_le(h + 12, 128, 4);
    put_le(h + 16, s.F, 8);
    put_le(h + 24, R, 4);
    put_le(h + 28, 0x11D, 2);
    h[30] = 0;
    h[31] = static_cast<uint8_t>(d);
    put_le(h + 32, S, 4);
    put_le(h + 40, XXH3_64bits(file.data(), file.size()), 8);
    put_le(h + 48, out.size(), 8);
    std::memcpy(h + 56, name.data(), std::min<std::size_t>(64, name.size()));
    put_le(h + 120, XXH3_64bits(h, 120), 8);
    std::memcpy(out.data(), h, 128);
    std::memcpy(out.data() + out.size() - 128, h, 128);
    return out;
}

// Rewrites both header copies with `edit` applied and their hashes redone.
template <class Edit>
void edit_headers(const fs::path& sidecar, Edit edit) {
    bytes sc = read_bytes(sidecar);
    for (uint64_t at : {uint64_t{0}, sc.size() - 128}) {
        edit(&sc[at]);
        put_le(&sc[at + 120], XXH3_64bits(&sc[at], 120), 8);
    }
    write_bytes(sidecar, sc);
}

// ---------------------------------------------------------------------------

class KeldiTool : public ::testing::Test {
protected:
    void SetUp() override {
        std::string t = (fs::temp_directory_path() / "keldi-tool-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(t.data()), nullptr);
        dir_ = t;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    fs::path at(const std::string& name) const { return dir_ / name; }
    std::string path(const std::string& name) const { return at(name).string(); }
    outcome keldi(const std::vector<std::string>& args, long fsize_blocks = 0) const {
        return run_keldi(dir_, args, fsize_blocks);
    }
    outcome keldi(const std::vector<std::string>& args, const run_with& how) const {
        return run_keldi(dir_, args, how);
    }
    // Files in the folder other than the tool's captured output and the
    // fault injector's notes (fault-*).
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) {
            const std::string n = e.path().filename().string();
            if (n != "stdout.txt" && n != "stderr.txt" && n.rfind("fault-", 0) != 0) names.push_back(n);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

// ---------------------------------------------------------------------------
// Sidecars as the format prescribes them

struct format_case {
    const char* what;
    uint64_t size;
    std::vector<std::string> options;  // for protect
    uint64_t R, d, S;                  // what the sidecar must then hold
};

TEST_F(KeldiTool, SidecarIsTheDocumentedFormatAndVerifiesIntact) {
    // R = 64 and a burst of 4096 bytes: S = ceil((64 + 1) / 32) = 3 stripes
    // per group of 669 rows (42816 bytes), so a few groups stay small.
    const std::vector<format_case> cases = {
        {"empty file", 0, {}, 64, 32, 4097},
        {"one byte", 1, {}, 64, 32, 4097},
        {"one row less a byte", 63, {"--row-size", "64"}, 64, 32, 4097},
        {"one row", 64, {"--row-size", "64"}, 64, 32, 4097},
        {"one row and a byte", 65, {"--row-size", "64"}, 64, 32, 4097},
        {"default row size doubles past 223 rows of 64", 223 * 64 + 1, {}, 128, 32, 2049},
        {"one group of three stripes", 2 * 223 * 64 + 5, {"--row-size", "64"}, 64, 32, 4097},
        {"three groups, the last short", 3 * 669 * 64 - 1000, {"--row-size", "64", "--burst", "4096"}, 64, 32, 3},
        {"last group with fewer rows than S",
         2 * 669 * 64 + 64 + 7,
         {"--row-size", "64", "--burst", "4096"},
         64,
         32,
         3},
        {"two parity rows", 40000, {"--row-size", "100", "--parity", "2"}, 100, 2, 41944},
        {"128 parity rows", 40000, {"--row-size", "512", "--parity", "128"}, 512, 128, 129},
        {"one-byte rows", 700, {"--row-size", "1", "--parity", "8"}, 1, 8, 1048577},
    };
    std::mt19937_64 rng = keldi_test::seededRng("format cases", 0x5eed0001);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bytes data = random_bytes(rng, c.size);
        write_bytes(at("f.bin"), data);
        std::vector<std::string> args = {"protect", path("f.bin"), "--threads", "3"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const outcome p = keldi(args);
        ASSERT_EQ(p.code, 0) << p.err;
        const bytes sidecar = read_bytes(at("f.bin.kel"));
        const bytes expected = expected_sidecar(data, "f.bin", c.R, c.d, c.S);
        ASSERT_EQ(sidecar.size(), expected.size());
        const auto mismatch = std::mismatch(sidecar.begin(), sidecar.end(), expected.begin());
        EXPECT_TRUE(mismatch.first == sidecar.end())
            << "first difference at byte " << (mismatch.first - sidecar.begin());

        // One thread writes the same bytes.
        args[3] = "1";
        args.push_back("-o");
        args.push_back(path("one-thread.kel"));
        ASSERT_EQ(keldi(args).code, 0);
        EXPECT_EQ(read_bytes(at("one-thread.kel")), sidecar);

        const outcome v = keldi({"verify", path("f.bin")});
        EXPECT_EQ(v.code, 0) << v.out << v.err;
        EXPECT_NE(v.out.find("intact"), std::string::npos) << v.out;
        const outcome r = keldi({"repair", path("f.bin")});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(read_bytes(at("f.bin")), data);
        const outcome i = keldi({"info", path("f.bin.kel"), "--json"});
        EXPECT_EQ(i.code, 0);
        EXPECT_NE(i.out.find("\"protected_size\":" + std::to_string(c.size) + ","), std::string::npos) << i.out;
        EXPECT_NE(i.out.find("\"row_size\":" + std::to_string(c.R) + ","), std::string::npos) << i.out;
    }
}

TEST_F(KeldiTool, MemoryBoundChangesHowGroupsAreWorkedThroughNotTheResult) {
    // 64 KiB of memory: a group of rows of 4096 bytes no longer fits (a few
    // stripes at a time), and rows of 64 KiB are done in column windows.
    std::mt19937_64 rng = keldi_test::seededRng("memory bound", 0x5eed0002);
    for (const char* row : {"4096", "65536"}) {
        SCOPED_TRACE(row);
        const bytes data = random_bytes(rng, 300000);
        write_bytes(at("m.bin"), data);
        ASSERT_EQ(keldi({"protect", path("m.bin"), "--row-size", row}).code, 0);
        const bytes whole = read_bytes(at("m.bin.kel"));
        ASSERT_EQ(
            keldi({"protect", path("m.bin"), "--row-size", row, "--memory", "65536", "-o", path("small.kel")}).code, 0);
        EXPECT_EQ(read_bytes(at("small.kel")), whole);

        bytes damaged = data;
        for (std::size_t i = 1000; i < 1000 + 3 * 4096; ++i) damaged[i] ^= 0x5A;
        write_bytes(at("m.bin"), damaged);
        const outcome r = keldi({"repair", path("m.bin"), "--memory", "65536", "--threads", "2"});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(read_bytes(at("m.bin")), data);
    }
}

// ---------------------------------------------------------------------------
// Damage campaigns

// The campaign file: rows of 64 bytes, S = 3 stripes per group of 669 rows,
// three groups, the last one short. Any span of (32 * 3 - 1) * 64 + 1 = 6081
// bytes is repairable.
constexpr uint64_t kRow = 64, kStripes = 3, kGroupRows = 3 * 223;
constexpr uint64_t kSize = 3 * kGroupRows * kRow - 1000;
constexpr uint64_t kBurst = (32 * kStripes - 1) * kRow + 1;

class KeldiToolDamage : public KeldiTool {
protected:
    void SetUp() override {
        KeldiTool::SetUp();
        std::mt19937_64 rng = keldi_test::seededRng("campaign file", 0x5eed0003);
        original_ = random_bytes(rng, kSize);
        write_bytes(at("c.bin"), original_);
        const outcome p = keldi({"protect", path("c.bin"), "--row-size", "64", "--burst", "4096"});
        ASSERT_EQ(p.code, 0) << p.err;
        sidecar_ = read_bytes(at("c.bin.kel"));
        shape_ = shape_of_sidecar(sidecar_);
        ASSERT_EQ(shape_.groups, 3u);
    }

    // The data rows of stripe s of group g.
    std::vector<uint64_t> stripe_rows(uint64_t g, uint64_t s) const {
        std::vector<uint64_t> rows;
        const uint64_t dg = shape_.group_rows(g), sg = shape_.stripes[g];
        for (uint64_t r = s; r < dg; r += sg) rows.push_back(g * shape_.G + r);
        return rows;
    }

    // Puts the damaged file (and sidecar) in place, runs verify, repair -o
    // and repair in place, and checks their outcomes. `lost` lists the file
    // byte ranges an unrepairable case must name, as "bytes A-B".
    void expect(const bytes& file, const bytes& sidecar, int verify_code, const std::vector<std::string>& lost = {}) {
        write_bytes(at("c.bin"), file);
        write_bytes(at("c.bin.kel"), sidecar);
        const outcome v = keldi({"verify", path("c.bin")});
        EXPECT_EQ(v.code, verify_code) << v.out << v.err;
        const outcome r = keldi({"repair", path("c.bin"), "-o", path("out.bin")});
        if (verify_code == 6) {
            EXPECT_EQ(r.code, 6) << r.out << r.err;
            EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
            EXPECT_FALSE(fs::exists(at("out.bin")));
            for (const auto& range : lost) {
                EXPECT_NE(v.out.find(range), std::string::npos) << range << "\n" << v.out;
                EXPECT_NE(r.out.find(range), std::string::npos) << range << "\n" << r.out;
            }
            const outcome in_place = keldi({"repair", path("c.bin")});
            EXPECT_EQ(in_place.code, 6);
            EXPECT_EQ(read_bytes(at("c.bin")), file) << "the damaged file was touched";
            EXPECT_EQ(listing(), (std::vector<std::string>{"c.bin", "c.bin.kel"}));
            return;
        }
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(read_bytes(at("out.bin")), original_);
        fs::remove(at("out.bin"));
        write_bytes(at("c.bin.kel"), sidecar);
        const outcome in_place = keldi({"repair", path("c.bin"), "--threads", "2"});
        EXPECT_EQ(in_place.code, 0) << in_place.err;
        EXPECT_EQ(read_bytes(at("c.bin")), original_);
        // A damaged sidecar is written anew, as protect writes it.
        EXPECT_EQ(read_bytes(at("c.bin.kel")), sidecar_);
        EXPECT_EQ(keldi({"verify", path("c.bin")}).code, 0);
        EXPECT_EQ(listing(), (std::vector<std::string>{"c.bin", "c.bin.kel"}));
    }

    bytes original_, sidecar_;
    shape shape_;
};

TEST_F(KeldiToolDamage, ScatteredBytesBeyondTheRowCountAreRepaired) {
    // 400 bytes in about 400 of the 1999 rows: more than 32 damaged rows in
    // most stripes, but few damaged bytes in any one codeword.
    std::mt19937_64 rng = keldi_test::seededRng("scattered bytes", 0x5eed0004);
    bytes f = original_;
    for (int i = 0; i < 400; ++i) f[rng() % f.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
    expect(f, sidecar_, 1);
}

TEST_F(KeldiToolDamage, BurstsAtEveryAlignmentToRowsAreRepaired) {
    std::mt19937_64 rng = keldi_test::seededRng("bursts", 0x5eed0005);
    // Inside a group, and across the boundary of groups 0 and 1.
    for (uint64_t base : {uint64_t{5000}, kGroupRows * kRow - kBurst / 2}) {
        for (uint64_t a = 0; a < kRow; a += 7) {
            SCOPED_TRACE("burst at " + std::to_string(base + a));
            bytes f = original_;
            for (uint64_t i = base + a; i < base + a + kBurst; ++i) f[i] = static_cast<uint8_t>(rng());
            expect(f, sidecar_, 1);
        }
    }
}

TEST_F(KeldiToolDamage, LongerBurstIsNamedAndNothingWritten) {
    // 98 whole rows of random bytes from row 100: stripes 1 and 2 of group 0
    // get 33 rows each, one more than their parity rows; stripe 0 gets 32
    // and is restored, so exactly the rows of the other two are lost.
    std::mt19937_64 rng = keldi_test::seededRng("long burst", 0x5eed0006);
    bytes f = original_;
    const uint64_t first = 100, rows = 98;
    for (uint64_t i = first * kRow; i < (first + rows) * kRow; ++i) f[i] ^= static_cast<uint8_t>(1 + rng() % 255);
    // Rows 3i + 1 and 3i + 2 are lost, the stripe-0 rows between them
    // restored: ranges of two rows each.
    std::vector<std::string> lost;
    for (uint64_t r = first; r < first + rows; r += 3) {
        lost.push_back("bytes " + std::to_string(r * kRow) + "-" + std::to_string(r * kRow + 2 * kRow - 1) +
                       " (128 bytes)");
    }
    write_bytes(at("c.bin"), f);
    const outcome j = keldi({"verify", path("c.bin"), "--json"});
    EXPECT_EQ(j.code, 6);
    EXPECT_NE(j.out.find("\"status\":\"unrepairable\""), std::string::npos) << j.out;
    EXPECT_NE(
        j.out.find("\"unrepairable_file_ranges\":[{\"offset\":" + std::to_string(first * kRow) + ",\"length\":128}"),
        std::string::npos)
        << j.out;
    expect(f, sidecar_, 6, std::vector<std::string>(lost.begin(), lost.begin() + 4));
}

TEST_F(KeldiToolDamage, WholeRowsZeroedUpToTheParityOfEachStripe) {
    bytes f = original_;
    std::vector<uint64_t> zeroed;
    for (uint64_t g = 0; g < 3; ++g) {
        for (uint64_t s = 0; s < shape_.stripes[g]; ++s) {
            const auto rows = stripe_rows(g, s);
            for (std::size_t j = 0; j < 32; ++j) zeroed.push_back(rows[(j * 7) % rows.size()]);
        }
    }
    for (uint64_t r : zeroed)
        std::fill_n(f.begin() + static_cast<std::ptrdiff_t>(r * kRow), std::min<uint64_t>(kRow, kSize - r * kRow), 0);
    expect(f, sidecar_, 1);

    // One more in stripe 0 of group 1, in rows apart from each other: every
    // codeword of that stripe has 33 errors, and those 33 rows are named.
    bytes g = original_;
    const auto rows = stripe_rows(1, 0);
    std::vector<std::string> lost;
    for (std::size_t j = 0; j < 33; ++j) {
        const uint64_t r = rows[j * 2];
        std::fill_n(g.begin() + static_cast<std::ptrdiff_t>(r * kRow), kRow, 0);
        lost.push_back("bytes " + std::to_string(r * kRow) + "-" + std::to_string(r * kRow + kRow - 1) + " ");
    }
    write_bytes(at("c.bin"), g);
    const outcome r = keldi({"repair", path("c.bin")});
    EXPECT_EQ(r.code, 6);
    for (const auto& range : lost) EXPECT_NE(r.out.find(range), std::string::npos) << range << "\n" << r.out;
    expect(g, sidecar_, 6);
}

TEST_F(KeldiToolDamage, TruncatedAndExtendedFiles) {
    struct cut {
        const char* what;
        uint64_t size;
        int verify_code;
    };
    for (const cut& c : {cut{"one byte short", kSize - 1, 1}, cut{"a burst's worth short", kSize - kBurst + 300, 1},
                         cut{"half missing", kSize / 2, 6}, cut{"empty", 0, 5}}) {
        SCOPED_TRACE(c.what);
        const bytes f(original_.begin(), original_.begin() + static_cast<std::ptrdiff_t>(c.size));
        if (c.verify_code == 5) {
            // Nothing left to compare: it could be any file.
            write_bytes(at("c.bin"), f);
            EXPECT_EQ(keldi({"verify", path("c.bin")}).code, 5);
            const outcome r = keldi({"repair", path("c.bin")});
            EXPECT_EQ(r.code, 5);
            EXPECT_NE(r.err.find("matches nothing in " + path("c.bin.kel") + " (made for \"c.bin\" (" +
                                 std::to_string(kSize) + " bytes); this file has 0 bytes)"),
                      std::string::npos)
                << r.err;
            EXPECT_TRUE(read_bytes(at("c.bin")).empty());
            continue;
        }
        expect(f, sidecar_, c.verify_code);
        if (c.verify_code == 1) {
            write_bytes(at("c.bin"), f);
            EXPECT_NE(keldi({"verify", path("c.bin")}).out.find("truncated"), std::string::npos);
        }
    }
    bytes longer = original_;
    longer.resize(kSize + 100, 0x77);
    write_bytes(at("c.bin"), longer);
    EXPECT_NE(keldi({"verify", path("c.bin")}).out.find("extended"), std::string::npos);
    expect(longer, sidecar_, 1);
}

TEST_F(KeldiToolDamage, DamagedSidecarPartsAreFoundAndRewritten) {
    const uint64_t S = sidecar_.size();
    struct part {
        const char* what;
        uint64_t at, length;
        const char* range;  // what verify names
    };
    const uint64_t table_b = 128 + shape_.T, parity = 128 + 2 * shape_.T;
    const std::vector<part> parts = {
        {"first header copy", 20, 1, "bytes 0-127 "},
        {"last header copy", S - 100, 1, nullptr},
        {"hash table chunk 0, copy A", 128 + 300, 1, "bytes 128-4223 "},
        {"hash table chunk 2, copy B", table_b + 2 * 4096 + 9, 1, nullptr},
        {"three parity rows", parity + 5 * kRow + 10, 2 * kRow + 1, nullptr},
    };
    for (const auto& p : parts) {
        SCOPED_TRACE(p.what);
        bytes sc = sidecar_;
        for (uint64_t i = p.at; i < p.at + p.length; ++i) sc[i] ^= 0x81;
        write_bytes(at("c.bin.kel"), sc);
        const outcome v = keldi({"verify", path("c.bin")});
        EXPECT_EQ(v.code, 1) << v.out << v.err;
        EXPECT_NE(v.out.find("the sidecar is damaged"), std::string::npos) << v.out;
        if (p.range != nullptr) {
            EXPECT_NE(v.out.find(p.range), std::string::npos) << v.out;
        }
        expect(original_, sc, 1);
    }
}

TEST_F(KeldiToolDamage, RowsWhoseHashesAreLostAreCheckedByParityAndTheFileHash) {
    // Both copies of chunk 1 (entries 511..1021) damaged, and bytes damaged
    // in rows 600 and 601 of the file, which only the whole-file hash and the
    // parity can vouch for now.
    bytes sc = sidecar_;
    sc[128 + 4096 + 17] ^= 1;
    sc[128 + shape_.T + 4096 + 33] ^= 1;
    bytes f = original_;
    f[600 * kRow + 5] ^= 0x10;
    f[601 * kRow + 63] ^= 0x20;
    expect(f, sc, 1);
    // Intact data with the same lost hashes: the file is fine, the sidecar not.
    write_bytes(at("c.bin"), original_);
    write_bytes(at("c.bin.kel"), sc);
    const outcome v = keldi({"verify", path("c.bin"), "--json"});
    EXPECT_EQ(v.code, 1);
    EXPECT_NE(v.out.find("\"data_intact\":true"), std::string::npos) << v.out;
}

TEST_F(KeldiToolDamage, DataAndParityDamagedInTheSameStripes) {
    std::mt19937_64 rng = keldi_test::seededRng("data and parity", 0x5eed0007);
    bytes f = original_;
    bytes sc = sidecar_;
    // 20 rows of stripe 1 of group 2, and 12 of its parity rows: 32 erasures.
    const auto rows = stripe_rows(2, 1);
    for (std::size_t j = 0; j < 20; ++j) f[rows[j] * kRow + rng() % kRow] ^= 0xFF;
    for (uint64_t p = 0; p < 12; ++p) {
        const uint64_t q = shape_.parity_base(2) + p * shape_.stripes[2] + 1;
        sc[shape_.parity_offset(q) + rng() % kRow] ^= 0xFF;
    }
    expect(f, sc, 1);
}

TEST_F(KeldiToolDamage, VerifyJsonNamesTheDamagedRows) {
    bytes f = original_;
    f[12345] ^= 1;  // row 192
    write_bytes(at("c.bin"), f);
    const outcome v = keldi({"verify", path("c.bin"), "--json"});
    EXPECT_EQ(v.code, 1);
    EXPECT_NE(v.out.find("\"status\":\"repairable\""), std::string::npos) << v.out;
    EXPECT_NE(v.out.find("\"damaged_file_ranges\":[{\"offset\":12288,\"length\":64}]"), std::string::npos) << v.out;
    EXPECT_NE(v.out.find("\"damaged_sidecar_ranges\":[]"), std::string::npos) << v.out;
}

// ---------------------------------------------------------------------------
// Errors: exit codes and messages

TEST_F(KeldiTool, ErrorsHaveTheirExitCodesAndMessages) {
    std::mt19937_64 rng = keldi_test::seededRng("error paths", 0x5eed0008);
    const bytes a = random_bytes(rng, 50000), b = random_bytes(rng, 50000);
    write_bytes(at("a.bin"), a);
    write_bytes(at("b.bin"), b);
    ASSERT_EQ(keldi({"protect", path("a.bin")}).code, 0);
    ASSERT_EQ(keldi({"protect", path("b.bin")}).code, 0);
    const bytes good = read_bytes(at("a.bin.kel"));
    fs::create_directory(at("folder"));
    write_bytes(at("folder.kel"), good);

    struct error_case {
        const char* what;
        std::function<void()> setup;
        std::vector<std::string> args;
        int code;
        std::string message;  // in stderr
    };
    auto restore = [&] { write_bytes(at("a.bin.kel"), good); };
    const std::vector<error_case> cases = {
        {"unknown option", restore, {"verify", path("a.bin"), "--fast"}, 2, "keldi: "},
        {"no command", restore, {}, 2, "keldi: "},
        {"unknown command", restore, {"frobnicate", path("a.bin")}, 2, "keldi: unknown command 'frobnicate'"},
        {"info on the protected file", restore, {"info", path("a.bin")}, 4,
         "(its sidecar is " + path("a.bin") + ".kel: keldi info " + path("a.bin") + ".kel)"},
        {"no file", restore, {"protect"}, 2, "FILE is required"},
        {"parity out of range", restore, {"protect", path("a.bin"), "--parity", "1"}, 2, "--parity"},
        {"row size out of range", restore, {"protect", path("a.bin"), "--row-size", "0"}, 2, "--row-size"},
        {"missing file", restore, {"protect", path("none.bin")}, 3, "keldi: no such file: " + path("none.bin")},
        {"missing file with a sidecar",
         [&] { write_bytes(at("gone.bin.kel"), good); },
         {"verify", path("gone.bin")},
         3,
         "no such file: " + path("gone.bin")},
        {"missing sidecar",
         restore,
         {"verify", path("a.bin"), "--sidecar", path("none.kel")},
         3,
         "no sidecar " + path("none.kel")},
        {"a folder", restore, {"verify", path("folder")}, 3, "cannot read " + path("folder") + ": it is a folder"},
        {"foreign sidecar",
         [&] { write_bytes(at("a.bin.kel"), random_bytes(rng, 5000)); },
         {"verify", path("a.bin")},
         4,
         "is not a keldi sidecar"},
        {"truncated sidecar",
         [&] { write_bytes(at("a.bin.kel"), bytes(good.begin(), good.end() - 1000)); },
         {"repair", path("a.bin")},
         4,
         "sidecar truncated (" + std::to_string(good.size() - 1000) + " of " + std::to_string(good.size()) + " bytes)"},
        {"sidecar shorter than a header",
         [&] { write_bytes(at("a.bin.kel"), bytes(good.begin(), good.begin() + 100)); },
         {"verify", path("a.bin")},
         4,
         "sidecar truncated (100 bytes)"},
        {"newer format version",
         [&] {
             restore();
             edit_headers(at("a.bin.kel"), [](uint8_t* h) { put_le(h + 8, 2, 4); });
         },
         {"verify", path("a.bin")},
         4,
         "made by a newer keldi (format version 2; this one reads version 1)"},
        {"both header copies damaged",
         [&] {
             bytes sc = good;
             sc[17] ^= 1;
             sc[sc.size() - 128 + 17] ^= 1;
             write_bytes(at("a.bin.kel"), sc);
         },
         {"info", path("a.bin.kel")},
         4,
         "sidecar header damaged (both copies)"},
        {"another file's sidecar",
         restore,
         {"verify", path("b.bin"), "--sidecar", path("a.bin.kel")},
         5,
         "is not the file " + path("a.bin.kel") + " protects: it was made for \"a.bin\" (50000 bytes)"},
        {"another file's sidecar, repair",
         restore,
         {"repair", path("b.bin"), "--sidecar", path("a.bin.kel")},
         5,
         "it was made for \"a.bin\""},
        {"repair onto the sidecar",
         restore,
         {"repair", path("a.bin"), "-o", path("a.bin.kel")},
         2,
         "would overwrite the sidecar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.setup();
        const outcome o = keldi(c.args);
        EXPECT_EQ(o.code, c.code) << o.out << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n') >= 1, true);
    }
    EXPECT_EQ(read_bytes(at("b.bin")), b) << "another file's sidecar changed the file";
    if (geteuid() != 0) {
        restore();
        fs::permissions(at("a.bin"), fs::perms::none);
        const outcome o = keldi({"verify", path("a.bin")});
        EXPECT_EQ(o.code, 3);
        EXPECT_NE(o.err.find("cannot open " + path("a.bin") + ": Permission denied"), std::string::npos) << o.err;
        fs::permissions(at("a.bin"), fs::perms::owner_all);
    }
}

TEST_F(KeldiTool, HelpListsTheExitCodesAndVersionNamesTheFormat) {
    const outcome h = keldi({"--help"});
    EXPECT_EQ(h.code, 0);
    for (const char* line :
         {"0  success", "1  verify: damaged, and repair can restore it", "2  usage error", "3  a file is missing",
          "4  the sidecar cannot be used", "5  the sidecar belongs to another file", "6  damage beyond repair",
          "7  a write failed", "8  internal error"}) {
        EXPECT_NE(h.out.find(line), std::string::npos) << line;
    }
    const outcome v = keldi({"--version"});
    EXPECT_EQ(v.code, 0);
    EXPECT_NE(v.out.find("sidecar format 1"), std::string::npos) << v.out;
}

TEST_F(KeldiTool, FailedWritesLeaveNothingBehind) {
    // A file size limit of 40 blocks (20480 bytes): the sidecar of a
    // 150 kB file and a repaired copy of it do not fit.
    std::mt19937_64 rng = keldi_test::seededRng("failed writes", 0x5eed0009);
    const bytes data = random_bytes(rng, 150000);
    write_bytes(at("w.bin"), data);
    const outcome p = keldi({"protect", path("w.bin")}, 40);
    EXPECT_EQ(p.code, 7) << p.err;
    EXPECT_NE(p.err.find("keldi: cannot write " + path("w.bin.kel.tmp") + ": File too large"), std::string::npos)
        << p.err;
    EXPECT_EQ(listing(), std::vector<std::string>{"w.bin"});

    ASSERT_EQ(keldi({"protect", path("w.bin")}).code, 0);
    bytes damaged = data;
    damaged[777] ^= 1;
    write_bytes(at("w.bin"), damaged);
    const outcome r = keldi({"repair", path("w.bin"), "-o", path("out.bin")}, 40);
    EXPECT_EQ(r.code, 7) << r.err;
    EXPECT_NE(r.err.find("cannot write " + path("out.bin.keldi-tmp")), std::string::npos) << r.err;
    EXPECT_EQ(listing(), (std::vector<std::string>{"w.bin", "w.bin.kel"}));
    const outcome in_place = keldi({"repair", path("w.bin")}, 40);
    EXPECT_EQ(in_place.code, 7);
    EXPECT_EQ(read_bytes(at("w.bin")), damaged);
    EXPECT_EQ(listing(), (std::vector<std::string>{"w.bin", "w.bin.kel"}));
}

// ---------------------------------------------------------------------------
// Faults: the tool killed, or its writes failing, at every point where it
// changes a file (through the preloaded fault injector, support/fault_shim.c)
// and at random moments; sidecars that are not what they should be; damage
// beyond repair. Only outcomes are checked: what the files hold afterwards
// and the exit codes, never how long anything took.

constexpr int kKilled = 128 + SIGKILL;

// Each run of the tool built with a sanitizer costs five to ten times as
// much: there the fault cases stop it at fewer points and moments.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif
constexpr std::size_t kFaultPoints = kSanitized ? 10 : 48;
constexpr int kRandomKills = kSanitized ? 3 : 12;
constexpr std::size_t kRandomKillFile = kSanitized ? std::size_t{1} << 20 : std::size_t{3} << 20;

// A file of three groups (rows of 64 bytes, three stripes per group),
// protected, then damaged: scattered bytes in the file, a parity row and a
// hash table chunk of copy A in the sidecar, so that a repair writes both a
// restored file and a new sidecar.
class KeldiToolFaults : public KeldiTool {
protected:
    void SetUp() override {
        KeldiTool::SetUp();
        std::mt19937_64 rng = keldi_test::seededRng("fault file", 0x5eed0010);
        original_ = random_bytes(rng, 100000);
        write_bytes(at("c.bin"), original_);
        ASSERT_EQ(keldi({"protect", path("c.bin"), "--row-size", "64", "--burst", "4096"}).code, 0);
        sidecar_ = read_bytes(at("c.bin.kel"));
        shape_ = shape_of_sidecar(sidecar_);
        damaged_ = original_;
        for (int i = 0; i < 40; ++i) damaged_[rng() % damaged_.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
        damaged_sidecar_ = sidecar_;
        damaged_sidecar_[shape_.parity_offset(7) + 9] ^= 0x40;
        damaged_sidecar_[128 + 4096 + 100] ^= 0x01;
    }

    void put(const bytes& file, const bytes& sidecar) {
        for (const auto& name : listing()) fs::remove(at(name));
        write_bytes(at("c.bin"), file);
        write_bytes(at("c.bin.kel"), sidecar);
    }

    // A run with the fault injector: `what` (kill, nospace, io) at the
    // `n`-th call that changes a file.
    run_with fault(const char* what, long n) const {
        return run_with{.env = {std::string("LD_PRELOAD=") + KELDI_FAULT_SHIM, std::string("KELDI_FAULT=") + what,
                                "KELDI_FAULT_AT=" + std::to_string(n), "KELDI_FAULT_LOG=" + path("fault-log.txt")}};
    }
    // The call the injector stopped or failed, as it noted it.
    std::string faulted_call() const {
        std::string s = slurp_text(path("fault-log.txt"));
        while (!s.empty() && s.back() == '\n') s.pop_back();
        fs::remove(at("fault-log.txt"));
        return s;
    }
    // How many calls that change a file an uninterrupted run of `args` makes
    // (it must succeed).
    long file_changes(const std::vector<std::string>& args) {
        const outcome o = keldi(args, run_with{.env = {std::string("LD_PRELOAD=") + KELDI_FAULT_SHIM,
                                                       "KELDI_FAULT_COUNT=" + path("fault-count.txt")}});
        EXPECT_EQ(o.code, 0) << o.out << o.err;
        const long n = std::stol("0" + slurp_text(path("fault-count.txt")));
        fs::remove(at("fault-count.txt"));
        return n;
    }
    // Every point up to `total` when there are few, else the first, the last
    // and a random choice of the others.
    static std::vector<long> points(long total, std::mt19937_64& rng, std::size_t most = kFaultPoints) {
        std::vector<long> all;
        for (long n = 1; n <= total; ++n) all.push_back(n);
        if (all.size() <= most) return all;
        std::shuffle(all.begin() + 1, all.end() - 1, rng);
        all.resize(most - 1);
        all.push_back(total);
        std::sort(all.begin(), all.end());
        return all;
    }

    bytes original_, sidecar_, damaged_, damaged_sidecar_;
    shape shape_;
};

// How a repair is run in the fault cases: in place, or to another file.
struct repair_mode {
    const char* what;
    bool in_place;
};
const repair_mode kRepairModes[] = {{"in place", true}, {"to another file", false}};

TEST_F(KeldiToolFaults, RepairKilledAnywhereLeavesTheDamagedFileOrTheRepairedOne) {
    std::mt19937_64 rng = keldi_test::seededRng("repair kill points", 0x5eed0011);
    for (const repair_mode& mode : kRepairModes) {
        SCOPED_TRACE(mode.what);
        const std::string target = mode.in_place ? "c.bin" : "out.bin";
        std::vector<std::string> args = {"repair", path("c.bin"), "--threads", "2"};
        if (!mode.in_place) args.insert(args.end(), {"-o", path("out.bin")});
        const std::vector<std::string> clean = mode.in_place
                                                   ? std::vector<std::string>{"c.bin", "c.bin.kel"}
                                                   : std::vector<std::string>{"c.bin", "c.bin.kel", "out.bin"};
        put(damaged_, damaged_sidecar_);
        const long total = file_changes(args);
        ASSERT_GT(total, 5);
        for (long n : points(total, rng)) {
            put(damaged_, damaged_sidecar_);
            const outcome o = keldi(args, fault("kill", n));
            SCOPED_TRACE("killed at file change " + std::to_string(n) + " of " + std::to_string(total) + ", " +
                         faulted_call());
            // A run whose threads made fewer changes than counted before
            // finishes: then it must have finished properly.
            EXPECT_TRUE(o.code == kKilled || o.code == 0) << o.code << o.err;
            const bool repaired = fs::exists(at(target)) && read_bytes(at(target)) == original_;
            if (mode.in_place) {
                EXPECT_TRUE(repaired || read_bytes(at("c.bin")) == damaged_) << "a mix of both in c.bin";
            } else {
                EXPECT_TRUE(repaired || !fs::exists(at("out.bin"))) << "an incomplete out.bin";
                EXPECT_EQ(read_bytes(at("c.bin")), damaged_);
            }
            const bytes sc = read_bytes(at("c.bin.kel"));
            EXPECT_TRUE(sc == damaged_sidecar_ || sc == sidecar_) << "a mix of both in the sidecar";
            if (o.code == 0) {
                EXPECT_TRUE(repaired && sc == sidecar_);
            }

            // What is left is usable: verify tells it as it is, and another
            // repair finishes the work and leaves nothing behind.
            const bool all_done = repaired && mode.in_place && sc == sidecar_;
            EXPECT_EQ(keldi({"verify", path("c.bin")}).code, all_done ? 0 : 1);
            const outcome again = keldi(args);
            EXPECT_EQ(again.code, 0) << again.err;
            EXPECT_EQ(read_bytes(at(target)), original_);
            EXPECT_EQ(read_bytes(at("c.bin.kel")), sidecar_);
            EXPECT_EQ(listing(), clean);
        }
    }
}

TEST_F(KeldiToolFaults, ProtectKilledAnywhereLeavesTheOldSidecarOrTheNewOne) {
    // The file was edited after it was protected: protect again, killed.
    std::mt19937_64 rng = keldi_test::seededRng("protect kill points", 0x5eed0012);
    bytes edited = original_;
    for (int i = 0; i < 10; ++i) edited[rng() % edited.size()] ^= 0x20;
    const std::vector<std::string> args = {"protect", path("c.bin"), "--row-size", "64",
                                           "--burst", "4096",        "--threads",  "2"};
    for (bool had_one : {true, false}) {
        SCOPED_TRACE(had_one ? "over an older sidecar" : "first sidecar");
        put(edited, sidecar_);
        if (!had_one) fs::remove(at("c.bin.kel"));
        const long total = file_changes(args);
        const bytes fresh = read_bytes(at("c.bin.kel"));
        ASSERT_EQ(fresh, expected_sidecar(edited, "c.bin", 64, 32, 3));
        for (long n : points(total, rng)) {
            put(edited, sidecar_);
            if (!had_one) fs::remove(at("c.bin.kel"));
            const outcome o = keldi(args, fault("kill", n));
            SCOPED_TRACE("killed at file change " + std::to_string(n) + " of " + std::to_string(total) + ", " +
                         faulted_call());
            EXPECT_TRUE(o.code == kKilled || o.code == 0) << o.code << o.err;
            if (fs::exists(at("c.bin.kel"))) {
                const bytes sc = read_bytes(at("c.bin.kel"));
                EXPECT_TRUE(sc == fresh || (had_one && sc == sidecar_)) << "an incomplete sidecar";
            } else {
                EXPECT_FALSE(had_one) << "the older sidecar is gone";
            }
            EXPECT_EQ(read_bytes(at("c.bin")), edited);
            ASSERT_EQ(keldi(args).code, 0);
            EXPECT_EQ(read_bytes(at("c.bin.kel")), fresh);
            EXPECT_EQ(listing(), (std::vector<std::string>{"c.bin", "c.bin.kel"}));
        }
    }
}

TEST_F(KeldiToolFaults, RepairKilledAtRandomMomentsLeavesTheDamagedFileOrTheRepairedOne) {
    // A larger file, so that a repair runs long enough to be cut anywhere:
    // 3 MiB (1 MiB in the sanitizer builds) with the default rows, a damaged
    // span of a tenth of it and scattered bytes, and damaged parity. The
    // moments are drawn from the length of an uninterrupted run; only what
    // is left is checked.
    std::mt19937_64 rng = keldi_test::seededRng("repair killed at random moments", 0x5eed0013);
    const bytes data = random_bytes(rng, kRandomKillFile);
    write_bytes(at("big.bin"), data);
    ASSERT_EQ(keldi({"protect", path("big.bin")}).code, 0);
    const bytes fresh = read_bytes(at("big.bin.kel"));
    bytes damaged = data, damaged_sc = fresh;
    for (std::size_t i = data.size() / 3; i < data.size() / 3 + data.size() / 10; ++i)
        damaged[i] = static_cast<uint8_t>(rng());
    for (int i = 0; i < 100; ++i) damaged[rng() % damaged.size()] ^= 0x11;
    damaged_sc[damaged_sc.size() - 5000] ^= 0x01;
    const std::vector<std::string> args = {"repair", path("big.bin"), "--threads", "2"};
    auto put_big = [&] {
        for (const auto& name : listing()) fs::remove(at(name));
        write_bytes(at("big.bin"), damaged);
        write_bytes(at("big.bin.kel"), damaged_sc);
    };
    put_big();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(keldi(args).code, 0);
    const long span_us = static_cast<long>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
    int killed = 0;
    for (int i = 0; i < kRandomKills; ++i) {
        put_big();
        const long after = static_cast<long>(rng() % static_cast<uint64_t>(span_us + span_us / 4 + 1));
        const outcome o = keldi(args, run_with{.kill_after_us = after});
        SCOPED_TRACE("killed after " + std::to_string(after) + " us of about " + std::to_string(span_us));
        killed += o.code == kKilled;
        EXPECT_TRUE(o.code == kKilled || o.code == 0) << o.code << o.err;
        const bytes f = read_bytes(at("big.bin")), sc = read_bytes(at("big.bin.kel"));
        EXPECT_TRUE(f == damaged || f == data) << "a mix of both in the file";
        EXPECT_TRUE(sc == damaged_sc || sc == fresh) << "a mix of both in the sidecar";
        const outcome again = keldi(args);
        EXPECT_EQ(again.code, 0) << again.err;
        EXPECT_TRUE(read_bytes(at("big.bin")) == data);
        EXPECT_TRUE(read_bytes(at("big.bin.kel")) == fresh);
        EXPECT_EQ(listing(), (std::vector<std::string>{"big.bin", "big.bin.kel"}));
    }
    std::printf("repair killed in %d of %d runs (an uninterrupted one took about %ld us)\n", killed, kRandomKills,
                span_us);
}

TEST_F(KeldiToolFaults, FailedWriteAnywhereIsReportedAndLeavesEveryFileWhole) {
    // Every call that changes a file fails in turn, as on a full disk
    // (ENOSPC) or a failing one (EIO): exit 7, the message names the path,
    // no partial output is left, and what was there before is as it was,
    // except a file that was repaired before the failure, which says so.
    std::mt19937_64 rng = keldi_test::seededRng("failed writes", 0x5eed0014);
    for (const repair_mode& mode : kRepairModes) {
        SCOPED_TRACE(mode.what);
        const std::string target = mode.in_place ? "c.bin" : "out.bin";
        std::vector<std::string> args = {"repair", path("c.bin"), "--threads", "2"};
        if (!mode.in_place) args.insert(args.end(), {"-o", path("out.bin")});
        put(damaged_, damaged_sidecar_);
        const long total = file_changes(args);
        for (long n : points(total, rng)) {
            put(damaged_, damaged_sidecar_);
            const bool io = n % 2 == 0;
            const outcome o = keldi(args, fault(io ? "io" : "nospace", n));
            SCOPED_TRACE("failed file change " + std::to_string(n) + " of " + std::to_string(total) + ", " +
                         faulted_call());
            if (o.code == 0) continue;  // fewer changes in this run than counted before
            EXPECT_EQ(o.code, 7) << o.err;
            EXPECT_NE(o.err.find(io ? ": Input/output error" : ": No space left on device"), std::string::npos)
                << o.err;
            EXPECT_NE(o.err.find("keldi: "), std::string::npos);
            EXPECT_NE(o.err.find(dir_.string() + "/"), std::string::npos) << "no path named: " << o.err;
            EXPECT_EQ(read_bytes(at("c.bin.kel")), damaged_sidecar_);
            const bool repaired = fs::exists(at(target)) && read_bytes(at(target)) == original_;
            std::vector<std::string> expected = {"c.bin", "c.bin.kel"};
            if (repaired) {
                // The file is whole; only the new sidecar could not be written.
                EXPECT_NE(o.err.find(path(target) + " is repaired"), std::string::npos) << o.err;
                EXPECT_NE(o.out.find("repaired    " + path(target)), std::string::npos) << o.out;
                if (!mode.in_place) expected.push_back("out.bin");
            } else {
                EXPECT_FALSE(fs::exists(at("out.bin")));
            }
            if (!mode.in_place || !repaired) {
                EXPECT_EQ(read_bytes(at("c.bin")), damaged_);
            }
            EXPECT_EQ(listing(), expected);
        }
    }
    // protect, over an older sidecar and with none.
    const std::vector<std::string> args = {"protect", path("c.bin"), "--row-size", "64", "--burst", "4096"};
    for (bool had_one : {true, false}) {
        SCOPED_TRACE(had_one ? "protect over an older sidecar" : "protect, first sidecar");
        put(damaged_, sidecar_);
        const long total = file_changes(args);
        for (long n : points(total, rng)) {
            put(damaged_, sidecar_);
            if (!had_one) fs::remove(at("c.bin.kel"));
            const outcome o = keldi(args, fault(n % 2 == 0 ? "io" : "nospace", n));
            SCOPED_TRACE("failed file change " + std::to_string(n) + " of " + std::to_string(total) + ", " +
                         faulted_call());
            EXPECT_EQ(o.code, 7) << o.err;
            EXPECT_NE(o.err.find("keldi: cannot "), std::string::npos) << o.err;
            EXPECT_NE(o.err.find(path("c.bin.kel.tmp")), std::string::npos) << o.err;
            if (had_one) {
                EXPECT_EQ(read_bytes(at("c.bin.kel")), sidecar_);
                EXPECT_EQ(listing(), (std::vector<std::string>{"c.bin", "c.bin.kel"}));
            } else {
                EXPECT_EQ(listing(), std::vector<std::string>{"c.bin"});
            }
        }
    }
}

TEST_F(KeldiToolFaults, FileSizeLimitKeepsWhatWasThere) {
    // The limit of `ulimit -f`, in 512-byte blocks: writes beyond it fail
    // with EFBIG (File too large).
    struct limit_case {
        const char* what;
        std::vector<std::string> protect_options;  // for the sidecar the case starts from
        std::vector<std::string> args;
        long blocks;
        bool repaired;  // the file is restored before the limit is hit
    };
    const std::vector<limit_case> cases = {
        // The old sidecar (47 kB) stays when the new one does not fit.
        {"protect over an older sidecar",
         {"--row-size", "64", "--burst", "4096"},
         {"protect", path("c.bin"), "--row-size", "64", "--burst", "4096"},
         60,
         false},
        // The copy of the file (100 kB) does not fit.
        {"repair in place", {"--row-size", "64", "--burst", "4096"}, {"repair", path("c.bin")}, 150, false},
        // 128 parity rows per stripe: the sidecar (about 230 kB) is larger
        // than the file, which fits; the new sidecar does not.
        {"repair in place, the new sidecar does not fit",
         {"--row-size", "64", "--parity", "128"},
         {"repair", path("c.bin")},
         300,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(at("c.bin"), original_);
        std::vector<std::string> p = {"protect", path("c.bin")};
        p.insert(p.end(), c.protect_options.begin(), c.protect_options.end());
        ASSERT_EQ(keldi(p).code, 0);
        bytes sc = read_bytes(at("c.bin.kel"));
        const bytes fresh = sc;
        ASSERT_GT(sc.size(), 60u * 512);
        sc[sc.size() - 200] ^= 1;  // the last parity row
        put(damaged_, sc);
        const outcome o = keldi(c.args, c.blocks);
        EXPECT_EQ(o.code, 7) << o.out << o.err;
        EXPECT_NE(o.err.find(": File too large"), std::string::npos) << o.err;
        EXPECT_EQ(read_bytes(at("c.bin")), c.repaired ? original_ : damaged_);
        EXPECT_EQ(read_bytes(at("c.bin.kel")), sc);
        EXPECT_EQ(listing(), (std::vector<std::string>{"c.bin", "c.bin.kel"}));
        if (c.repaired) {
            EXPECT_NE(o.err.find(path("c.bin") + " is repaired"), std::string::npos) << o.err;
            EXPECT_NE(o.err.find(path("c.bin.kel.tmp")), std::string::npos) << o.err;
        }
        if (c.args[0] == "repair") {
            EXPECT_EQ(keldi({"repair", path("c.bin")}).code, 0);
            EXPECT_EQ(read_bytes(at("c.bin")), original_);
            EXPECT_EQ(read_bytes(at("c.bin.kel")), fresh);
        }
    }
}

TEST_F(KeldiToolFaults, SidecarsThatAreNotWhatTheyShouldBe) {
    // Each case changes the file and the sidecar, then checks verify's and
    // repair's exit codes, a message, and what the two files hold after the
    // repair (the format's rules for reading a sidecar, docs/format.md).
    std::mt19937_64 rng = keldi_test::seededRng("odd sidecars", 0x5eed0015);
    const bytes other = random_bytes(rng, original_.size());
    auto one_copy = [](bytes& sc, bool last, uint32_t version) {
        uint8_t* h = &sc[last ? sc.size() - 128 : 0];
        put_le(h + 8, version, 4);
        put_le(h + 120, XXH3_64bits(h, 120), 8);
    };
    enum after { as_given, original, fresh };
    struct sidecar_case {
        const char* what;
        std::function<void(bytes& file, bytes& sc)> change;
        int verify_code, repair_code;
        std::string message;  // in verify's output or errors
        after file_after, sidecar_after;
    };
    const uint64_t T = shape_.T;
    const std::vector<sidecar_case> cases = {
        {"another file of the same name and size", [&](bytes& f, bytes&) { f = other; }, 5, 5,
         "matches nothing in " + path("c.bin.kel"), as_given, as_given},
        {"format version 0 in both copies",
         [&](bytes& f, bytes& sc) {
             f = damaged_;
             for (bool last : {false, true}) one_copy(sc, last, 0);
         },
         4, 4, "invalid sidecar header (format version 0)", as_given, as_given},
        {"format version 0 in the first copy",
         [&](bytes& f, bytes& sc) {
             f = damaged_;
             one_copy(sc, false, 0);
         },
         1, 0, "bytes 0-127 ", original, fresh},
        {"format version 2 in both copies",
         [&](bytes& f, bytes& sc) {
             f = damaged_;
             for (bool last : {false, true}) one_copy(sc, last, 2);
         },
         4, 4, "made by a newer keldi (format version 2", as_given, as_given},
        {"format version 2 in the last copy",
         [&](bytes& f, bytes& sc) {
             f = damaged_;
             one_copy(sc, true, 2);
         },
         1, 0, "bytes " + std::to_string(sidecar_.size() - 128) + "-" + std::to_string(sidecar_.size() - 1) + " ",
         original, fresh},
        {"format version 2 in the first copy", [&](bytes&, bytes& sc) { one_copy(sc, false, 2); }, 1, 0, "bytes 0-127 ",
         original, fresh},
        {"both header copies damaged",
         [&](bytes& f, bytes& sc) {
             f = damaged_;
             sc[40] ^= 1;
             sc[sc.size() - 128 + 40] ^= 1;
         },
         4, 4, "sidecar header damaged (both copies)", as_given, as_given},
        {"reserved field set in both copies",
         [&](bytes&, bytes& sc) {
             for (uint64_t h : {uint64_t{0}, sc.size() - 128}) {
                 put_le(&sc[h + 36], 1, 4);
                 put_le(&sc[h + 120], XXH3_64bits(&sc[h], 120), 8);
             }
         },
         4, 4, "reserved field set", as_given, as_given},
        {"the first header copy damaged",
         [&](bytes& f, bytes& sc) {
             f = damaged_;
             sc[3] ^= 0xFF;
         },
         1, 0, "bytes 0-127 ", original, fresh},
        {"both hash table copies lost, the file intact",
         [&](bytes&, bytes& sc) { std::fill_n(sc.begin() + 128, 2 * T, 0); }, 1, 0,
         "unchecked   rows whose hashes both table copies lost", original, fresh},
        {"both hash table copies lost, bytes of the file damaged",
         [&](bytes& f, bytes& sc) {
             f = damaged_;
             std::fill_n(sc.begin() + 128, 2 * T, 0);
         },
         1, 0, "repair can restore every byte", original, fresh},
        {"copy A of the hash table lost, the file damaged",
         [&](bytes& f, bytes& sc) {
             f = damaged_;
             std::fill_n(sc.begin() + 128, T, 0xFF);
         },
         1, 0, "bytes 128-" + std::to_string(128 + T - 1) + " ", original, fresh},
        {"bytes appended to the sidecar", [&](bytes&, bytes& sc) { sc.resize(sc.size() + 1000, 0x5A); }, 1, 0,
         "bytes " + std::to_string(sidecar_.size()) + "-" + std::to_string(sidecar_.size() + 999) + " ", original,
         fresh},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bytes f = original_, sc = sidecar_;
        c.change(f, sc);
        put(f, sc);
        const outcome v = keldi({"verify", path("c.bin")});
        EXPECT_EQ(v.code, c.verify_code) << v.out << v.err;
        EXPECT_NE((v.out + v.err).find(c.message), std::string::npos) << v.out << v.err;
        const outcome r = keldi({"repair", path("c.bin")});
        EXPECT_EQ(r.code, c.repair_code) << r.out << r.err;
        EXPECT_EQ(read_bytes(at("c.bin")), c.file_after == as_given ? f : original_);
        EXPECT_EQ(read_bytes(at("c.bin.kel")), c.sidecar_after == as_given ? sc : sidecar_);
        EXPECT_EQ(listing(), (std::vector<std::string>{"c.bin", "c.bin.kel"}));
    }
}

TEST_F(KeldiToolFaults, DamageBeyondRepairWritesNothingClaimingToBeTheOriginal) {
    // What repair promises when it cannot restore everything: exit 6, the
    // byte ranges named, the file left untouched, no output written, and an
    // output that existed before left as it was; a damaged sidecar is not
    // rewritten either.
    std::mt19937_64 rng = keldi_test::seededRng("beyond repair", 0x5eed0016);
    // 34 consecutive whole rows of stripe 1 of group 0 damaged: 34 > 32.
    bytes lost = original_;
    std::vector<uint64_t> rows;
    for (uint64_t j = 0; j < 34; ++j) rows.push_back(1 + 3 * j);
    for (uint64_t r : rows)
        for (uint64_t i = r * kRow; i < (r + 1) * kRow; ++i) lost[i] = static_cast<uint8_t>(rng());
    const std::string first_range =
        "bytes " + std::to_string(rows[0] * kRow) + "-" + std::to_string(rows[0] * kRow + kRow - 1) + " ";
    // With every row hash lost too, only the parity and the whole-file hash
    // are left to tell: a long random span.
    bytes lost_unknown = original_;
    for (std::size_t i = 20000; i < 60000; ++i) lost_unknown[i] = static_cast<uint8_t>(rng());
    bytes no_table = sidecar_;
    std::fill_n(no_table.begin() + 128, 2 * shape_.T, 0);

    struct beyond_case {
        const char* what;
        const bytes* file;
        const bytes* sidecar;
        bool existing_output;  // repair -o onto a file already there
        std::string named;     // in repair's output
    };
    const std::vector<beyond_case> cases = {
        {"34 rows of one stripe", &lost, &sidecar_, false, first_range},
        {"34 rows of one stripe, the sidecar damaged too", &lost, &damaged_sidecar_, false, first_range},
        {"34 rows of one stripe, onto an existing output", &lost, &sidecar_, true, first_range},
        {"a long span with every row hash lost", &lost_unknown, &no_table, false, "could not restore"},
    };
    const bytes older_output = random_bytes(rng, 777);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put(*c.file, *c.sidecar);
        const outcome v = keldi({"verify", path("c.bin"), "--json"});
        EXPECT_EQ(v.code, 6) << v.out << v.err;
        EXPECT_NE(v.out.find("\"status\":\"unrepairable\""), std::string::npos) << v.out;
        for (bool in_place : {false, true}) {
            std::vector<std::string> args = {"repair", path("c.bin")};
            if (!in_place) {
                args.insert(args.end(), {"-o", path("out.bin")});
                if (c.existing_output) write_bytes(at("out.bin"), older_output);
            }
            const outcome r = keldi(args);
            EXPECT_EQ(r.code, 6) << r.out << r.err;
            EXPECT_NE(r.out.find(c.named), std::string::npos) << r.out;
            EXPECT_NE(r.err.find("damage beyond repair in " + path("c.bin")), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("is unchanged and nothing was written"), std::string::npos) << r.err;
            EXPECT_EQ(read_bytes(at("c.bin")), *c.file);
            EXPECT_EQ(read_bytes(at("c.bin.kel")), *c.sidecar);
            std::vector<std::string> expected = {"c.bin", "c.bin.kel"};
            if (c.existing_output) {
                EXPECT_EQ(read_bytes(at("out.bin")), older_output);
                expected.push_back("out.bin");
            }
            EXPECT_EQ(listing(), expected);
        }
    }
}

// ---------------------------------------------------------------------------
// The burst the format is built for, on a file of several groups

TEST(KeldiToolLarge, EightMebibyteSpanAcrossGroupsIsRepaired) {
    // Default parity and row size (65536 bytes for this size): S = 5 stripes
    // per group of 1115 rows (73 MB). Two groups and a half, and 8 MiB of
    // random bytes from 3 MiB before the end of group 0 plus 12345 bytes.
    std::string t = (fs::temp_directory_path() / "keldi-tool-large-XXXXXX").string();
    ASSERT_NE(mkdtemp(t.data()), nullptr);
    const fs::path dir = t;
    const uint64_t R = 65536, group = 5 * 223 * R, size = 2 * group + group / 2;
    std::mt19937_64 rng = keldi_test::seededRng("large file", 0x5eed000a);
    const bytes data = random_bytes(rng, size);
    write_bytes(dir / "big.bin", data);
    const outcome p = run_keldi(dir, {"protect", (dir / "big.bin").string()});
    ASSERT_EQ(p.code, 0) << p.err;
    const outcome info = run_keldi(dir, {"info", (dir / "big.bin.kel").string(), "--json"});
    EXPECT_NE(info.out.find("\"row_size\":65536,\"parity\":32"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\"stripes_per_group\":5,\"groups\":3"), std::string::npos) << info.out;

    bytes damaged = data;
    const uint64_t from = group - (3u << 20) + 12345;
    for (uint64_t i = from; i < from + (8u << 20); ++i) damaged[i] = static_cast<uint8_t>(rng());
    write_bytes(dir / "big.bin", damaged);
    const outcome v = run_keldi(dir, {"verify", (dir / "big.bin").string()});
    EXPECT_EQ(v.code, 1) << v.out << v.err;
    const outcome r = run_keldi(dir, {"repair", (dir / "big.bin").string()});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(read_bytes(dir / "big.bin") == data);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

}  // namespace
