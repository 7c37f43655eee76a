// Reed-Solomon decoder internals shared by the decoder context, the two
// key-equation solvers and the decoding pipeline: the context header read into
// registers, and the one description of where everything lives in the decoder
// context and in the work buffers. The size exports, Init, the pipeline and
// the tests all compute their offsets and sizes from the constexpr functions
// here.
//
// Throughout, d = n - k is the number of parity symbols (and of syndromes),
// R16 is d rounded up to a multiple of 16, and e is the erasure count.
#pragma once

#include <cstdint>

#include "frame/layout.h"
#include "keldi.h"

namespace keldi {

enum class KeySolver { BerlekampMassey, Euclid };

// v rounded up to a multiple of unit (a power of two).
constexpr int32_t roundUpTo(int32_t v, int32_t unit) { return (v + unit - 1) & ~(unit - 1); }
constexpr int32_t roundUp16(int32_t v) { return roundUpTo(v, 16); }

// ---------------------------------------------------------------------------
// RSDecodeContext_8u: the 80-byte header (decoder_layout), then the variable
// area, offsets from the context's first byte:
//   roots            R16 bytes: roots[i] = r * alpha^i for i < d, then zeros
//   pointLogNibbles  fast path: 16 NibbleLogBlocks of gamma^0..gamma^255
//   rootLogNibbles   fast path: R16/16 NibbleLogBlocks of phi(roots[i])
// The fast-path pointers are null for fields without a FastFieldTable entry
// (m < 8), whose decoders take the generic path.
//
// The area normally starts at the first 16-aligned address at or after byte
// 80, which costs up to 15 bytes; the reported size leaves room for 14. For a
// context whose byte 80 lies one past a multiple of 16 (15 bytes of padding)
// the fast path therefore uses another placement:
//   roots            at byte 80 (not aligned), R16 bytes;
//   pointLogNibbles  at byte 79 + R16, which is aligned, so its first byte is
//                    also the last byte of roots;
//   rootLogNibbles   right after it; the area ends at byte 5 R16 + 1103.
// The shared byte is lane 0 of row 0 of the first point block, which describes
// gamma^0; the root search evaluates the powers gamma^1..gamma^255 and never
// reads that lane's result. The byte holds roots[R16 - 1]: the padding zero
// (equal to log16(1) = 0, so nothing changes) unless d is a multiple of 16,
// when it is the last root. Every area a kernel reads stays 16-aligned and
// padded; roots is read byte by byte only (Init maps it through an aligned
// copy).
//
// Fields without a FastFieldEntry keep roots 16-aligned at header + padding
// (at most byte 95), and Init builds the generic path's tables in the bytes
// the fast path's areas would take, offsets from roots (genericTableAreas):
//   zeroLog        at R16, 2^m bytes: log[a] with log[0] = 2n - 1
//   zeroExp        next, 16-aligned, 4n - 1 bytes: alpha^(i mod n) for
//                  i < 2n - 1, then zeros (ZeroLogTables, decode_pipeline_arith.h)
//   then, where they fit in the 1023 + 5 R16 bytes that always follow roots:
//   syndromeSteps  codes longer than 16: for each j < d, 24 bytes: the
//                  products of beta_j^16 (beta_j = roots[j]) with the 16 low
//                  nibbles, then with the 8 high nibbles 0x00..0x70 (d <= 16
//                  always fits; otherwise computed per call)
//   positionTable  codes of at most 15 symbols with d <= 8: for each degree
//                  i < n and value v < 2^m, the contributions v beta_j^i to
//                  S_1..S_d, one per byte in a word of w = 4 (d <= 4) or 8
//                  bytes (otherwise absent)
inline constexpr int32_t kPointLogNibblesSize = 1024;  // 16 NibbleLogBlocks
inline constexpr int32_t kContextMaxPadding = 14;

struct DecoderContextAreas {
    int32_t roots;
    int32_t pointLogNibbles;  // fast path only
    int32_t rootLogNibbles;   // fast path only
    int32_t end;              // one past the last byte the areas use
};

// The areas of a context whose first byte lies `misalignment` (0..15) bytes
// past a multiple of 16.
constexpr DecoderContextAreas decoderContextAreas(int32_t n, int32_t k, int32_t misalignment, bool fastPath) {
    const int32_t header = static_cast<int32_t>(decoder_layout::kHeaderSize);
    const int32_t r16 = roundUp16(n - k);
    const int32_t pad = (16 - ((misalignment + header) & 15)) & 15;
    const int32_t roots = fastPath && pad == 15 ? header : header + pad;
    const int32_t points = fastPath && pad == 15 ? header - 1 + r16 : roots + r16;
    const int32_t rootBlocks = points + kPointLogNibblesSize;
    return DecoderContextAreas{roots, points, rootBlocks, fastPath ? rootBlocks + 4 * r16 : roots + r16};
}

// The generic path's tables, offsets from roots; an absent one is -1.
struct GenericTableAreas {
    int32_t zeroLog;
    int32_t zeroExp;
    int32_t syndromeSteps;
    int32_t positionTable;
    int32_t positionWord;  // w
    int32_t end;
};

inline constexpr int32_t kSyndromeStepSize = 24;

constexpr GenericTableAreas genericTableAreas(int32_t n, int32_t k) {
    const int32_t d = n - k;
    const int32_t zeroLog = roundUp16(d);
    const int32_t zeroExp = zeroLog + roundUp16(n + 1);
    const int32_t rest = zeroExp + roundUp16(4 * n - 1);
    // The context's last byte lies at least 1022 + 5 R16 bytes past roots
    // (header 80, padding at most 15, size 5 R16 + 1118).
    const int32_t room = 1023 + 5 * roundUp16(d);
    GenericTableAreas a{zeroLog, zeroExp, -1, -1, 0, rest};
    if (n > 16 && rest + kSyndromeStepSize * d <= room) {
        a.syndromeSteps = rest;
        a.end = rest + kSyndromeStepSize * d;
    }
    const int32_t word = d <= 4 ? 4 : 8;
    if (n < 16 && d <= 8 && rest + n * (n + 1) * word <= room) {
        a.positionTable = rest;
        a.positionWord = word;
        a.end = rest + n * (n + 1) * word;
    }
    return a;
}

// 5 R16 + 1118: the header, the largest padding used, roots and both
// NibbleLogBlock areas.
constexpr int32_t decoderContextSize(int32_t n, int32_t k) {
    const int32_t r16 = roundUp16(n - k);
    return static_cast<int32_t>(decoder_layout::kHeaderSize) + kContextMaxPadding + r16 + kPointLogNibblesSize +
           4 * r16;
}

// ---------------------------------------------------------------------------
// Decoder work buffers. One layout serves both representations: areas are
// rounded to `unit` bytes, 1 on the generic path (exact lengths) and 16 on the
// fast path, whose kernels read and write whole 16-byte blocks; there the
// layout starts at the buffer's first 16-aligned byte. Offsets from that
// start:
//   received    the received polynomial, lowest degree first
//   syndrome    S(x) (BM: d + 1 bytes; EE: e + d + 1, as the erasure factors
//               are multiplied into it); later the list of error positions
//   evaluator   Omega (d + 1)
//   locator     Lambda, then Psi and Psi' (d + 1)
//   Forney's scratch, R16-sized blocks on the fast path: the error values,
//   Omega's values, Psi''s values, the points' NibbleLogBlocks (three blocks,
//   as vecLogNibbles expands the points in place) and the points themselves.
struct DecodeWorkAreas {
    int32_t received;
    int32_t syndrome;
    int32_t syndromeCapacity;
    int32_t evaluator;
    int32_t locator;
    int32_t polyCapacity;  // of the evaluator and the locator
    int32_t errorValues;
    int32_t omegaValues;
    int32_t psiValues;
    int32_t pointBlocks;
    int32_t points;
    int32_t end;
};

constexpr DecodeWorkAreas decodeWorkAreas(KeySolver solver, int32_t n, int32_t k, int32_t e, int32_t unit) {
    const int32_t d = n - k;
    DecodeWorkAreas a{};
    a.received = 0;
    a.syndrome = roundUpTo(n, unit);
    a.syndromeCapacity = roundUpTo((solver == KeySolver::Euclid ? e : 0) + d + 1, unit);
    a.polyCapacity = roundUpTo(d + 1, unit);
    a.evaluator = a.syndrome + a.syndromeCapacity;
    a.locator = a.evaluator + a.polyCapacity;
    const int32_t values = roundUpTo(d, unit);
    a.errorValues = a.locator + a.polyCapacity;
    a.omegaValues = a.errorValues + values;
    a.psiValues = a.omegaValues + values;
    a.pointBlocks = a.psiValues + values;
    a.points = a.pointBlocks + 3 * values;
    a.end = a.points + values;
    return a;
}

// What the size exports report: the fast path's layout for the largest
// erasure count, plus 15 bytes for rounding the start up to 16. The generic
// layout is never larger.
constexpr int32_t decodeBufferSize(KeySolver solver, int32_t n, int32_t k) {
    return decodeWorkAreas(solver, n, k, n - k, 16).end + 15;
}

// ---------------------------------------------------------------------------
// The decoder context's header, read once per call.
struct DecoderView {
    int32_t n;
    int32_t k;
    const GFContext_8u* field;
    const uint8_t* roots;
    const uint8_t* toComposite;  // non-null selects the fast path
    const uint8_t* rootLogNibbles;
    const uint8_t* pointLogNibbles;
    const uint8_t* compositeExp;
    const uint8_t* compositeLog;
};

inline DecoderView viewDecoder(const void* context) {
    using namespace decoder_layout;
    return DecoderView{loadAt<int32_t>(context, kCodeLength),
                       loadAt<int32_t>(context, kDataLength),
                       loadAt<const GFContext_8u*>(context, kField),
                       loadAt<const uint8_t*>(context, kRoots),
                       loadAt<const uint8_t*>(context, kToComposite),
                       loadAt<const uint8_t*>(context, kRootLogNibbles),
                       loadAt<const uint8_t*>(context, kPointLogNibbles),
                       loadAt<const uint8_t*>(context, kCompositeExp),
                       loadAt<const uint8_t*>(context, kCompositeLog)};
}

}  // namespace keldi

extern "C" {
Status rsDecodeGetSize(int32_t n, int32_t k, int32_t* size);
Status rsDecodeInit(int32_t n, int32_t k, const GFContext_8u* fieldContext, uint8_t root, RSDecodeContext_8u* coder);
Status rsDecodeBMGetBufferSize(const RSDecodeContext_8u* coder, int32_t* size);
Status rsDecodeEEGetBufferSize(const RSDecodeContext_8u* coder, int32_t* size);
Status rsDecodeBM(const int32_t* erasures, int32_t erasureCount, uint8_t* codeword, const RSDecodeContext_8u* coder,
                  uint8_t* workBuffer);
Status rsDecodeEE(const int32_t* erasures, int32_t erasureCount, uint8_t* codeword, const RSDecodeContext_8u* coder,
                  uint8_t* workBuffer);
}
