// The decoders' generic path (fields with m < 8) at every level this
// processor supports against its scalar form, and the Berlekamp-Massey
// decoder's search of Psi / Gamma against the decision of a search of the
// whole Psi.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "rs/decode_pipeline.h"
#include "rs/decoder.h"
#include "rs/solver_bm.h"
#include "support/composite_oracle.h"
#include "support/rs_decode_helpers.h"

using namespace keldi_test;
using keldi::KeySolver;

namespace {

// A word made from a codeword: `errors` errors and `erasures` erased positions,
// the first erasure listed `repeat` more times.
struct Pattern {
    int errors, erasures, repeat;
};

struct Received {
    std::vector<uint8_t> word;
    std::vector<int32_t> erasures;
};

template <class Rng>
Received damage(const std::vector<uint8_t>& cw, Rng& rng, int order, const Pattern& p) {
    Received r{cw, {}};
    r.erasures = addErrata(r.word, rng, order, p.errors, p.erasures);
    for (int i = 0; i < p.repeat && !r.erasures.empty(); ++i) r.erasures.push_back(r.erasures.front());
    return r;
}

}  // namespace

// Every code shape the generic path treats differently (and fields whose
// generator is not x): the position table
// of short codes (4- and 8-byte words), the Horner form where it does not
// fit, the vector syndromes with the step tables in the context and computed
// per call. Each level gives the scalar form's status and word, with work
// buffers of exactly the reported size at odd offsets and contexts at several
// placements; the scalar form's results are checked against the reference
// code.
TEST(DecodeGeneric, EveryLevelMatchesScalar) {
    auto rng = seededRng("DecodeGeneric.EveryLevelMatchesScalar", 0x6E4E);
    const struct {
        int m;
        uint32_t poly;
        std::vector<int> ks;
    } fields[] = {{2, 0x7, {1, 2}},          {3, 0xB, {1, 3, 5, 6}},   {4, 0x13, {1, 5, 7, 11, 13, 14}},
                  {5, 0x25, {1, 15, 23, 29}}, {6, 0x43, {1, 31, 47, 61}}, {7, 0x89, {1, 63, 95, 111, 125}},
                  // x is not primitive here (its order is 5 and 9): the
                  // vector forms multiply by x, the tables by alpha.
                  {4, 0x1F, {7, 11}}, {6, 0x49, {15, 47}}};
    int decodes = 0;
    for (const auto& fc : fields) {
        TestField f(fc.m, fc.poly);
        const int n = f.order() - 1;
        for (int k : fc.ks) {
            const int d = n - k;
            const uint8_t root = f.exp(static_cast<int>(rng() % n));
            RefCode code(f, k, root);
            const Pattern patterns[] = {{0, 0, 0},         {d / 2, 0, 0},     {0, d, 0},
                                        {d / 4, d / 2, 0}, {d / 2 + 1, 0, 0}, {(d + 1) / 2, d - 1, 0},
                                        {1, d - 1, 1},     {n / 2, 0, 0},     {1, std::max(0, d - 3), 2}};
            for (std::size_t contextOffset : {0u, 1u, 9u}) {
                TestDecoder dec(f, k, root, contextOffset);
                const keldi::DecoderView ctx = keldi::viewDecoder(dec.ctx());
                for (const Pattern& p : patterns) {
                    if (p.erasures + p.repeat > d || p.errors + p.erasures > n) continue;
                    for (int trial = 0; trial < 3; ++trial) {
                        const std::vector<uint8_t> cw = code.randomCodeword(rng);
                        const Received given = damage(cw, rng, f.order(), p);
                        const int32_t e = static_cast<int32_t>(given.erasures.size());
                        const int32_t* list = e ? given.erasures.data() : nullptr;
                        const bool correctable = p.repeat == 0 && 2 * p.errors + p.erasures <= d;
                        for (KeySolver solver : {KeySolver::BerlekampMassey, KeySolver::Euclid}) {
                            const Which which = solver == KeySolver::Euclid ? Which::EE : Which::BM;
                            SCOPED_TRACE(testing::Message() << "m " << fc.m << " k " << k << " " << name(which)
                                                            << " errors " << p.errors << " erasures " << e
                                                            << " context offset " << contextOffset);
                            const auto size = static_cast<std::size_t>(dec.bufferSize(which));
                            Guarded scalarWork(size, 3);
                            std::vector<uint8_t> scalar = given.word;
                            const Status s = keldi::decodeGenericAt(keldi::CpuLevel::Scalar, solver, list, e,
                                                                    scalar.data(), ctx, scalarWork.data());
                            ASSERT_TRUE(scalarWork.intact());
                            if (correctable) {
                                EXPECT_EQ(s, STATUS_OK);
                                EXPECT_EQ(scalar, cw);
                            } else if (s == STATUS_OK) {
                                EXPECT_TRUE(code.isCodeword(scalar));
                            } else {
                                EXPECT_EQ(s, STATUS_DECODE_FAILURE);
                                EXPECT_EQ(scalar, given.word);
                            }
                            std::size_t offset = 5;
                            for (keldi::CpuLevel level : supportedLevels()) {
                                Guarded work(size, offset);
                                offset += 6;
                                std::vector<uint8_t> word = given.word;
                                const Status sl =
                                    keldi::decodeGenericAt(level, solver, list, e, word.data(), ctx, work.data());
                                ++decodes;
                                ASSERT_TRUE(work.intact()) << levelName(level);
                                EXPECT_EQ(sl, s) << levelName(level);
                                EXPECT_EQ(word, scalar) << levelName(level);
                            }
                        }
                    }
                }
            }
        }
    }
    std::printf("%d generic decodes agree with the scalar form\n", decodes);
}

namespace {

// Polynomials over a TestField, lowest degree first.
using Poly = std::vector<uint8_t>;

int degreeOf(const Poly& p) {
    int d = static_cast<int>(p.size()) - 1;
    while (d > 0 && p[d] == 0) --d;
    return d;
}

uint8_t evaluate(const TestField& f, const Poly& p, uint8_t x) {
    uint8_t v = 0;
    for (int i = degreeOf(p); i >= 0; --i) v = static_cast<uint8_t>(f.mul(v, x) ^ p[i]);
    return v;
}

// The code locators X = alpha^j (j < n) whose inverse is a root of p, as j.
std::vector<int> rootLocators(const TestField& f, const Poly& p) {
    const int n = f.order() - 1;
    std::vector<int> js;
    for (int j = 0; j < n; ++j)
        if (evaluate(f, p, f.exp((n - j) % n)) == 0) js.push_back(j);
    return js;
}

}  // namespace

// The Berlekamp-Massey decoder searches only Q = Psi / Gamma and lists the
// erasures beside Q's roots. Its status must be the one a search of the whole
// Psi gives: success exactly when Psi has deg Psi distinct roots and
// deg Omega <= deg Psi (or the word is clean), and then the word is the
// codeword that differs from the received word only at Psi's roots (unique,
// as deg Psi <= d). Psi and Omega come from the solver itself; the words go
// through the export, so GF(2^8) takes the fast path. Words beyond the
// capability and repeated erasures reach the cases the division changes: a
// repeated erasure, a root of Q at an erasure, Q with roots missing; each
// must occur. Every Psi is checked to be a multiple of Gamma.
TEST(DecodeBM, SearchOfPsiOverGammaDecidesAsTheWholePsi) {
    auto rng = seededRng("DecodeBM.SearchOfPsiOverGammaDecidesAsTheWholePsi", 0xD1F1);
    const struct {
        int m;
        uint32_t poly;
        int k;
    } codes[] = {{3, 0xB, 3}, {3, 0xB, 1}, {4, 0x13, 11}, {4, 0x13, 7}, {5, 0x25, 23}, {8, 0x11D, 251}, {8, 0x11D, 247}};
    int repeated = 0, rootAtErasure = 0, rootsMissing = 0, successes = 0;
    for (const auto& c : codes) {
        TestField f(c.m, c.poly);
        const int n = f.order() - 1, d = n - c.k;
        const uint8_t root = f.exp(static_cast<int>(rng() % n));
        RefCode code(f, c.k, root);
        TestDecoder dec(f, c.k, root);
        const keldi::GenericOps ops{keldi::LogTables{reinterpret_cast<const uint8_t*>(f.ctx()) + 40,
                                                     reinterpret_cast<const uint8_t*>(f.ctx()) + 40 + f.order(),
                                                     n}};
        for (int trial = 0; trial < 600; ++trial) {
            const int e = 1 + static_cast<int>(rng() % d);
            const int repeat = trial % 5 == 0 && e >= 2 ? 1 : 0;
            const int errors = static_cast<int>(rng() % (std::min(d, n - e) + 1));
            const Received given = damage(code.randomCodeword(rng), rng, f.order(), {errors, e - repeat, repeat});
            SCOPED_TRACE(testing::Message() << "m " << c.m << " k " << c.k << " trial " << trial);

            // The whole-Psi decision.
            Poly s{1};
            for (uint8_t v : code.syndromes(given.word.data())) s.push_back(v);
            Poly gamma{1};
            for (int32_t p : given.erasures) {
                const uint8_t x = f.exp(n - 1 - p);
                Poly next(gamma.size() + 1, 0);
                for (std::size_t i = 0; i < gamma.size(); ++i) {
                    next[i] ^= gamma[i];
                    next[i + 1] ^= f.mul(x, gamma[i]);
                }
                gamma = next;
            }
            std::vector<uint8_t> lambdaArea(static_cast<std::size_t>(d) + 1, 0), omegaArea(lambdaArea), synArea(s);
            std::copy(gamma.begin(), gamma.end(), lambdaArea.begin());
            keldi::WorkPoly lambda{lambdaArea.data(), static_cast<int32_t>(gamma.size()) - 1, d + 1};
            keldi::WorkPoly omega{omegaArea.data(), 0, d + 1};
            const keldi::WorkPoly syn{synArea.data(), degreeOf(s), d + 1};
            const bool clean = degreeOf(s) == 0;
            bool expectOk = clean;
            Poly psi;
            if (!clean) {
                keldi::SolveKeyEquationBM(lambda, omega, syn, d, ops);
                psi.assign(lambdaArea.begin(), lambdaArea.begin() + lambda.degree + 1);
                const std::vector<int> roots = rootLocators(f, psi);
                expectOk = static_cast<int>(roots.size()) == lambda.degree && omega.degree <= lambda.degree;

                // Q = Psi / Gamma from the bottom (Gamma(0) = 1), then the
                // remainder must vanish.
                Poly q(psi.size(), 0), rest = psi;
                const int dq = lambda.degree - (static_cast<int>(gamma.size()) - 1);
                ASSERT_GE(dq, 0);
                for (int i = 0; i <= dq; ++i) {
                    q[i] = rest[i];
                    for (std::size_t l = 0; l < gamma.size(); ++l) rest[i + l] ^= f.mul(q[i], gamma[l]);
                }
                ASSERT_EQ(degreeOf(rest), 0);
                ASSERT_EQ(rest[0], 0);
                q.resize(static_cast<std::size_t>(dq) + 1);
                const std::vector<int> qRoots = rootLocators(f, q);
                std::vector<int32_t> sorted = given.erasures;
                std::sort(sorted.begin(), sorted.end());
                if (repeat) {
                    ++repeated;
                    EXPECT_FALSE(expectOk);
                } else if (static_cast<int>(qRoots.size()) < dq) {
                    ++rootsMissing;
                } else if (std::any_of(qRoots.begin(), qRoots.end(), [&](int j) {
                               return std::binary_search(sorted.begin(), sorted.end(), n - 1 - j);
                           })) {
                    ++rootAtErasure;
                    EXPECT_FALSE(expectOk);
                }
            }

            std::vector<uint8_t> word = given.word;
            const Status status = dec.decode(Which::BM, word, given.erasures);
            EXPECT_EQ(status, expectOk ? STATUS_OK : STATUS_DECODE_FAILURE);
            if (status != STATUS_OK) {
                EXPECT_EQ(word, given.word);
                continue;
            }
            ++successes;
            EXPECT_TRUE(code.isCodeword(word));
            if (clean) continue;
            const std::vector<int> roots = rootLocators(f, psi);
            for (int t = 0; t < n; ++t) {
                if (word[t] == given.word[t]) continue;
                EXPECT_TRUE(std::count(roots.begin(), roots.end(), n - 1 - t)) << t;
            }
        }
    }
    std::printf("%d successes; %d repeated erasures, %d roots of Q at an erasure, %d with roots of Q missing\n",
                successes, repeated, rootAtErasure, rootsMissing);
    EXPECT_GT(repeated, 0);
    EXPECT_GT(rootAtErasure, 0);
    EXPECT_GT(rootsMissing, 0);
}

// The generic path's tables lie between roots' end and the context's end for
// every code of every field with m < 8, wherever the context starts (roots at
// most 95 bytes in), and each is present where the generic path relies on it
// for the shapes it is meant for.
TEST(GenericTableAreas, EveryCodeFitsItsContext) {
    for (int m = 2; m <= 7; ++m) {
        const int n = (1 << m) - 1;
        for (int k = 1; k < n; ++k) {
            SCOPED_TRACE(testing::Message() << "n " << n << " k " << k);
            const int d = n - k, r16 = (d + 15) & ~15;
            const keldi::GenericTableAreas a = keldi::genericTableAreas(n, k);
            int32_t size = 0;
            ASSERT_EQ(kelsRSDecodeGetSize_8u(n, k, &size), STATUS_OK);
            EXPECT_GE(a.zeroLog, r16);
            EXPECT_GE(a.zeroExp - a.zeroLog, n + 1);
            EXPECT_EQ(a.zeroExp % 16, 0);
            EXPECT_LE(95 + a.end, size);
            const int32_t tables = a.zeroExp + ((4 * n - 1 + 15) & ~15);
            if (a.syndromeSteps >= 0) {
                EXPECT_GE(a.syndromeSteps, tables);
                EXPECT_LE(a.syndromeSteps + keldi::kSyndromeStepSize * d, a.end);
            }
            if (a.positionTable >= 0) {
                EXPECT_GE(a.positionTable, tables);
                EXPECT_LE(a.positionTable + n * (n + 1) * a.positionWord, a.end);
                EXPECT_GE(a.positionWord, d);
            }
            // The step tables for every d <= 16; the position table for
            // every code over GF(8) and below, and up to 4 parity symbols
            // over GF(16).
            if (n > 16 && d <= 16) {
                EXPECT_GE(a.syndromeSteps, 0);
            }
            EXPECT_EQ(a.positionTable >= 0, n <= 7 || (n == 15 && d <= 4));
        }
    }
}
