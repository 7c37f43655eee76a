// Root search through the export: the conventions (increasing order, each
// root once, 0 never tried, the search bounded by the stored degree) and
// agreement with evaluation at every element on random polynomials.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/poly_helpers.h"

using namespace keldi_test;

namespace {

struct RootsResult {
    Status status;
    Coeffs roots;
};

// Calls Roots with an array of exactly min(degree, order - 1) bytes.
RootsResult rootsOf(Poly& p, int order) {
    const int room = std::max(0, std::min(p.degree(), order - 1));
    Guarded out(static_cast<std::size_t>(room), 0, 0xEE);
    int32_t count = -1;
    const Status s = kelsPolyGFRoots_8u(p, out.data(), &count);
    EXPECT_TRUE(out.intact());
    if (s != STATUS_OK) return {s, {}};
    EXPECT_GE(count, 0);
    EXPECT_LE(count, room);
    return {s, Coeffs(out.data(), out.data() + count)};
}

TEST(Roots, Conventions) {
    TestField gf4(2, 0x7), gf256(8, 0x11D), gf2(1, 0x3);
    for (TestField* tf : {&gf4, &gf256}) {
        Poly p(tf->ctx(), Coeffs{2, 3, 1});
        EXPECT_EQ(rootsOf(p, tf->order()).roots, (Coeffs{1, 2}));
        p.set({0, 1, 1});
        EXPECT_EQ(rootsOf(p, tf->order()).roots, Coeffs{1});  // 0 is never tried
        p.set({1, 0, 1});
        EXPECT_EQ(rootsOf(p, tf->order()).roots, Coeffs{1});  // a double root once
        p.set({5});
        EXPECT_EQ(rootsOf(p, tf->order()).roots, Coeffs{});
        p.set({0});
        EXPECT_EQ(rootsOf(p, tf->order()).roots, Coeffs{});
    }
    Poly p2(gf2.ctx(), Coeffs{1, 1});
    EXPECT_EQ(rootsOf(p2, 2).roots, Coeffs{1});
    Poly p3(gf2.ctx(), Coeffs{1, 1, 1});
    EXPECT_EQ(rootsOf(p3, 2).roots, Coeffs{});

    // x^255 + 1 vanishes on the whole multiplicative group.
    Coeffs c(256, 0);
    c[0] = c[255] = 1;
    Poly all(gf256.ctx(), c);
    Coeffs expected(255);
    for (int i = 0; i < 255; ++i) expected[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i + 1);
    EXPECT_EQ(rootsOf(all, 256).roots, expected);

    // Stored degree 3, all zero: the first three elements.
    Poly zeros(gf256.ctx(), 5);
    ASSERT_EQ(kelsPolyGFSetDegree_8u(3, zeros), STATUS_OK);
    EXPECT_EQ(rootsOf(zeros, 256).roots, (Coeffs{1, 2, 3}));
    // A stored degree above the normalised one lets more roots be reported
    // only as far as there are roots: x + 1 stored with degree 4 has one.
    Poly lead0(gf256.ctx(), Coeffs{1, 1, 0, 0, 0});
    EXPECT_EQ(rootsOf(lead0, 256).roots, Coeffs{1});
}

TEST(Roots, ErrorsWriteNothing) {
    TestField gf16(4, 0x13);
    Poly p(gf16.ctx(), Coeffs{2, 3, 1});
    uint8_t roots[4] = {9, 9, 9, 9};
    int32_t count = -1;
    std::vector<uint8_t> bad(64, 0);
    EXPECT_EQ(kelsPolyGFRoots_8u(p, nullptr, &count), STATUS_NULL_POINTER);
    EXPECT_EQ(kelsPolyGFRoots_8u(p, roots, nullptr), STATUS_NULL_POINTER);
    EXPECT_EQ(kelsPolyGFRoots_8u(nullptr, roots, &count), STATUS_NULL_POINTER);
    EXPECT_EQ(kelsPolyGFRoots_8u(reinterpret_cast<PolyGF_8u*>(bad.data()), roots, &count), STATUS_CONTEXT_MISMATCH);
    EXPECT_EQ(count, -1);
    for (uint8_t r : roots) EXPECT_EQ(r, 9);
}

// Roots lists exactly the nonzero elements at which Value gives 0, in
// increasing order, cut off after the stored degree's count.
TEST(RootsProperties, AgreesWithValueAtEveryElement) {
    const SlowField fields[] = {{1, 0x3}, {2, 0x7}, {3, 0xD}, {4, 0x13}, {5, 0x25}, {8, 0x11D}, {8, 0x11B}};
    auto rng = seededRng("RootsProperties", 0x5EED0401);
    for (const SlowField& sf : fields) {
        TestField tf(sf.m, sf.poly);
        for (int trial = 0; trial < 40; ++trial) {
            // A product of linear factors (some repeated, some x itself) and a
            // random cofactor, sometimes stored with leading zeros.
            Coeffs c{1};
            const int linear = static_cast<int>(rng() % 6);
            for (int i = 0; i < linear; ++i)
                c = slowMulPoly(sf, c, Coeffs{static_cast<uint8_t>(rng() % static_cast<uint64_t>(sf.order())), 1});
            c = slowMulPoly(sf, c, randomPoly(rng, sf.order(), static_cast<int>(rng() % 5)));
            if (rng() % 4 == 0) c.insert(c.end(), rng() % 3, 0);
            Poly p(tf.ctx(), c);
            Coeffs expected;
            for (int x = 1; x < sf.order(); ++x) {
                uint8_t v = 0xFF;
                ASSERT_EQ(kelsPolyGFValue_8u(p, static_cast<uint8_t>(x), &v), STATUS_OK);
                ASSERT_EQ(v, slowEval(sf, c, static_cast<uint8_t>(x)));
                if (v == 0 && static_cast<int>(expected.size()) < p.degree())
                    expected.push_back(static_cast<uint8_t>(x));
            }
            const RootsResult r = rootsOf(p, sf.order());
            ASSERT_EQ(r.status, STATUS_OK);
            EXPECT_EQ(r.roots, expected);
        }
    }
}

}  // namespace
