// Every form of the decoding pipeline (generic, and fast with the kernels of
// each level this processor supports) called directly on a work
// buffer of exactly the reported size at each address offset 0..15, with
// erasure counts up to d (repeated positions included) and words within and
// beyond the correction capability: no write outside the buffer, none into the
// decoder context or the erasure list, STATUS_OK only with a codeword, and a
// failure leaves the word as given. Also: Init leaves the reserved header
// bytes alone.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame/layout.h"
#include "rs/decode_pipeline.h"
#include "support/composite_oracle.h"
#include "support/rs_decode_helpers.h"

using namespace keldi_test;
using keldi::KeySolver;

namespace {

// The generic path, or the fast path with one level's kernels.
struct Form {
    bool generic;
    keldi::CpuLevel level;
};

std::string formName(const Form& f) { return f.generic ? "generic" : std::string("fast ") + levelName(f.level); }

Status run(const Form& form, KeySolver solver, const int32_t* erasures, int32_t e, uint8_t* word,
           const keldi::DecoderView& ctx, uint8_t* work) {
    return form.generic ? keldi::decodeGeneric(solver, erasures, e, word, ctx, work)
                        : keldi::decodeFastAt(form.level, solver, erasures, e, word, ctx, work);
}

}  // namespace

TEST(DecodeBounds, EveryFormExactWorkBufferAtEveryOffset) {
    auto rng = seededRng("DecodeBounds.EveryFormExactWorkBufferAtEveryOffset", 0xB0D5);
    const struct {
        int m;
        uint32_t poly;
        int k;
    } codes[] = {{8, 0x11D, 254}, {8, 0x11D, 240}, {8, 0x11D, 239}, {8, 0x11D, 238}, {8, 0x11D, 223},
                 {8, 0x11B, 222}, {8, 0x1F5, 207}, {8, 0x11D, 128}, {8, 0x11D, 15},  {8, 0x11D, 1},
                 {7, 0x89, 111},  {4, 0x13, 11},   {4, 0x13, 1},    {3, 0xB, 3},     {2, 0x7, 1}};
    int decodes = 0;
    for (const auto& c : codes) {
        TestField f(c.m, c.poly);
        const int n = f.order() - 1, d = n - c.k;
        const uint8_t root = f.exp(static_cast<int>(rng() % n));
        RefCode code(f, c.k, root);
        // Context offset 1 gives the fast path's placement for odd addresses.
        TestDecoder dec(f, c.k, root, static_cast<std::size_t>(c.k & 1));
        const keldi::DecoderView ctx = keldi::viewDecoder(dec.ctx());
        int32_t contextSize = 0;
        ASSERT_EQ(kelsRSDecodeGetSize_8u(n, c.k, &contextSize), STATUS_OK);
        const auto* contextBytes = reinterpret_cast<const uint8_t*>(dec.ctx());
        const std::vector<uint8_t> contextBefore(contextBytes, contextBytes + contextSize);

        std::vector<Form> forms{{true, keldi::CpuLevel::Scalar}};
        if (ctx.toComposite != nullptr)
            for (keldi::CpuLevel level : supportedLevels()) forms.push_back({false, level});
        // {errors, erasures, repeat}: repeat > 0 lists the first erasure that
        // many extra times (the count stays <= d).
        const struct {
            int errors, erasures, repeat;
        } patterns[] = {
            {0, d, 0},         {d / 2, 0, 0},           {(d - 1) / 2, 1, 0},       {d / 4, d - 2 * (d / 4), 0},
            {d / 2 + 1, 0, 0}, {(d + 1) / 2, d - 1, 0}, {1, d > 1 ? d - 1 : 0, 1}, {std::min(d, n / 2), 0, 0}};
        for (std::size_t offset = 0; offset < 16; ++offset) {
            for (const auto& p : patterns) {
                if (p.erasures + p.repeat > d || p.erasures + p.errors > n) continue;
                const std::vector<uint8_t> cw = code.randomCodeword(rng);
                std::vector<uint8_t> given = cw;
                std::vector<int32_t> erasures = addErrata(given, rng, f.order(), p.errors, p.erasures);
                for (int i = 0; i < p.repeat && !erasures.empty(); ++i) erasures.push_back(erasures.front());
                const std::vector<int32_t> listBefore = erasures;
                const int32_t e = static_cast<int32_t>(erasures.size());
                const bool correctable = p.repeat == 0 && 2 * p.errors + p.erasures <= d;
                for (KeySolver solver : {KeySolver::BerlekampMassey, KeySolver::Euclid}) {
                    const Which which = solver == KeySolver::Euclid ? Which::EE : Which::BM;
                    for (const Form& form : forms) {
                        SCOPED_TRACE(testing::Message()
                                     << formName(form) << " " << name(which) << " poly " << c.poly << " k " << c.k
                                     << " offset " << offset << " errors " << p.errors << " erasures " << e);
                        Guarded work(static_cast<std::size_t>(dec.bufferSize(which)), offset, 0x3C);
                        std::vector<uint8_t> word = given;
                        const Status s =
                            run(form, solver, e ? erasures.data() : nullptr, e, word.data(), ctx, work.data());
                        ++decodes;
                        ASSERT_TRUE(work.intact());
                        ASSERT_EQ(erasures, listBefore);
                        ASSERT_EQ(std::memcmp(contextBytes, contextBefore.data(), contextBefore.size()), 0);
                        if (correctable) {
                            EXPECT_EQ(s, STATUS_OK);
                            EXPECT_EQ(word, cw);
                        } else if (s == STATUS_OK) {
                            EXPECT_TRUE(code.isCodeword(word));
                        } else {
                            EXPECT_EQ(s, STATUS_DECODE_FAILURE);
                            EXPECT_EQ(word, given);
                        }
                    }
                }
            }
        }
    }
    std::printf("%d decodes on exact-size work buffers\n", decodes);
}

// The work-buffer layout for every code of every field size, both solvers and
// every erasure count: the areas follow one another with the room the
// pipeline writes into them, and on either path the whole layout fits a
// buffer of the reported size wherever the buffer starts. The exported sizes
// are the ones the layout gives.
TEST(DecodeWorkAreas, EveryLayoutFitsTheReportedSize) {
    for (int m = 2; m <= 8; ++m) {
        const int n = (1 << m) - 1;
        for (int k = 1; k < n; ++k) {
            const int d = n - k;
            for (KeySolver solver : {KeySolver::BerlekampMassey, KeySolver::Euclid}) {
                const int32_t size = keldi::decodeBufferSize(solver, n, k);
                for (int e = 0; e <= d; ++e) {
                    for (int32_t unit : {1, 16}) {
                        SCOPED_TRACE(testing::Message() << "n " << n << " k " << k << " e " << e << " unit " << unit);
                        const keldi::DecodeWorkAreas a = keldi::decodeWorkAreas(solver, n, k, e, unit);
                        const int syndromeBytes = (solver == KeySolver::Euclid ? e : 0) + d + 1;
                        ASSERT_GE(a.syndrome - a.received, n);
                        ASSERT_GE(a.syndromeCapacity, syndromeBytes);
                        ASSERT_GE(a.evaluator - a.syndrome, a.syndromeCapacity);
                        ASSERT_GE(a.polyCapacity, d + 1);
                        ASSERT_GE(a.locator - a.evaluator, a.polyCapacity);
                        ASSERT_GE(a.errorValues - a.locator, a.polyCapacity);
                        for (int32_t area : {a.received, a.syndrome, a.evaluator, a.locator, a.errorValues,
                                             a.omegaValues, a.psiValues, a.pointBlocks, a.points})
                            ASSERT_EQ(area % unit, 0);
                        // Forney's scratch: d values each; on the fast path
                        // the points (R16 of them) are expanded in place into
                        // 64 bytes per 16, so they sit 3 R16 after the blocks.
                        ASSERT_GE(a.omegaValues - a.errorValues, d);
                        ASSERT_GE(a.psiValues - a.omegaValues, d);
                        ASSERT_GE(a.pointBlocks - a.psiValues, d);
                        ASSERT_GE(a.end - a.points, d);
                        if (unit == 16) {
                            const int r16 = (d + 15) & ~15;
                            ASSERT_EQ(a.points - a.pointBlocks, 3 * r16);
                            ASSERT_GE(a.end - a.pointBlocks, 4 * r16);
                        }
                        // The fast path starts at the first 16-aligned byte.
                        ASSERT_LE(a.end + (unit == 16 ? 15 : 0), size);
                    }
                }
            }
        }
    }
    TestField f(8, 0x11D);
    for (int k : {1, 127, 223, 254}) {
        TestDecoder dec(f, k, 1);
        EXPECT_EQ(dec.bufferSize(Which::BM), keldi::decodeBufferSize(KeySolver::BerlekampMassey, 255, k));
        EXPECT_EQ(dec.bufferSize(Which::EE), keldi::decodeBufferSize(KeySolver::Euclid, 255, k));
    }
}

// A successful Init writes neither reserved range of the header (bytes 12-15
// and 40-47), on either path and at either context placement.
TEST(DecoderContextInit, ReservedHeaderBytesUntouched) {
    TestField f16(4, 0x13), f256(8, 0x11D);
    for (const TestField* f : {&f16, &f256}) {
        const int n = f->order() - 1, k = n - 4;
        int32_t size = 0;
        ASSERT_EQ(kelsRSDecodeGetSize_8u(n, k, &size), STATUS_OK);
        for (std::size_t offset : {0u, 1u, 7u}) {
            Guarded storage(static_cast<std::size_t>(size), offset, 0xA7);
            uint8_t* ctx = storage.data();
            ASSERT_EQ(kelsRSDecodeInit_8u(n, k, f->ctx(), 1, reinterpret_cast<RSDecodeContext_8u*>(ctx)), STATUS_OK);
            for (int i : {12, 13, 14, 15, 40, 41, 42, 43, 44, 45, 46, 47})
                EXPECT_EQ(ctx[i], 0xA7) << "m " << f->order() << " offset " << offset << " byte " << i;
        }
    }
}
