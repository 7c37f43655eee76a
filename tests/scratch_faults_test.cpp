// The scratch memory of the irreducibility and primitivity tests and of
// field initialisation, with the instrumented core allocator refusing each
// request in turn and handing out blocks at odd addresses, junk-filled
// between guard bytes: across every degree m = 1..8 and several polynomials
// per degree, over GF(2) and larger fields, every failure is STATUS_NO_MEMORY
// with the flag and every buffer as they were, every block handed out comes
// back exactly once with its guards intact, and where the blocks lie never
// changes an answer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/poly_helpers.h"

using namespace keldi_test;

namespace {

struct Placement {
    const char* name;
    int32_t offset;
};
// The C heap, 16-byte aligned blocks, and three odd offsets.
constexpr Placement kPlacements[] = {{"heap", -1}, {"aligned", 0}, {"offset 1", 1}, {"offset 7", 7}, {"offset 13", 13}};

class ScratchFaults : public ::testing::Test {
protected:
    void TearDown() override {
        allocPlacement(-1);
        allocReset(0);
    }
};

// Every block handed out was given back once, inside its bounds.
void expectAllReturned(const std::string& what) {
    const KelcoreTestStats s = allocStats();
    EXPECT_EQ(s.returned, s.given) << what;
    EXPECT_EQ(s.strayFrees, 0) << what;
    EXPECT_EQ(s.damaged, 0) << what;
}

std::vector<int32_t> loggedSizes() {
    const KelcoreTestStats s = allocStats();
    return std::vector<int32_t>(s.sizes, s.sizes + s.logged);
}

std::string describe(const char* where, uint32_t bits, int32_t failAt) {
    std::ostringstream out;
    out << where << " poly 0x" << std::hex << bits << std::dec << " failAt " << failAt;
    return out.str();
}

// The placement itself: a block where it was asked for, and a write just
// past its end found when it is given back (under AddressSanitizer the
// write is reported where it happens instead, so it is not made there).
TEST_F(ScratchFaults, PlacedBlocksLieWhereAskedBetweenGuards) {
    for (int32_t offset : {0, 1, 7, 13, 15}) {
        allocPlacement(offset);
        allocReset(0);
        auto* block = static_cast<uint8_t*>(kelMalloc(10));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, static_cast<std::uintptr_t>(offset));
        std::memset(block, 0, 10);
#if !defined(__SANITIZE_ADDRESS__)
        block[10] = 0;
#endif
        kelFree(block);
        kelFree(block);  // a second time: not a live block any more
        const KelcoreTestStats s = allocStats();
        EXPECT_EQ(s.returned, 1);
        EXPECT_EQ(s.strayFrees, 1);
#if !defined(__SANITIZE_ADDRESS__)
        EXPECT_EQ(s.damaged, 1);
#endif
    }
}

// ---------------------------------------------------------------------------
// Field initialisation

// Several polynomials of degree m: the first, a middle and the last
// irreducible one, an irreducible one that is not primitive where there is
// one, and a reducible one with constant term 1 (which only the
// irreducibility test's scratch is taken for).
std::vector<uint32_t> initPolys(int m) {
    const std::vector<uint32_t> irr = irreduciblePolys(m);
    std::vector<uint32_t> out{irr.front(), irr[irr.size() / 2], irr.back()};
    for (uint32_t p : irr)
        if (!isPrimitiveBits(p)) {
            out.push_back(p);
            break;
        }
    for (uint32_t p = (1u << m) | 1u; p < (2u << m); p += 2)
        if (!isIrreducibleBits(p)) {
            out.push_back(p);
            break;
        }
    return out;
}

constexpr uint8_t kFill = 0xA5;

bool allFill(const Guarded& g, uint8_t fill) {
    for (std::size_t i = 0; i < g.size(); ++i)
        if (g[i] != fill) return false;
    return g.intact();
}

// The context holds what an independently built one does (table pointers
// at its own address, reserved bytes 17..23 left alone).
void expectField(const Guarded& buf, int m, uint32_t bits, const std::string& what) {
    const TestField ref(m, bits);
    const auto* want = reinterpret_cast<const uint8_t*>(ref.ctx());
    const uint8_t* got = buf.data();
    const std::size_t order = std::size_t{1} << m;
    EXPECT_EQ(std::memcmp(got, want, 17), 0) << what;
    for (int i = 17; i < 24; ++i) EXPECT_EQ(got[i], kFill) << what << " reserved byte " << i;
    EXPECT_EQ(readAt<const uint8_t*>(got, 24), got + 40) << what;
    EXPECT_EQ(readAt<const uint8_t*>(got, 32), got + 40 + order) << what;
    EXPECT_EQ(std::memcmp(got + 40, want + 40, 2 * order), 0) << what;
    EXPECT_TRUE(buf.intact()) << what;
}

TEST_F(ScratchFaults, FieldInitAtEveryRequestAcrossDegrees) {
    for (const Placement& place : kPlacements) {
        allocPlacement(place.offset);
        for (int m = 1; m <= 8; ++m) {
            for (uint32_t bits : initPolys(m)) {
                const bool irreducible = isIrreducibleBits(bits);
                // The irreducibility test's four blocks (none for m = 1),
                // then the primitivity test's three when p is irreducible.
                std::vector<int32_t> sizes;
                if (m >= 2)
                    for (int32_t v : {m + 33, m + 33, 2 * m + 31, m + 32}) sizes.push_back(v);
                const int32_t irreducibleRequests = static_cast<int32_t>(sizes.size());
                if (irreducible)
                    for (int32_t v : {m + 33, m + 33, 2 * m + 33}) sizes.push_back(v);
                const int32_t requests = static_cast<int32_t>(sizes.size());
                const Status success = irreducible ? STATUS_OK : STATUS_BAD_ARGUMENT;
                // failAt past the last request: the call as without faults.
                for (int32_t failAt = 1; failAt <= requests + 1; ++failAt) {
                    const std::string what = describe(place.name, bits, failAt);
                    Guarded coeffs(static_cast<std::size_t>(m) + 1, 3, 0);
                    const Coeffs c = bitsToCoeffs(bits, m);
                    std::memcpy(coeffs.data(), c.data(), c.size());
                    Guarded buf(fieldContextSize(m), 1, kFill);
                    allocReset(failAt);
                    const Status s = kelsGFInit_8u(m, coeffs.data(), reinterpret_cast<GFContext_8u*>(buf.data()));
                    const KelcoreTestStats st = allocStats();
                    if (failAt <= requests) {
                        EXPECT_EQ(s, STATUS_NO_MEMORY) << what;
                        EXPECT_TRUE(allFill(buf, kFill)) << what << ": the context was written";
                        // Each test asks for all its blocks before looking
                        // at any; a failure in the first stops there.
                        EXPECT_EQ(st.requests, failAt <= irreducibleRequests ? irreducibleRequests : requests) << what;
                        EXPECT_EQ(st.failed, 1) << what;
                        EXPECT_EQ(st.given, st.requests - 1) << what;
                    } else {
                        EXPECT_EQ(s, success) << what;
                        EXPECT_EQ(loggedSizes(), sizes) << what;
                        EXPECT_EQ(st.failed, 0) << what;
                        if (irreducible) {
                            expectField(buf, m, bits, what);
                        } else {
                            EXPECT_TRUE(allFill(buf, kFill)) << what;
                        }
                    }
                    expectAllReturned(what);
                    EXPECT_EQ(Coeffs(coeffs.data(), coeffs.data() + coeffs.size()), c) << what;
                    EXPECT_TRUE(coeffs.intact()) << what;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The two polynomial tests

// A polynomial of the given stored degree w over a field of order q, with
// nonzero leading coefficient and, when leadingZeros > 0, that many zero
// coefficients stored above it.
Coeffs testPoly(std::mt19937_64& rng, int q, int degree, int leadingZeros = 0) {
    Coeffs c = randomPoly(rng, q, degree);
    c.resize(c.size() + static_cast<std::size_t>(leadingZeros), 0);
    return c;
}

struct FieldSpec {
    int m;
    uint32_t poly;
};

// Everything the call can write: the polynomial (with its guards), the flag
// and the field.
struct Observed {
    std::vector<uint8_t> poly, field;
};

Observed observe(const Poly& p, const GFContext_8u* field, int m) {
    const auto* f = reinterpret_cast<const uint8_t*>(field);
    return Observed{p.bytes(), std::vector<uint8_t>(f, f + fieldContextSize(m))};
}

TEST_F(ScratchFaults, IrreducibleAtEveryRequest) {
    auto rng = seededRng("ScratchFaults.IrreducibleAtEveryRequest", 0x5EED0A01);
    const FieldSpec fields[] = {{1, 0x3}, {2, 0x7}, {4, 0x13}, {8, 0x11D}, {8, 0x11B}};
    for (const FieldSpec& fs : fields) {
        allocReset(0);
        LibField field(fs.m, fs.poly);
        const int q = 1 << fs.m;
        std::vector<Coeffs> polys;
        for (int w : {2, 3, 4, 7}) polys.push_back(testPoly(rng, q, w));
        polys.push_back(testPoly(rng, q, 3, 2));
        if (fs.m <= 2) polys.push_back(testPoly(rng, q, 12));
        // A planted product: reducible for certain.
        polys.push_back(slowMulPoly(field.slow(), randomPoly(rng, q, 2), randomPoly(rng, q, 3)));
        for (const Placement& place : kPlacements) {
            allocPlacement(place.offset);
            for (const Coeffs& c : polys) {
                const int32_t w = static_cast<int32_t>(c.size()) - 1;
                const std::vector<int32_t> sizes{w + 33, w + 33, 2 * w + 31, w + 32};
                const std::string what = std::string(place.name) + " m=" + std::to_string(fs.m) + " " +
                                         ::testing::PrintToString(c);
                Poly p(field.ctx(), c);
                allocReset(0);
                int32_t expected = -1;
                ASSERT_EQ(kelsPolyGFIrreducible_8u(p, &expected), STATUS_OK) << what;
                ASSERT_TRUE(expected == 0 || expected == 1) << what;
                EXPECT_EQ(loggedSizes(), sizes) << what;
                expectAllReturned(what);
                const Observed before = observe(p, field.ctx(), fs.m);
                for (int32_t failAt : {1, 2, 3, 4, 5, -1}) {
                    allocReset(failAt);
                    int32_t flag = 77;
                    const Status s = kelsPolyGFIrreducible_8u(p, &flag);
                    const KelcoreTestStats st = allocStats();
                    const std::string at = what + " failAt " + std::to_string(failAt);
                    if (failAt == 5) {
                        EXPECT_EQ(s, STATUS_OK) << at;
                        EXPECT_EQ(flag, expected) << at;
                    } else {
                        EXPECT_EQ(s, STATUS_NO_MEMORY) << at;
                        EXPECT_EQ(flag, 77) << at;
                        EXPECT_EQ(st.requests, 4) << at;
                        EXPECT_EQ(st.given, failAt < 0 ? 0 : 3) << at;
                    }
                    expectAllReturned(at);
                    const Observed after = observe(p, field.ctx(), fs.m);
                    EXPECT_EQ(after.poly, before.poly) << at;
                    EXPECT_EQ(after.field, before.field) << at;
                    EXPECT_TRUE(p.intact()) << at;
                }
            }
        }
    }
}

// Over GF(2), and over GF(4) and GF(16) within the factor table (m * d <=
// 32), with and without the irreducibility test first: a failure inside
// that test leaves the flag alone, a failure in the order test's own
// requests leaves it 1; either way STATUS_NO_MEMORY.
TEST_F(ScratchFaults, PrimitiveAtEveryRequest) {
    auto rng = seededRng("ScratchFaults.PrimitiveAtEveryRequest", 0x5EED0A02);
    struct Case {
        FieldSpec field;
        Coeffs c;
    };
    std::vector<Case> cases;
    for (uint64_t bits : {0x7ull, 0x13ull, 0x1Full, 0x49ull, 0x11Dull, 0x11Bull, 0x15ull, (1ull << 20) | 0x9,
                          (1ull << 20) | 0x77, (1ull << 32) | (1u << 22) | 0x7})
        cases.push_back({{1, 0x3}, bitsToCoeffs(bits)});
    Coeffs zeros = bitsToCoeffs(0x25);  // x^5 + x^2 + 1 stored with degree 7
    zeros.resize(8, 0);
    cases.push_back({{1, 0x3}, zeros});
    cases.push_back({{1, 0x3}, Coeffs{1}});
    cases.push_back({{1, 0x3}, Coeffs{1, 1}});
    for (int trial = 0; trial < 3; ++trial) {
        cases.push_back({{2, 0x7}, testPoly(rng, 4, 2 + trial)});
        cases.push_back({{4, 0x13}, testPoly(rng, 16, 1 + trial)});
    }
    for (const Placement& place : kPlacements) {
        allocPlacement(place.offset);
        for (const Case& k : cases) {
            allocReset(0);
            LibField field(k.field.m, k.field.poly);
            const int32_t w = static_cast<int32_t>(k.c.size()) - 1;
            int32_t irreducible = 1;
            {
                Poly p(field.ctx(), k.c);
                ASSERT_EQ(kelsPolyGFIrreducible_8u(p, &irreducible), STATUS_OK);
            }
            for (int32_t assume : {0, 1, 2}) {
                if (assume == 1 && irreducible != 1) continue;  // only an irreducible one may be vouched for
                const std::string what = std::string(place.name) + " m=" + std::to_string(k.field.m) + " assume " +
                                         std::to_string(assume) + " " + ::testing::PrintToString(k.c);
                // The irreducibility test's blocks when it runs (w >= 2), then
                // P, X and S unless it found a factor.
                const int32_t testRequests = assume != 1 && w >= 2 ? 4 : 0;
                const int32_t requests = testRequests + (irreducible == 1 ? 3 : 0);
                Poly p(field.ctx(), k.c);
                allocReset(0);
                int32_t expected = -1;
                ASSERT_EQ(kelsPolyGFPrimitive_8u(p, assume, &expected), STATUS_OK) << what;
                ASSERT_TRUE(expected == 0 || expected == 1) << what;
                EXPECT_EQ(allocStats().requests, requests) << what;
                if (irreducible == 1) {
                    const std::vector<int32_t> own{w + 33, w + 33, 2 * w + 33};
                    const std::vector<int32_t> got = loggedSizes();
                    EXPECT_EQ(std::vector<int32_t>(got.end() - 3, got.end()), own) << what;
                }
                expectAllReturned(what);
                const Observed before = observe(p, field.ctx(), k.field.m);
                for (int32_t failAt = 1; failAt <= requests + 1; ++failAt) {
                    allocReset(failAt);
                    int32_t flag = 77;
                    const Status s = kelsPolyGFPrimitive_8u(p, assume, &flag);
                    const KelcoreTestStats st = allocStats();
                    const std::string at = what + " failAt " + std::to_string(failAt);
                    if (failAt > requests) {
                        EXPECT_EQ(s, STATUS_OK) << at;
                        EXPECT_EQ(flag, expected) << at;
                    } else {
                        EXPECT_EQ(s, STATUS_NO_MEMORY) << at;
                        EXPECT_EQ(flag, failAt <= testRequests ? 77 : 1) << at;
                        EXPECT_EQ(st.requests, failAt <= testRequests ? testRequests : requests) << at;
                        EXPECT_EQ(st.given, st.requests - 1) << at;
                    }
                    expectAllReturned(at);
                    const Observed after = observe(p, field.ctx(), k.field.m);
                    EXPECT_EQ(after.poly, before.poly) << at;
                    EXPECT_EQ(after.field, before.field) << at;
                }
            }
        }
    }
}

// Where the blocks lie and what they hold on arrival changes no answer:
// every binary polynomial of degree 2 to 10, both tests, blocks from the
// heap and at two odd offsets.
TEST_F(ScratchFaults, OddPlacementsGiveTheSameAnswers) {
    LibField gf2(1, 0x3);
    for (uint32_t bits = 4; bits < (1u << 11); ++bits) {
        const Coeffs c = bitsToCoeffs(bits);
        int32_t want[2] = {-1, -1};
        for (int32_t offset : {-1, 1, 13}) {
            allocPlacement(offset);
            allocReset(0);
            Poly p(gf2.ctx(), c);
            int32_t got[2] = {-1, -1};
            ASSERT_EQ(kelsPolyGFIrreducible_8u(p, &got[0]), STATUS_OK) << bits;
            ASSERT_EQ(kelsPolyGFPrimitive_8u(p, 0, &got[1]), STATUS_OK) << bits;
            expectAllReturned("offset " + std::to_string(offset) + " bits " + std::to_string(bits));
            if (offset < 0) {
                want[0] = got[0];
                want[1] = got[1];
                ASSERT_EQ(want[0], isIrreducibleBits(bits) ? 1 : 0) << bits;
            } else {
                ASSERT_EQ(got[0], want[0]) << "offset " << offset << " bits " << bits;
                ASSERT_EQ(got[1], want[1]) << "offset " << offset << " bits " << bits;
            }
        }
    }
}

// Sixteen threads at once, each initialising fields of every degree and
// running both tests, blocks at an odd offset: every thread gets the
// answers a single thread gets, then, with every request refused,
// STATUS_NO_MEMORY everywhere and nothing written; all blocks come back.
TEST_F(ScratchFaults, SixteenThreadsAtOnce) {
    LibField gf2(1, 0x3);
    const uint32_t tested[] = {0x7, 0x1F, 0x49, 0x11D, 0x11B, 0x15, 0x2B9};
    int32_t expected[2][7];
    for (int i = 0; i < 7; ++i) {
        Poly p(gf2.ctx(), bitsToCoeffs(tested[i]));
        ASSERT_EQ(kelsPolyGFIrreducible_8u(p, &expected[0][i]), STATUS_OK);
        ASSERT_EQ(kelsPolyGFPrimitive_8u(p, 0, &expected[1][i]), STATUS_OK);
    }
    allocPlacement(7);
    for (int32_t failAt : {0, -1}) {
        allocReset(failAt);
        const Status want = failAt == 0 ? STATUS_OK : STATUS_NO_MEMORY;
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 16; ++t)
            threads.emplace_back([&, t] {
                for (int m = 1 + t % 2; m <= 8; m += 2) {
                    const uint32_t bits = irreduciblePolys(m).back();
                    const Coeffs c = bitsToCoeffs(bits, m);
                    std::vector<uint8_t> buf(fieldContextSize(m), kFill);
                    const Status s = kelsGFInit_8u(m, c.data(), reinterpret_cast<GFContext_8u*>(buf.data()));
                    if (s != want) wrong.fetch_add(1);
                    if (s != STATUS_OK && buf != std::vector<uint8_t>(buf.size(), kFill)) wrong.fetch_add(1);
                    if (s == STATUS_OK && buf[16] != TestField(m, bits).alpha()) wrong.fetch_add(1);
                }
                for (int i = 0; i < 7; ++i) {
                    std::vector<uint8_t> poly(64);
                    auto* p = reinterpret_cast<PolyGF_8u*>(poly.data());
                    const Coeffs c = bitsToCoeffs(tested[i]);
                    if (kelsPolyGFInit_8u(gf2.ctx(), 40, p) != STATUS_OK ||
                        kelsPolyGFSetCoeffs_8u(c.data(), static_cast<int32_t>(c.size()) - 1, p) != STATUS_OK)
                        wrong.fetch_add(1);
                    int32_t flags[2] = {77, 77};
                    if (kelsPolyGFIrreducible_8u(p, &flags[0]) != want) wrong.fetch_add(1);
                    if (kelsPolyGFPrimitive_8u(p, 0, &flags[1]) != want) wrong.fetch_add(1);
                    for (int k = 0; k < 2; ++k)
                        if (flags[k] != (failAt == 0 ? expected[k][i] : 77)) wrong.fetch_add(1);
                }
            });
        for (auto& th : threads) th.join();
        EXPECT_EQ(wrong.load(), 0) << "failAt " << failAt;
        expectAllReturned("sixteen threads, failAt " + std::to_string(failAt));
    }
}

}  // namespace
