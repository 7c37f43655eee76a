// The key-equation solvers called directly: the worked examples in the
// generic form, the fast form against the phi-images of the generic form on
// GF(2^8) fields for every kernel level, the short-code fixed forms against
// the general form on every field with m < 8, exact area sizes (with canaries and,
// under AddressSanitizer, poisoned surroundings), and whole decodes on the
// fast path at each kernel level against the generic path run on the same
// GF(2^8) context.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kernels/fast_field_table.h"
#include "kernels/kernels.h"
#include "rs/decode_generic.h"
#include "rs/decode_pipeline.h"
#include "rs/solver_bm.h"
#include "rs/solver_ee.h"
#include "support/composite_oracle.h"
#include "support/rs_decode_helpers.h"

using namespace keldi_test;
using keldi::CompositeOps;
using keldi::GenericOps;
using keldi::KernelSetKernels;
using keldi::LogTables;
using keldi::WorkPoly;

namespace {

GenericOps genericOps(const TestField& f) {
    const uint8_t* base = reinterpret_cast<const uint8_t*>(f.ctx());
    return GenericOps{LogTables{base + 40, base + 40 + f.order(), f.order() - 1}};
}

CompositeOps<KernelSetKernels> fastOps(const keldi::FastFieldEntry& e, keldi::CpuLevel level) {
    return CompositeOps<KernelSetKernels>{LogTables{e.compositeExp, e.compositeLog, 255},
                                          KernelSetKernels{&keldi::kernelsFor(level)}};
}

// A polynomial in its own guarded area of exactly `capacity` bytes.
struct Area {
    Guarded bytes;
    WorkPoly poly;
    Area(int32_t capacity, const std::vector<uint8_t>& coeffs, std::size_t offset = 0)
        : bytes(static_cast<std::size_t>(capacity), offset, 0) {
        if (!coeffs.empty()) std::memcpy(bytes.data(), coeffs.data(), coeffs.size());
        int32_t deg = static_cast<int32_t>(coeffs.size()) - 1;
        while (deg > 0 && coeffs[deg] == 0) --deg;
        poly = WorkPoly{bytes.data(), deg, capacity};
    }
    std::vector<uint8_t> coeffs() const { return {poly.coeffs, poly.coeffs + poly.degree + 1}; }
};

std::vector<uint8_t> normalised(std::vector<uint8_t> v) {
    while (v.size() > 1 && v.back() == 0) v.pop_back();
    return v;
}

// S(x) = 1 + sum S_j x^j of an error pattern (value at coefficient index),
// beta_j = root alpha^(j-1).
std::vector<uint8_t> syndromesOf(const TestField& f, const RefCode& code,
                                 const std::vector<std::pair<int, uint8_t>>& errors) {
    std::vector<uint8_t> word(code.n(), 0);
    for (auto [index, value] : errors) word[code.n() - 1 - index] ^= value;
    std::vector<uint8_t> s{1};
    for (uint8_t v : code.syndromes(word.data())) s.push_back(v);
    (void)f;
    return s;
}

// Erasure locator prod (1 + X x) with X = alpha^index.
std::vector<uint8_t> erasureLocator(const TestField& f, const std::vector<int>& indices) {
    std::vector<uint8_t> g{1};
    for (int index : indices) {
        const uint8_t x = f.exp(index % (f.order() - 1));
        std::vector<uint8_t> next(g.size() + 1, 0);
        for (std::size_t i = 0; i < g.size(); ++i) {
            next[i] ^= g[i];
            next[i + 1] ^= f.mul(x, g[i]);
        }
        g = next;
    }
    return g;
}

struct BmResult {
    std::vector<uint8_t> lambda, omega;
};

BmResult runBmGeneric(const TestField& f, const std::vector<uint8_t>& s, const std::vector<uint8_t>& gamma, int d) {
    Area lambda(d + 1, gamma), omega(d + 1, {}), syn(d + 1, s);
    keldi::SolveKeyEquationBM(lambda.poly, omega.poly, syn.poly, d, genericOps(f));
    EXPECT_TRUE(lambda.bytes.intact() && omega.bytes.intact() && syn.bytes.intact());
    return {lambda.coeffs(), omega.coeffs()};
}

}  // namespace

// GF(16), x^4 + x + 1, n = 15, k = 7, first root 1: the solver examples.
TEST(SolveKeyEquationBM, GenericExamples) {
    TestField f(4, 0x13);
    RefCode code(f, 7, 1);
    const int d = 8;
    {
        const BmResult r = runBmGeneric(f, {1}, {1}, d);
        EXPECT_EQ(r.lambda, (std::vector<uint8_t>{1}));
        EXPECT_EQ(r.omega, (std::vector<uint8_t>{1}));
    }
    {
        const std::vector<uint8_t> s = syndromesOf(f, code, {{3, 7}});
        EXPECT_EQ(s, (std::vector<uint8_t>{1, 7, 13, 2, 3, 11, 7, 13, 2}));
        const BmResult r = runBmGeneric(f, s, {1}, d);
        EXPECT_EQ(r.lambda, (std::vector<uint8_t>{1, 8}));
        EXPECT_EQ(r.omega, (std::vector<uint8_t>{1, 15}));
    }
    {
        const BmResult r = runBmGeneric(f, syndromesOf(f, code, {{2, 9}}), {1, 4}, d);
        EXPECT_EQ(r.lambda, (std::vector<uint8_t>{1, 4}));
        EXPECT_EQ(r.omega, (std::vector<uint8_t>{1, 13}));
    }
    {
        const BmResult r = runBmGeneric(f, syndromesOf(f, code, {{2, 9}, {5, 4}}), {1, 4}, d);
        EXPECT_EQ(r.lambda, (std::vector<uint8_t>{1, 2, 11}));
        EXPECT_EQ(r.omega, (std::vector<uint8_t>{1, 15, 11}));
    }
    {
        std::vector<uint8_t> s(9, 0);
        s[0] = 1;
        s[8] = 5;
        const BmResult r = runBmGeneric(f, s, {1}, d);
        EXPECT_EQ(r.lambda, (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 5}));
        EXPECT_EQ(r.omega, (std::vector<uint8_t>{1}));
    }
    {
        const std::vector<int> positions{0, 1, 2, 3, 4, 5, 6, 7};
        const std::vector<uint8_t> gamma = erasureLocator(f, positions);
        const BmResult r = runBmGeneric(f, syndromesOf(f, code, {{1, 3}, {4, 9}}), gamma, d);
        EXPECT_EQ(r.lambda, normalised(gamma));
    }
}

// GF(16), n = 15, k = 11, first root 2: R(x) = 5 x^11 + 7 x^4.
TEST(SolveKeyEquationEE, GenericExamples) {
    TestField f(4, 0x13);
    const int d = 4;
    auto run = [&](const std::vector<uint8_t>& xi, int e) {
        Area locator(d + 1, {}), evaluator(d + 1, {}), xiArea(e + d + 1, xi);
        keldi::SolveKeyEquationEE(locator.poly, evaluator.poly, xiArea.poly, e, d, genericOps(f));
        EXPECT_TRUE(locator.bytes.intact() && evaluator.bytes.intact() && xiArea.bytes.intact());
        return BmResult{locator.coeffs(), evaluator.coeffs()};
    };
    {
        const BmResult r = run({1, 10, 9, 5, 5}, 0);
        EXPECT_EQ(r.lambda, (std::vector<uint8_t>{4, 1, 4}));
        EXPECT_EQ(r.omega, (std::vector<uint8_t>{4, 15, 12}));
    }
    {
        const BmResult r = run({1, 9, 4, 13, 10}, 1);
        EXPECT_EQ(r.lambda, (std::vector<uint8_t>{7, 12}));
        EXPECT_EQ(r.omega, (std::vector<uint8_t>{7, 6, 9}));
    }
    {
        // deg Xi <= T: the loop does not run.
        const BmResult r = run({1, 3, 7}, 0);
        EXPECT_EQ(r.lambda, (std::vector<uint8_t>{1}));
        EXPECT_EQ(r.omega, (std::vector<uint8_t>{1, 3, 7}));
    }
}

// The fast forms give the phi-images of the generic forms, with every area at
// exactly its pipeline size; n = 255 with k = 1..15 exercises the whole-block
// writes near coefficient 255.
TEST(SolveKeyEquation, FastFormIsPhiImageOfGeneric) {
    auto rng = seededRng("SolveKeyEquation.FastFormIsPhiImageOfGeneric", 0x5017E5);
    const std::vector<uint32_t> polys{0x11D, 0x11B, 0x187, 0x1F9, 0x169};
    const std::vector<int> ks{1, 2, 7, 15, 100, 191, 223, 239, 240, 253, 254};
    int checked = 0;
    for (uint32_t poly : polys) {
        TestField f(8, poly);
        const keldi::FastFieldEntry& entry = *keldi::findFastFieldEntry(poly);
        auto phi = [&](uint8_t v) { return v == 0 ? uint8_t{0} : entry.compositeExp[f.log(v)]; };
        auto phiAll = [&](std::vector<uint8_t> v) {
            for (auto& x : v) x = phi(x);
            return v;
        };
        for (int k : ks) {
            const int d = 255 - k, d16 = (d + 16) & ~15;
            RefCode code(f, k, f.exp(static_cast<int>(rng() % 255)));
            for (int trial = 0; trial < 4; ++trial) {
                // A word with random errata: within capability half the time.
                const int e = static_cast<int>(rng() % (d + 1));
                const int errors =
                    trial % 2 == 0 ? static_cast<int>(rng() % ((d - e) / 2 + 1)) : static_cast<int>(rng() % (d + 1));
                std::vector<uint8_t> word = code.randomCodeword(rng);
                const std::vector<int32_t> positions = randomPositions(rng, 255, std::min(255, e + errors));
                for (int32_t p : positions) word[p] ^= randomNonzero(rng, 256);
                std::vector<uint8_t> s{1};
                for (uint8_t v : code.syndromes(word.data())) s.push_back(v);
                std::vector<int> indices;
                for (int i = 0; i < e; ++i) indices.push_back(254 - positions[i]);
                const std::vector<uint8_t> gamma = erasureLocator(f, indices);

                const BmResult bm = runBmGeneric(f, s, gamma, d);
                // Xi = S Gamma mod x^(d+1).
                std::vector<uint8_t> xi(d + 1, 0);
                for (int i = 0; i <= d; ++i)
                    for (int j = 0; j <= e && i + j <= d; ++j) xi[i + j] ^= f.mul(s[i], gamma[j]);
                BmResult ee;
                {
                    Area locator(d + 1, {}), evaluator(d + 1, {}), xiArea(e + d + 1, xi);
                    keldi::SolveKeyEquationEE(locator.poly, evaluator.poly, xiArea.poly, e, d, genericOps(f));
                    ee = {locator.coeffs(), evaluator.coeffs()};
                }
                for (keldi::CpuLevel level : supportedLevels()) {
                    SCOPED_TRACE(testing::Message() << "poly " << poly << " k " << k << " e " << e << " errors "
                                                    << errors << " level " << levelName(level));
                    const auto ops = fastOps(entry, level);
                    {
                        Area lambda(d16, phiAll(gamma), 5), omega(d16, {}, 9), syn(d16, phiAll(s), 3);
                        keldi::SolveKeyEquationBM(lambda.poly, omega.poly, syn.poly, d, ops);
                        EXPECT_TRUE(lambda.bytes.intact() && omega.bytes.intact() && syn.bytes.intact());
                        EXPECT_EQ(lambda.coeffs(), phiAll(bm.lambda));
                        EXPECT_EQ(omega.coeffs(), phiAll(bm.omega));
                    }
                    {
                        Area locator(d16, {}, 1), evaluator(d16, {}, 7), xiArea((e + d + 16) & ~15, phiAll(xi), 2);
                        keldi::SolveKeyEquationEE(locator.poly, evaluator.poly, xiArea.poly, e, d, ops);
                        EXPECT_TRUE(locator.bytes.intact() && evaluator.bytes.intact() && xiArea.bytes.intact());
                        EXPECT_EQ(locator.coeffs(), phiAll(ee.lambda));
                        EXPECT_EQ(evaluator.coeffs(), phiAll(ee.omega));
                    }
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 0);
}

// The fixed-length forms of both solvers (d <= 16 over the zero-log tables)
// give exactly the general form's locator and evaluator, on every field with
// m < 8, for d on both sides of each switch between lengths (4, 8, 16), with
// errata within the capability, beyond it, and syndromes that are no word's
// at all, among them ones whose first syndromes are 0. Each run in its own guarded areas of the pipeline's sizes.
TEST(SolveKeyEquation, FixedFormsMatchGeneralForm) {
    auto rng = seededRng("SolveKeyEquation.FixedFormsMatchGeneralForm", 0xF1C5ED);
    const std::vector<std::pair<int, uint32_t>> fields{{2, 0x7},  {3, 0xB},  {4, 0x13},
                                                       {5, 0x25}, {6, 0x43}, {7, 0x89}};
    const std::vector<int> ds{1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 15, 16, 17};
    int checked = 0;
    for (auto [m, poly] : fields) {
        TestField f(m, poly);
        const int n = f.order() - 1;
        for (int d : ds) {
            if (d >= n) continue;
            const int k = n - d;
            const uint8_t root = f.exp(static_cast<int>(rng() % n));
            RefCode code(f, k, root);
            TestDecoder dec(f, k, root);
            const keldi::DecoderView ctx = keldi::viewDecoder(dec.ctx());
            const keldi::GenericOpsOver<keldi::ZeroLogTables> ops{keldi::zeroLogTablesOf(ctx)};
            for (int trial = 0; trial < 32; ++trial) {
                // Within the capability, beyond it, random syndromes, or
                // random syndromes after a run of zeros (which keeps every
                // discrepancy 0 up to there: B reaches the longest shift).
                const int kind = trial % 4;
                const int e = static_cast<int>(rng() % (d + 1));
                const int errors = kind == 0 ? static_cast<int>(rng() % ((d - e) / 2 + 1))
                                             : static_cast<int>(rng() % (n - e + 1));
                std::vector<uint8_t> word = code.randomCodeword(rng);
                const std::vector<int32_t> positions = randomPositions(rng, n, e + errors);
                for (int32_t p : positions) word[p] ^= randomNonzero(rng, f.order());
                std::vector<uint8_t> s{1};
                for (uint8_t v : code.syndromes(word.data())) s.push_back(v);
                if (kind >= 2) {
                    const int zeros = kind == 3 ? static_cast<int>(rng() % d) : 0;
                    for (int j = 1; j <= d; ++j) s[j] = j <= zeros ? 0 : static_cast<uint8_t>(rng() % f.order());
                }
                std::vector<int> indices;
                for (int i = 0; i < e; ++i) indices.push_back(n - 1 - positions[i]);
                const std::vector<uint8_t> gamma = erasureLocator(f, indices);
                std::vector<uint8_t> xi(d + 1, 0);
                for (int i = 0; i <= d; ++i)
                    for (int j = 0; j <= e && i + j <= d; ++j) xi[i + j] ^= f.mul(s[i], gamma[j]);
                SCOPED_TRACE(testing::Message() << "m " << m << " d " << d << " e " << e << " errors " << errors
                                                << " kind " << kind);

                auto runBm = [&](bool fixed) {
                    Area lambda(d + 1, gamma), omega(d + 1, {}), syn(d + 1, s);
                    if (fixed)
                        keldi::SolveKeyEquationBM(lambda.poly, omega.poly, syn.poly, d, ops);
                    else
                        keldi::SolveKeyEquationBMInAreas(lambda.poly, omega.poly, syn.poly, d, ops);
                    EXPECT_TRUE(lambda.bytes.intact() && omega.bytes.intact() && syn.bytes.intact());
                    EXPECT_EQ(std::vector<uint8_t>(syn.bytes.data(), syn.bytes.data() + d + 1), s);
                    return BmResult{lambda.coeffs(), omega.coeffs()};
                };
                auto runEe = [&](bool fixed) {
                    Area locator(d + 1, {}), evaluator(d + 1, {}), xiArea(e + d + 1, xi);
                    if (fixed)
                        keldi::SolveKeyEquationEE(locator.poly, evaluator.poly, xiArea.poly, e, d, ops);
                    else
                        keldi::SolveKeyEquationEEInAreas(locator.poly, evaluator.poly, xiArea.poly, e, d, ops);
                    EXPECT_TRUE(locator.bytes.intact() && evaluator.bytes.intact() && xiArea.bytes.intact());
                    return BmResult{locator.coeffs(), evaluator.coeffs()};
                };
                const BmResult bmFixed = runBm(true), bmGeneral = runBm(false);
                EXPECT_EQ(bmFixed.lambda, bmGeneral.lambda);
                EXPECT_EQ(bmFixed.omega, bmGeneral.omega);
                const BmResult eeFixed = runEe(true), eeGeneral = runEe(false);
                EXPECT_EQ(eeFixed.lambda, eeGeneral.lambda);
                EXPECT_EQ(eeFixed.omega, eeGeneral.omega);
                // The general form over the zero-log tables is the one over the
                // field's own tables.
                const BmResult bmField = runBmGeneric(f, s, gamma, d);
                EXPECT_EQ(bmGeneral.lambda, bmField.lambda);
                EXPECT_EQ(bmGeneral.omega, bmField.omega);
                ++checked;
            }
        }
    }
    std::printf("fixed forms = general form on %d key equations\n", checked);
}

// Whole decodes over GF(2^8): the fast path with each kernel level and the
// generic path, run on the same context, give the same status and word.
TEST(DecodePipeline, FastPathMatchesGenericPathOnGf256) {
    auto rng = seededRng("DecodePipeline.FastPathMatchesGenericPathOnGf256", 0xFA57);
    int agreed = 0, successes = 0;
    for (uint32_t poly : {0x11Du, 0x1F5u}) {
        TestField f(8, poly);
        for (int k : {1, 8, 127, 223, 239, 240, 247, 253}) {
            const int d = 255 - k;
            const uint8_t root = f.exp(static_cast<int>(rng() % 255));
            RefCode code(f, k, root);
            // Offset 1 gives the context placement for odd addresses.
            TestDecoder dec(f, k, root, static_cast<std::size_t>(k % 2));
            const keldi::DecoderView ctx = keldi::viewDecoder(dec.ctx());
            ASSERT_NE(ctx.toComposite, nullptr);
            for (int trial = 0; trial < 10; ++trial) {
                const int e = static_cast<int>(rng() % (d + 1));
                const int errors =
                    trial % 3 == 0 ? static_cast<int>(rng() % (d + 2)) : static_cast<int>(rng() % ((d - e) / 2 + 1));
                const std::vector<uint8_t> cw = code.randomCodeword(rng);
                std::vector<uint8_t> word = cw;
                const std::vector<int32_t> positions = randomPositions(rng, 255, std::min(255, e + errors));
                for (std::size_t i = 0; i < positions.size(); ++i)
                    word[positions[i]] = i < static_cast<std::size_t>(e) ? static_cast<uint8_t>(rng())
                                                                         : word[positions[i]] ^ randomNonzero(rng, 256);
                std::vector<int32_t> erasures(positions.begin(), positions.begin() + e);
                for (keldi::KeySolver solver : {keldi::KeySolver::BerlekampMassey, keldi::KeySolver::Euclid}) {
                    std::vector<uint8_t> work(4096);
                    std::vector<uint8_t> generic = word;
                    const Status sg =
                        keldi::decodeGeneric(solver, erasures.data(), e, generic.data(), ctx, work.data());
                    // Each level at another work-buffer offset.
                    std::size_t offset = 1;
                    for (keldi::CpuLevel level : supportedLevels()) {
                        std::vector<uint8_t> fast = word;
                        const Status sf = keldi::decodeFastAt(level, solver, erasures.data(), e, fast.data(), ctx,
                                                              work.data() + offset);
                        EXPECT_EQ(sf, sg) << levelName(level);
                        EXPECT_EQ(fast, generic) << levelName(level);
                        offset += 6;
                    }
                    if (sg == STATUS_OK) {
                        EXPECT_TRUE(code.isCodeword(generic));
                        ++successes;
                    } else {
                        EXPECT_EQ(generic, word);
                    }
                    ++agreed;
                }
            }
        }
    }
    std::printf("fast path = generic path on %d GF(256) decodes (%d successes)\n", agreed, successes);
}

// Every parity count d = 1..254 on GF(2^8), so that each way the fast path
// splits its work (syndrome points per register and per pass, Chien chains,
// groups of 16 Forney entries) meets a partial last piece: per d, words at
// the correction capability (errors only, erasures only, both) and one
// beyond it, decoded at each level and by the generic path on one context.
TEST(DecodePipeline, EveryParityCountMatchesGenericPath) {
    auto rng = seededRng("DecodePipeline.EveryParityCountMatchesGenericPath", 0xD1D1);
    TestField f(8, 0x11D);
    int decodes = 0;
    for (int d = 1; d <= 254; ++d) {
        const int k = 255 - d;
        const uint8_t root = f.exp(static_cast<int>(rng() % 255));
        RefCode code(f, k, root);
        TestDecoder dec(f, k, root, static_cast<std::size_t>(d % 3));
        const keldi::DecoderView ctx = keldi::viewDecoder(dec.ctx());
        const struct {
            int errors, erasures;
        } patterns[] = {{d / 2, 0}, {0, d}, {(d - d / 3) / 2, d / 3}, {d / 2 + 1, 0}};
        for (const auto& p : patterns) {
            const std::vector<uint8_t> cw = code.randomCodeword(rng);
            std::vector<uint8_t> word = cw;
            const std::vector<int32_t> erasures = addErrata(word, rng, 256, p.errors, p.erasures);
            const int32_t e = static_cast<int32_t>(erasures.size());
            for (keldi::KeySolver solver : {keldi::KeySolver::BerlekampMassey, keldi::KeySolver::Euclid}) {
                SCOPED_TRACE(testing::Message() << "d " << d << " errors " << p.errors << " erasures " << e
                                                << (solver == keldi::KeySolver::Euclid ? " EE" : " BM"));
                std::vector<uint8_t> work(4096);
                std::vector<uint8_t> generic = word;
                const Status sg = keldi::decodeGeneric(solver, e ? erasures.data() : nullptr, e, generic.data(), ctx,
                                                       work.data());
                if (2 * p.errors + p.erasures <= d) {
                    EXPECT_EQ(sg, STATUS_OK);
                    EXPECT_EQ(generic, cw);
                }
                for (keldi::CpuLevel level : supportedLevels()) {
                    std::vector<uint8_t> fast = word;
                    const Status sf = keldi::decodeFastAt(level, solver, e ? erasures.data() : nullptr, e,
                                                          fast.data(), ctx, work.data() + 3);
                    EXPECT_EQ(sf, sg) << levelName(level);
                    EXPECT_EQ(fast, generic) << levelName(level);
                    ++decodes;
                }
            }
        }
    }
    std::printf("fast path = generic path on %d decodes, every parity count\n", decodes);
}

// The worked GF(16) example inside the generic work buffer, at the places the
// work-buffer layout gives: after a successful decode the syndrome area holds
// the root list 11, 4 (coefficient indexes; codeword bytes 3 and 10), the
// evaluator area Omega and the locator area the derivative Psi'. The Euclidean locator is 4 + x + 4x^2 with
// Omega = 4 + 15x + 12x^2 and Psi' = 1; the Berlekamp-Massey one is the same
// scaled to Lambda(0) = 1.
TEST(DecodePipeline, WorkedExampleInsideTheWorkBuffer) {
    TestField f(4, 0x13);
    TestDecoder dec(f, 11, 2);
    const keldi::DecoderView ctx = keldi::viewDecoder(dec.ctx());
    ASSERT_EQ(ctx.toComposite, nullptr);
    const int n = 15, d = 4;
    const uint8_t inv4 = 13;  // 4 * 13 = 1 over x^4 + x + 1
    ASSERT_EQ(f.mul(4, inv4), 1);
    for (keldi::KeySolver solver : {keldi::KeySolver::Euclid, keldi::KeySolver::BerlekampMassey}) {
        std::vector<uint8_t> word(15, 0);
        word[3] = 5;
        word[10] = 7;
        std::vector<uint8_t> work(256, 0);
        ASSERT_EQ(keldi::decodeGeneric(solver, nullptr, 0, word.data(), ctx, work.data()), STATUS_OK);
        EXPECT_EQ(word, std::vector<uint8_t>(15, 0));
        const keldi::DecodeWorkAreas at = keldi::decodeWorkAreas(solver, n, n - d, 0, 1);
        EXPECT_EQ(at.syndrome, n);
        const uint8_t* list = work.data() + at.syndrome;
        EXPECT_EQ(list[0], 11);
        EXPECT_EQ(list[1], 4);
        const uint8_t* omega = work.data() + at.evaluator;
        const uint8_t* derivative = work.data() + at.locator;
        const bool euclid = solver == keldi::KeySolver::Euclid;
        const uint8_t scale = euclid ? 1 : inv4;
        EXPECT_EQ(omega[0], f.mul(4, scale));
        EXPECT_EQ(omega[1], f.mul(15, scale));
        EXPECT_EQ(omega[2], f.mul(12, scale));
        EXPECT_EQ(derivative[0], f.mul(1, scale));
    }
}
