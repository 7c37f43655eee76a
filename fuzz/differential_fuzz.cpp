// The decoders' fast path, at every CPU level this processor has, against
// the generic pipeline on the same GF(2^8) code: the status and every byte
// of the word must be the same. The generic pipeline computes with the
// field's own tables, the fast path in the composite field through the
// kernels of a level, so this compares two independent computations of one
// result (the exported decoders, which run the fast path at the processor's
// own level, are compared too).
//
// Input: the field polynomial (one of the 30 of degree 8), k, the first root,
// a message, then the received word (a codeword with damage, or any bytes)
// and an erasure list the decoders' checks would pass (any count up to
// n - k, any positions, repeats included).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "kernels/cpu.h"
#include "rs/decode_pipeline.h"
#include "rs/decoder.h"

using namespace keldi_fuzz;

namespace {

using bytes = std::vector<uint8_t>;

// Every level up to the processor's.
std::vector<keldi::CpuLevel> levels_here() {
    std::vector<keldi::CpuLevel> levels;
    for (keldi::CpuLevel l : {keldi::CpuLevel::Scalar, keldi::CpuLevel::Ssse3, keldi::CpuLevel::Avx2})
        if (static_cast<int32_t>(l) <= static_cast<int32_t>(keldi::cpuLevel())) levels.push_back(l);
    return levels;
}

struct outcome {
    Status status;
    bytes word;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const std::vector<unsigned> polys = irreducibles(8);
    static const std::vector<keldi::CpuLevel> levels = levels_here();
    input in(data, size);
    field_object field(8, polys[in.u8() % polys.size()]);
    const ref_field& f = field.ref;
    const int32_t n = 255, k = in.in(1, 254), d = n - k;
    const uint8_t root = in.flag() ? static_cast<uint8_t>(1 + in.u8() % 255) : f.pow(f.generator(), in.u8());

    int32_t size_dec = 0, size_enc = 0;
    expect_status(kelsRSDecodeGetSize_8u(n, k, &size_dec), STATUS_OK, "decoder size");
    expect_status(kelsRSEncodeGetSize_8u(n, k, &size_enc), STATUS_OK, "encoder size");
    tail_buffer dec(static_cast<std::size_t>(size_dec), in.u8() & 15);
    tail_buffer enc(static_cast<std::size_t>(size_enc));
    expect_status(kelsRSDecodeInit_8u(n, k, field.context(), root, dec.as<RSDecodeContext_8u>()), STATUS_OK,
                  "decoder init");
    expect_status(kelsRSEncodeInit_8u(n, k, field.context(), root, enc.as<RSEncodeContext_8u>()), STATUS_OK,
                  "encoder init");
    const keldi::DecoderView view = keldi::viewDecoder(dec.data());

    // The received word: a codeword with changes, or any bytes.
    bytes message(static_cast<std::size_t>(k)), word(static_cast<std::size_t>(n));
    const uint8_t how = in.u8();
    if (how & 1) {
        in.bytes(word.data(), word.size());
    } else {
        in.bytes(message.data(), message.size());
        tail_buffer work(static_cast<std::size_t>(2 * n - k));
        expect_status(kelsRSEncode_8u(message.data(), word.data(), enc.as<RSEncodeContext_8u>(), work.data()),
                      STATUS_OK, "encode");
        for (int32_t i = in.in(0, d + 8); i > 0; --i) word[static_cast<std::size_t>(in.in(0, n - 1))] ^= in.u8();
    }
    const int32_t e = in.in(0, d);
    std::vector<int32_t> erasures(static_cast<std::size_t>(e));
    for (auto& p : erasures) p = in.in(0, n - 1);

    for (keldi::KeySolver solver : {keldi::KeySolver::BerlekampMassey, keldi::KeySolver::Euclid}) {
        // The size the exports report serves both paths.
        int32_t work_size = 0;
        expect_status((solver == keldi::KeySolver::Euclid ? kelsRSDecodeEEGetBufferSize_8u : kelsRSDecodeBMGetBufferSize_8u)(
                          dec.as<const RSDecodeContext_8u>(), &work_size),
                      STATUS_OK, "work buffer size");
        auto run = [&](auto&& decode) {
            tail_buffer w(static_cast<std::size_t>(work_size), in.u8() & 15);
            tail_buffer list(erasures.size() * sizeof(int32_t));
            if (e != 0) std::memcpy(list.data(), erasures.data(), list.size());
            outcome o{0, word};
            o.status = decode(e == 0 && (how & 2) ? nullptr : list.as<int32_t>(), o.word.data(), w.data());
            return o;
        };
        const outcome generic = run([&](const int32_t* list, uint8_t* cw, uint8_t* w) {
            return keldi::decodeGeneric(solver, list, e, cw, view, w);
        });
        expect_status_in(generic.status, {STATUS_OK, STATUS_DECODE_FAILURE}, "generic pipeline status");
        for (keldi::CpuLevel level : levels) {
            const outcome fast = run([&](const int32_t* list, uint8_t* cw, uint8_t* w) {
                return keldi::decodeFastAt(level, solver, list, e, cw, view, w);
            });
            expect_status(fast.status, generic.status, "fast path status differs from the generic pipeline");
            expect(fast.word == generic.word, "fast path word differs from the generic pipeline", static_cast<long>(level),
                   static_cast<long>(solver));
        }
        const outcome exported = run([&](const int32_t* list, uint8_t* cw, uint8_t* w) {
            const auto* ctx = dec.as<const RSDecodeContext_8u>();
            return solver == keldi::KeySolver::Euclid ? kelsRSDecodeEE_8u(list, e, cw, ctx, w)
                                                      : kelsRSDecodeBM_8u(list, e, cw, ctx, w);
        });
        expect_status(exported.status, generic.status, "exported decoder status differs from the generic pipeline");
        expect(exported.word == generic.word, "exported decoder word differs from the generic pipeline");
    }
    return 0;
}
