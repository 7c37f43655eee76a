// decode_soak: a long random run of both Reed-Solomon decoders through the
// library's exports, on every thread of the machine.
//
// Fields: every irreducible polynomial of degree 8 (all 30 GF(2^8) fields)
// and of degrees 2..7. Codes: n = 2^m - 1 with several n - k (1 up to 128)
// and first roots alpha^0, alpha^1 and one more. Each decode takes a random
// codeword of a random code, damages it with nu errors and e erasures drawn
// from one of four classes (within capability, 2 nu + e = n - k exactly,
// one or two beyond it, far beyond it) and decodes it with Berlekamp-Massey
// or the Euclidean decoder. What is counted:
//   - within capability: restored, or not (must be 0);
//   - beyond it: failed, restored all the same, or miscorrected (STATUS_OK
//     with a codeword other than the one sent);
//   - STATUS_OK on a word that is no codeword (must be 0), a failure that
//     changed the word (must be 0), the Euclidean decoder changing more
//     bytes than it may (must be 0), and any other status (must be 0).
// Whether a result is a codeword is decided by encoding its message part
// again; every code's encoder is first checked against syndromes computed
// here bit by bit, and so is one in every 1024 miscorrections.
//
// Every thread has its own seed, derived from --seed and printed; a run is
// reproduced by the same --seed, --threads and --count. Exits with 1 when a
// must-be-0 count is not 0.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "keldi.h"
#include "support/test_support.h"

namespace {

// Erased bytes are any byte, as the decoders' documentation allows (on m < 8
// also bytes not below the field's order, whose value the decoders ignore),
// unless --erased-in-field keeps them field elements.
bool g_erased_in_field = false;

// ---------------------------------------------------------------------------
// Random numbers: splitmix64, small and fast, one per thread.

struct rng64 {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, n), n >= 1.
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(((next() >> 32) * n) >> 32); }
    // Uniform in [lo, hi].
    int between(int lo, int hi) { return lo + static_cast<int>(below(static_cast<uint32_t>(hi - lo + 1))); }
};

uint64_t thread_seed(uint64_t base, unsigned thread) {
    rng64 r{base ^ (0xD1B54A32D192ED03ull * (thread + 1))};
    return r.next();
}

// ---------------------------------------------------------------------------
// Fields over GF(2), written here: irreducible polynomials by trial division
// and products bit by bit, sharing nothing with the library.

int degree_of(uint32_t v) {
    int d = -1;
    for (; v != 0; v >>= 1) ++d;
    return d;
}

bool irreducible(uint32_t p) {
    const int d = degree_of(p);
    for (uint32_t f = 2; degree_of(f) <= d / 2; ++f) {
        uint32_t a = p;
        for (int da = degree_of(a); da >= degree_of(f); da = degree_of(a)) a ^= f << (da - degree_of(f));
        if (a == 0) return false;
    }
    return true;
}


// ---------------------------------------------------------------------------
// The codes, built once through the exports and shared by every thread
// (contexts are only read after Init).

void check(Status s, const char* what) {
    if (s != STATUS_OK) {
        std::fprintf(stderr, "decode_soak: %s failed with status %d\n", what, static_cast<int>(s));
        std::exit(2);
    }
}

struct buffer {
    std::unique_ptr<uint8_t[]> bytes;
    explicit buffer(int32_t size = 0) : bytes(new uint8_t[static_cast<std::size_t>(std::max(size, 1))]()) {}
    template <class T>
    T* as() const {
        return reinterpret_cast<T*>(bytes.get());
    }
};

struct field {
    int m = 0;
    uint32_t poly = 0;
    buffer ctx;
    uint8_t alpha = 0;
    const GFContext_8u* gf() const { return ctx.as<GFContext_8u>(); }
};

struct code {
    const field* f = nullptr;
    int n = 0, k = 0, first_exp = 0;
    uint8_t root = 0;  // alpha^first_exp, as a value
    buffer enc, dec;
    int32_t enc_work = 0, bm_work = 0, ee_work = 0;
    std::vector<uint8_t> roots;  // root * alpha^i, i < n - k, for the syndromes written here
    int d() const { return n - k; }
    const RSEncodeContext_8u* encoder() const { return enc.as<RSEncodeContext_8u>(); }
    const RSDecodeContext_8u* decoder() const { return dec.as<RSDecodeContext_8u>(); }
};

std::unique_ptr<field> make_field(int m, uint32_t poly) {
    auto f = std::make_unique<field>();
    f->m = m;
    f->poly = poly;
    int32_t size = 0;
    check(kelsGFGetSize_8u(m, &size), "kelsGFGetSize_8u");
    f->ctx = buffer(size);
    uint8_t coeffs[9] = {};
    for (int i = 0; i <= m; ++i) coeffs[i] = static_cast<uint8_t>((poly >> i) & 1);
    check(kelsGFInit_8u(m, coeffs, f->ctx.as<GFContext_8u>()), "kelsGFInit_8u");
    check(kelsGFExpAlpha_8u(1, &f->alpha, f->gf()), "kelsGFExpAlpha_8u");
    return f;
}

std::unique_ptr<code> make_code(const field& f, int k, int first_exp) {
    auto c = std::make_unique<code>();
    c->f = &f;
    c->n = (1 << f.m) - 1;
    c->k = k;
    c->first_exp = first_exp;
    check(kelsGFExpAlpha_8u(static_cast<uint8_t>(first_exp), &c->root, f.gf()), "kelsGFExpAlpha_8u");
    int32_t size = 0;
    check(kelsRSEncodeGetSize_8u(c->n, k, &size), "kelsRSEncodeGetSize_8u");
    c->enc = buffer(size);
    check(kelsRSEncodeInit_8u(c->n, k, f.gf(), c->root, c->enc.as<RSEncodeContext_8u>()), "kelsRSEncodeInit_8u");
    check(kelsRSEncodeGetBufferSize_8u(c->encoder(), &c->enc_work), "kelsRSEncodeGetBufferSize_8u");
    check(kelsRSDecodeGetSize_8u(c->n, k, &size), "kelsRSDecodeGetSize_8u");
    c->dec = buffer(size);
    check(kelsRSDecodeInit_8u(c->n, k, f.gf(), c->root, c->dec.as<RSDecodeContext_8u>()), "kelsRSDecodeInit_8u");
    check(kelsRSDecodeBMGetBufferSize_8u(c->decoder(), &c->bm_work), "kelsRSDecodeBMGetBufferSize_8u");
    check(kelsRSDecodeEEGetBufferSize_8u(c->decoder(), &c->ee_work), "kelsRSDecodeEEGetBufferSize_8u");
    uint8_t beta = c->root;
    for (int i = 0; i < c->d(); ++i) {
        c->roots.push_back(beta);
        beta = keldi_test::slowMul(beta, f.alpha, f.poly, f.m);
    }
    return c;
}

// Every syndrome W(root alpha^i) of `w` is 0 (byte 0 the highest power), by
// Horner's rule with bit-serial products.
bool zero_syndromes(const code& c, const uint8_t* w) {
    for (uint8_t beta : c.roots) {
        uint8_t acc = 0;
        for (int t = 0; t < c.n; ++t) acc = static_cast<uint8_t>(keldi_test::slowMul(acc, beta, c.f->poly, c.f->m) ^ w[t]);
        if (acc != 0) return false;
    }
    return true;
}

// n - k for a field of order 2^m: 1, 2, 3, then powers of two and a few odd
// ones, up to n - 1.
std::vector<int> parities_for(int m) {
    const int n = (1 << m) - 1;
    std::vector<int> out;
    for (int d : {1, 2, 3, 4, 5, 6, 8, 11, 16, 17, 32, 33, 64, 128})
        if (d <= n - 1) out.push_back(d);
    if (out.back() != n - 1) out.push_back(n - 1);
    return out;
}

struct code_table {
    std::vector<std::unique_ptr<field>> fields;
    std::vector<std::unique_ptr<code>> codes;
    int32_t max_work = 0;
};

code_table build_codes(uint64_t seed) {
    code_table t;
    rng64 r{seed};
    for (int m = 2; m <= 8; ++m) {
        for (uint32_t p = 1u << m; p < (2u << m); ++p) {
            if (!irreducible(p)) continue;
            t.fields.push_back(make_field(m, p));
            const field& f = *t.fields.back();
            const int n = (1 << m) - 1;
            for (int d : parities_for(m)) {
                // First roots alpha^0, alpha^1 and one more at random.
                for (int e : {0, 1, static_cast<int>(2 + r.below(static_cast<uint32_t>(n - 2))) % n}) {
                    t.codes.push_back(make_code(f, n - d, e));
                    const code& c = *t.codes.back();
                    t.max_work = std::max({t.max_work, c.enc_work, c.bm_work, c.ee_work});
                }
            }
        }
    }
    // The encoder is the reference for membership below: check it first.
    std::vector<uint8_t> msg(255), word(255), work(static_cast<std::size_t>(t.max_work));
    for (const auto& c : t.codes) {
        for (int trial = 0; trial < 3; ++trial) {
            for (int i = 0; i < c->k; ++i) msg[i] = static_cast<uint8_t>(r.below(1u << c->f->m));
            check(kelsRSEncode_8u(msg.data(), word.data(), c->encoder(), work.data()), "kelsRSEncode_8u");
            if (!zero_syndromes(*c, word.data()) || std::memcmp(msg.data(), word.data(), c->k) != 0) {
                std::fprintf(stderr,
                             "decode_soak: the encoder of RS(%d,%d) over 0x%X, first root alpha^%d, gives a "
                             "non-codeword\n",
                             c->n, c->k, c->f->poly, c->first_exp);
                std::exit(2);
            }
        }
    }
    return t;
}

// ---------------------------------------------------------------------------
// The counts

enum damage_class { within, boundary, just_beyond, far_beyond, kClasses };
const char* const kClassNames[kClasses] = {"within capability", "at capability", "1-2 beyond", "far beyond"};

struct tally {
    uint64_t decodes = 0;
    uint64_t by_m[9] = {};
    uint64_t by_class[kClasses] = {};
    uint64_t by_decoder[2] = {};
    // within capability and at it
    uint64_t restored = 0;
    uint64_t not_restored = 0;  // must be 0
    // beyond
    uint64_t failed_beyond = 0, restored_beyond = 0, miscorrected = 0;
    uint64_t beyond_by_class[kClasses][3] = {};  // failed, miscorrected, restored, by the class drawn
    // must be 0
    uint64_t ok_non_codeword = 0, failure_altered = 0, ee_too_many = 0, other_status = 0;

    void add(const tally& o) {
        decodes += o.decodes;
        for (int i = 0; i < 9; ++i) by_m[i] += o.by_m[i];
        for (int i = 0; i < kClasses; ++i) by_class[i] += o.by_class[i];
        for (int i = 0; i < 2; ++i) by_decoder[i] += o.by_decoder[i];
        restored += o.restored;
        not_restored += o.not_restored;
        failed_beyond += o.failed_beyond;
        restored_beyond += o.restored_beyond;
        miscorrected += o.miscorrected;
        for (int i = 0; i < kClasses; ++i)
            for (int j = 0; j < 3; ++j) beyond_by_class[i][j] += o.beyond_by_class[i][j];
        ok_non_codeword += o.ok_non_codeword;
        failure_altered += o.failure_altered;
        ee_too_many += o.ee_too_many;
        other_status += o.other_status;
    }
    uint64_t must_be_zero() const {
        return not_restored + ok_non_codeword + failure_altered + ee_too_many + other_status;
    }
};

// The first few cases that broke a must-be-0 rule, shown in full.
std::mutex g_report_mutex;
int g_reported = 0;

void report_case(const char* what, const code& c, int decoder, Status s, const uint8_t* sent, const uint8_t* received,
                 const uint8_t* result, const int32_t* erasures, int e, const int32_t* errors, int nu) {
    std::lock_guard<std::mutex> lock(g_report_mutex);
    if (++g_reported > 8) return;
    auto bytes = [&](const char* name, const uint8_t* w) {
        std::printf("  %-9s", name);
        for (int i = 0; i < c.n; ++i) std::printf("%02x", w[i]);
        std::printf("\n");
    };
    std::printf("%s: %s on RS(%d,%d) over 0x%X, first root alpha^%d: status %d, %d error(s), %d erasure(s)\n", what,
                decoder == 0 ? "BM" : "EE", c.n, c.k, c.f->poly, c.first_exp, static_cast<int>(s), nu, e);
    std::printf("  erasures");
    for (int i = 0; i < e; ++i) std::printf(" %d", erasures[i]);
    std::printf("\n  errors  ");
    for (int i = 0; i < nu; ++i) std::printf(" %d", errors[i]);
    std::printf("\n");
    bytes("sent", sent);
    bytes("received", received);
    bytes("result", result);
}

// ---------------------------------------------------------------------------
// One thread's share

void soak(const code_table& table, uint64_t seed, uint64_t count, tally& out, std::atomic<uint64_t>& done) {
    rng64 r{seed};
    std::vector<uint8_t> msg(255), sent(255), received(255), word(255), again(255);
    std::vector<uint8_t> work(static_cast<std::size_t>(table.max_work) + 64);
    int32_t positions[255], erasures[255];
    tally t;
    uint64_t miscorrections_seen = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const code& c = *table.codes[r.below(static_cast<uint32_t>(table.codes.size()))];
        const int n = c.n, d = c.d(), m = c.f->m;
        const uint32_t order = 1u << m;
        for (int j = 0; j < c.k; ++j) msg[j] = static_cast<uint8_t>(r.below(order));
        check(kelsRSEncode_8u(msg.data(), sent.data(), c.encoder(), work.data()), "kelsRSEncode_8u");

        // How much damage: e erasures (at most n - k, the most a call takes)
        // and nu errors.
        const damage_class cls = static_cast<damage_class>(r.below(kClasses));
        int e = 0, nu = 0;
        switch (cls) {
            case within:
                e = r.between(0, d);
                nu = r.between(0, (d - e) / 2);
                break;
            case boundary:
                nu = r.between(0, d / 2);
                e = d - 2 * nu;
                break;
            case just_beyond:
                e = r.between(0, d);
                nu = (d - e) / 2 + 1 + static_cast<int>(r.below(2));
                break;
            case far_beyond:
                e = r.between(0, d);
                nu = r.between(std::min((d - e) / 2 + 1, n - e), n - e);
                break;
            default:
                break;
        }
        nu = std::min(nu, n - e);
        const bool beyond = 2 * nu + e > d;
        // Distinct positions: the first e erased, the next nu in error.
        for (int j = 0; j < n; ++j) positions[j] = j;
        for (int j = 0; j < e + nu; ++j) std::swap(positions[j], positions[j + static_cast<int>(r.below(n - j))]);
        std::memcpy(received.data(), sent.data(), n);
        for (int j = 0; j < e; ++j) {
            erasures[j] = positions[j];
            received[positions[j]] = static_cast<uint8_t>(g_erased_in_field ? r.below(order) : r.below(256));
        }
        for (int j = e; j < e + nu; ++j) received[positions[j]] ^= static_cast<uint8_t>(1 + r.below(order - 1));

        const int decoder = static_cast<int>(r.below(2));
        std::memcpy(word.data(), received.data(), n);
        const Status s = decoder == 0 ? kelsRSDecodeBM_8u(erasures, e, word.data(), c.decoder(), work.data())
                                      : kelsRSDecodeEE_8u(erasures, e, word.data(), c.decoder(), work.data());
        ++t.decodes;
        ++t.by_m[m];
        ++t.by_class[cls];
        ++t.by_decoder[decoder];

        const bool same_as_sent = std::memcmp(word.data(), sent.data(), n) == 0;
        if (s == STATUS_OK) {
            bool codeword = same_as_sent;
            if (!codeword) {
                check(kelsRSEncode_8u(word.data(), again.data(), c.encoder(), work.data()), "kelsRSEncode_8u");
                codeword = std::memcmp(again.data(), word.data(), n) == 0;
                // The encoder is the reference here; now and then the
                // syndromes written above have a say too.
                if (codeword && (miscorrections_seen++ & 1023) == 0) codeword = zero_syndromes(c, word.data());
            }
            if (decoder == 1) {
                int changed = 0;
                for (int j = 0; j < n; ++j) changed += word[j] != received[j];
                for (int j = 0; j < e; ++j) changed -= word[erasures[j]] != received[erasures[j]];
                if (changed > (d - e + 1) / 2) {
                    ++t.ee_too_many;
                    report_case("EE changed too many bytes", c, decoder, s, sent.data(), received.data(), word.data(),
                                erasures, e, positions + e, nu);
                }
            }
            if (!codeword) {
                ++t.ok_non_codeword;
                report_case("STATUS_OK on a non-codeword", c, decoder, s, sent.data(), received.data(), word.data(),
                            erasures, e, positions + e, nu);
            } else if (!beyond) {
                if (same_as_sent) {
                    ++t.restored;
                } else {
                    ++t.not_restored;
                    report_case("within capability, another codeword", c, decoder, s, sent.data(), received.data(),
                                word.data(), erasures, e, positions + e, nu);
                }
            } else if (same_as_sent) {
                ++t.restored_beyond;
                ++t.beyond_by_class[cls][2];
            } else {
                ++t.miscorrected;
                ++t.beyond_by_class[cls][1];
            }
        } else if (s == STATUS_DECODE_FAILURE) {
            if (std::memcmp(word.data(), received.data(), n) != 0) {
                ++t.failure_altered;
                report_case("failure changed the word", c, decoder, s, sent.data(), received.data(), word.data(),
                            erasures, e, positions + e, nu);
            }
            if (!beyond) {
                ++t.not_restored;
                report_case("within capability, failed", c, decoder, s, sent.data(), received.data(), word.data(),
                            erasures, e, positions + e, nu);
            } else {
                ++t.failed_beyond;
                ++t.beyond_by_class[cls][0];
            }
        } else {
            ++t.other_status;
            report_case("unexpected status", c, decoder, s, sent.data(), received.data(), word.data(), erasures, e,
                        positions + e, nu);
        }
        if ((i & 0xFFFF) == 0xFFFF) done.fetch_add(0x10000, std::memory_order_relaxed);
    }
    out = t;
}

double percent(uint64_t part, uint64_t whole) {
    return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"decode_soak: random decodes of every field and many codes through the library's exports"};
    uint64_t count = 100000000, seed = 0x6b656c6469736f61ull;
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    app.add_option("--count", count, "decodes in all (default 10^8)")
        ->check(CLI::Range(uint64_t{1}, uint64_t{1} << 50));
    app.add_option("--threads", threads, "threads (default: every core)")->check(CLI::Range(1u, 1024u));
    app.add_option("--seed", seed, "the seed every thread's seed is derived from");
    app.add_flag("--erased-in-field", g_erased_in_field,
                 "erased bytes only field elements (by default any byte, also one not below the order)");
    CLI11_PARSE(app, argc, argv);

    const auto start = std::chrono::steady_clock::now();
    const code_table table = build_codes(seed);
    std::printf("decode_soak: %zu fields, %zu codes, %" PRIu64 " decodes on %u thread(s), seed 0x%" PRIx64
                ", erased bytes %s\n",
                table.fields.size(), table.codes.size(), count, threads, seed,
                g_erased_in_field ? "field elements" : "any byte");
    std::vector<uint64_t> seeds(threads);
    for (unsigned t = 0; t < threads; ++t) {
        seeds[t] = thread_seed(seed, t);
        std::printf("  thread %u: seed 0x%016" PRIx64 "\n", t, seeds[t]);
    }
    std::fflush(stdout);

    std::vector<tally> tallies(threads);
    std::atomic<uint64_t> done{0};
    std::atomic<bool> finished{false};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        const uint64_t share = count / threads + (t < count % threads ? 1 : 0);
        pool.emplace_back(soak, std::cref(table), seeds[t], share, std::ref(tallies[t]), std::ref(done));
    }
    // A line of progress every tenth of the run (on stderr; the counts and
    // the outcome do not depend on it).
    std::thread watcher([&] {
        uint64_t next = count / 10;
        while (!finished.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const uint64_t now = done.load(std::memory_order_relaxed);
            if (count >= 10000000 && now >= next) {
                const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                std::fprintf(stderr, "  %3.0f %% after %.0f s\n", percent(now, count), s);
                next += count / 10;
            }
        }
    });
    for (auto& th : pool) th.join();
    finished.store(true);
    watcher.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    tally all;
    for (const auto& t : tallies) all.add(t);
    const uint64_t beyond = all.failed_beyond + all.restored_beyond + all.miscorrected;
    std::printf("\n%" PRIu64 " decodes in %.1f s (%.2f million a second), BM %" PRIu64 ", EE %" PRIu64 "\n",
                all.decodes, seconds, static_cast<double>(all.decodes) / seconds / 1e6, all.by_decoder[0],
                all.by_decoder[1]);
    std::printf("by field degree:");
    for (int m = 2; m <= 8; ++m) std::printf("  m=%d %" PRIu64, m, all.by_m[m]);
    std::printf("\nby damage:");
    for (int c = 0; c < kClasses; ++c) std::printf("  %s %" PRIu64, kClassNames[c], all.by_class[c]);
    std::printf("\n\n");
    std::printf("within capability (2 nu + e <= n - k)\n");
    std::printf("  corrected                          %12" PRIu64 "\n", all.restored);
    std::printf("  not restored (must be 0)           %12" PRIu64 "\n", all.not_restored);
    std::printf("beyond capability (2 nu + e > n - k)    %12" PRIu64 "\n", beyond);
    std::printf("  failed, word left as given         %12" PRIu64 "  (%.3f %%)\n", all.failed_beyond,
                percent(all.failed_beyond, beyond));
    std::printf("  miscorrected (another codeword)    %12" PRIu64 "  (%.3f %%)\n", all.miscorrected,
                percent(all.miscorrected, beyond));
    std::printf("  restored all the same              %12" PRIu64 "  (%.3f %%)\n", all.restored_beyond,
                percent(all.restored_beyond, beyond));
    for (int c = just_beyond; c < kClasses; ++c) {
        const uint64_t* b = all.beyond_by_class[c];
        const uint64_t sum = b[0] + b[1] + b[2];
        std::printf("  %-12s failed %.3f %%, miscorrected %.3f %%, restored %.3f %%\n", kClassNames[c],
                    percent(b[0], sum), percent(b[1], sum), percent(b[2], sum));
    }
    std::printf("must be 0\n");
    std::printf("  STATUS_OK on a non-codeword        %12" PRIu64 "\n", all.ok_non_codeword);
    std::printf("  failure that changed the word      %12" PRIu64 "\n", all.failure_altered);
    std::printf("  EE changed too many bytes          %12" PRIu64 "\n", all.ee_too_many);
    std::printf("  unexpected status                  %12" PRIu64 "\n", all.other_status);
    std::printf("  within capability not restored     %12" PRIu64 "\n", all.not_restored);
    const bool ok = all.must_be_zero() == 0;
    std::printf("%s\n", ok ? "decode_soak: passed" : "decode_soak: FAILED");
    return ok ? 0 : 1;
}
