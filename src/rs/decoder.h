// Reed-Solomon decoder internals shared by the decoder context, the two
// key-equation solvers and the decoding pipeline: the context header read into
// registers, the size rules of the context and of the work buffers, and the
// polynomials the pipeline keeps in the work buffer.
//
// RSDecodeContext_8u (see decoder_layout for the 80-byte header):
//   roots            R16 bytes: roots[i] = r * alpha^i for i < d, then zeros
//   pointLogNibbles  fast path: 16 NibbleLogBlocks of gamma^0..gamma^255
//   rootLogNibbles   fast path: R16/16 NibbleLogBlocks of phi(roots[i])
// with d = n - k and R16 = d rounded up to a multiple of 16. The fast-path
// pointers are null for fields without a FastFieldTable entry (m < 8), whose
// decoders take the generic path.
#pragma once

#include <cstdint>

#include "frame/layout.h"
#include "keldi.h"

namespace keldi {

inline constexpr int32_t kPointLogNibblesSize = 1024;  // 16 NibbleLogBlocks

// d rounded up to a multiple of 16.
constexpr int32_t roundUp16(int32_t v) { return (v + 15) & ~15; }
// The least multiple of 16 greater than v.
constexpr int32_t above16(int32_t v) { return (v + 16) & ~15; }

// 5 R16 + 1118: the 80-byte header, up to 14 bytes of alignment, roots,
// pointLogNibbles and rootLogNibbles (the layout for an address one more
// than a multiple of 16 is in decoder_context.cpp).
constexpr int32_t decoderContextSize(int32_t n, int32_t k) { return 5 * roundUp16(n - k) + 1118; }

// Work buffers: the fast path's layout for the largest erasure count, plus 15
// bytes for rounding the base up to 16. The generic path needs less.
constexpr int32_t bmBufferSize(int32_t n, int32_t k) {
    const int32_t d = n - k;
    return roundUp16(n) + 3 * above16(d) + 7 * roundUp16(d) + 15;
}
constexpr int32_t eeBufferSize(int32_t n, int32_t k) {
    const int32_t d = n - k;
    return roundUp16(n) + above16(2 * d) + 2 * above16(d) + 7 * roundUp16(d) + 15;
}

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

// A polynomial of the pipeline: coefficient i of x^i at c[i], its normalised
// degree, and the number of bytes its area holds. All of them belong to the
// decoder context's field (in the composite representation on the fast path).
struct WorkPoly {
    uint8_t* c;
    int32_t degree;
    int32_t capacity;
};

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
