// The Reed-Solomon encoder: sizes, initialisation with the generator
// polynomial, and the encoding call, which picks the vector encoder for this
// processor. The plain long division lives here too: it is the encoder on
// processors without byte shuffles and the measure the vector encoders are
// tested against.
#include "rs/encoder.h"

#include <cstring>

#include "poly/poly.h"
#include "rs/code_shape.h"

namespace keldi {

namespace {

// g(x) = (x + r)(x + r*alpha)...(x + r*alpha^(d-1)) into g[0..d], built one
// factor at a time from the top down so each step works in place. Returns
// the degree.
int32_t buildGenerator(const FieldView& f, uint8_t root, int32_t d, uint8_t* g) {
    g[0] = root;
    g[1] = 1;
    int32_t degree = 1;
    uint8_t c = root;
    for (int32_t step = 1; step < d; ++step) {
        c = fieldMul(f, c, f.primitiveElement);
        g[degree + 1] = g[degree];
        for (int32_t j = degree; j >= 1; --j) g[j] = g[j - 1] ^ fieldMul(f, c, g[j]);
        g[0] = fieldMul(f, c, g[0]);
        degree += 1;
        while (degree > 0 && g[degree] == 0) --degree;  // never taken: the product stays monic
    }
    return degree;
}

int32_t highestNonzero(const uint8_t* a, int32_t from, int32_t to) {
    for (int32_t i = to; i >= from; --i)
        if (a[i] != 0) return i;
    return 0;
}

// Reverses a[0..len-1] in place.
void reverseInPlace(uint8_t* a, int32_t len) {
    for (int32_t i = 0, j = len - 1; i < j; ++i, --j) {
        const uint8_t v = a[i];
        a[i] = a[j];
        a[j] = v;
    }
}

// The OR of a[0..len-1], spread over the bytes of a word: eight bytes a
// load, the last word placed against the end (its bytes may repeat some
// already seen, which an OR does not mind).
uint64_t bitsOfBytes(const uint8_t* a, int32_t len) {
    auto load = [&](auto word, int32_t at) {
        std::memcpy(&word, a + at, sizeof word);
        return static_cast<uint64_t>(word);
    };
    if (len >= 8) {
        uint64_t seen = 0;
        for (int32_t i = 0; i + 8 <= len; i += 8) seen |= load(uint64_t{}, i);
        return seen | load(uint64_t{}, len - 8);
    }
    // Two overlapping loads of the largest size that fits.
    if (len >= 4) return load(uint32_t{}, 0) | load(uint32_t{}, len - 4);
    if (len >= 2) return load(uint16_t{}, 0) | load(uint16_t{}, len - 2);
    return len == 1 ? a[0] : 0;
}

}  // namespace

EncoderView viewEncoder(const void* coder) {
    using namespace encoder_layout;
    const void* generator = loadAt<const void*>(coder, kGenerator);
    return EncoderView{loadAt<int32_t>(coder, kCodeLength), loadAt<int32_t>(coder, kDataLength),
                       viewField(loadAt<const void*>(coder, kField)),
                       loadAt<const uint8_t*>(generator, poly_layout::kCoeffs)};
}

void rsEncodeReference(const uint8_t* message, uint8_t* codeword, const EncoderView& e, uint8_t* work) {
    const int32_t n = e.codeLength;
    const int32_t k = e.dataLength;
    const int32_t d = n - k;
    const uint8_t* g = e.generator;
    uint8_t* w = work;      // W[i] = coefficient of x^i
    uint8_t* p = work + n;  // the remainder register P[0..d-1]

    // 1. The message in ascending order; a message at the start of the work
    //    buffer is reversed where it lies.
    if (message == w) {
        reverseInPlace(w, k);
    } else {
        for (int32_t i = 0; i < k; ++i) w[i] = message[k - 1 - i];
    }
    // 2. Its degree.
    const int32_t e0 = highestNonzero(w, 1, k - 1);
    // 3. Times x^d, from the top down.
    for (int32_t i = e0; i >= 0; --i) w[i + d] = w[i];
    for (int32_t i = 0; i < d; ++i) w[i] = 0;
    // 4. The dividend's degree.
    const int32_t dividendDegree = highestNonzero(w, 0, e0 + d);
    // 5. Remainder of the division by g.
    int32_t h = 0;
    if (dividendDegree < d) {
        for (int32_t i = 0; i <= dividendDegree; ++i) p[i] = w[i];
        h = dividendDegree;
    } else {
        for (int32_t i = 0; i < d; ++i) p[i] = w[dividendDegree - d + 1 + i];
        for (int32_t s = dividendDegree; s >= d; --s) {
            const uint8_t q = p[d - 1] == 0 ? uint8_t{0} : fieldDiv(e.field, p[d - 1], g[d]);
            for (int32_t j = d - 1; j >= 1; --j) p[j] = p[j - 1] ^ fieldMul(e.field, q, g[j]);
            p[0] = w[s - d] ^ fieldMul(e.field, q, g[0]);
        }
        h = highestNonzero(p, 0, d - 1);
    }
    // 6. Add the remainder.
    for (int32_t i = 0; i <= h; ++i) w[i] ^= p[i];
    // 7. Clear what lies above the sum, whose terms reach the dividend's
    //    degree at most: bytes above it that steps 1 and 3 did not write may
    //    hold anything.
    const int32_t f = highestNonzero(w, 0, dividendDegree);
    for (int32_t i = f + 1; i < n; ++i) w[i] = 0;
    // 8. Highest degree first; a codeword at the start of the work buffer is
    //    reversed where it lies.
    if (codeword == w) {
        reverseInPlace(w, n);
    } else {
        for (int32_t j = 0; j < n; ++j) codeword[j] = w[n - 1 - j];
    }
}

void rsEncodeAtLevel(CpuLevel level, const uint8_t* message, uint8_t* codeword, const EncoderView& e, uint8_t* work) {
    switch (level) {
        case CpuLevel::Avx2:
            rsEncodeAvx2(message, codeword, e);
            break;
        case CpuLevel::Ssse3:
            rsEncodeSsse3(message, codeword, e);
            break;
        default:
            rsEncodeReference(message, codeword, e, work);
            break;
    }
}

}  // namespace keldi

using namespace keldi;

extern "C" {

Status rsEncodeGetSize(int32_t n, int32_t k, int32_t* size) {
    if (size == nullptr) return STATUS_NULL_POINTER;
    if (const Status s = checkCodeShape(n, k); s != STATUS_OK) return s;
    *size = n - k + static_cast<int32_t>(encoder_layout::kHeaderSize + poly_layout::kHeaderSize) + 1;
    return STATUS_OK;
}

Status rsEncodeGetBufferSize(const RSEncodeContext_8u* coder, int32_t* size) {
    if (coder == nullptr || size == nullptr) return STATUS_NULL_POINTER;
    if (!hasTag(coder, kTagEncoder)) return STATUS_CONTEXT_MISMATCH;
    const int32_t n = loadAt<int32_t>(coder, encoder_layout::kCodeLength);
    const int32_t k = loadAt<int32_t>(coder, encoder_layout::kDataLength);
    *size = 2 * n - k;
    return STATUS_OK;
}

Status rsEncodeInit(int32_t n, int32_t k, const GFContext_8u* fieldContext, uint8_t root, RSEncodeContext_8u* coder) {
    if (fieldContext == nullptr || coder == nullptr) return STATUS_NULL_POINTER;
    if (!hasTag(fieldContext, kTagField)) return STATUS_CONTEXT_MISMATCH;
    const FieldView f = viewField(fieldContext);
    if (n != f.order - 1 || k <= 0 || k >= n) return STATUS_OUT_OF_RANGE;
    if (root == 0 || root >= f.order) return STATUS_BAD_ARGUMENT;

    using namespace encoder_layout;
    uint8_t* base = reinterpret_cast<uint8_t*>(coder);
    uint8_t* generator = base + kHeaderSize;
    const int32_t d = n - k;
    storeAt<uint32_t>(base, kTag, kTagEncoder);
    storeAt<int32_t>(base, kCodeLength, n);
    storeAt<int32_t>(base, kDataLength, k);
    storeAt<const GFContext_8u*>(base, kField, fieldContext);
    storeAt<uint8_t*>(base, kGenerator, generator);
    // The generator object as polynomial initialisation writes it (its
    // reserved bytes 12-15 left alone), then g(x) in its storage.
    initPolyObject(generator, fieldContext, d + 1);
    const int32_t degree = buildGenerator(f, root, d, generator + poly_layout::kHeaderSize);
    storeAt<int32_t>(generator, poly_layout::kDegree, degree);
    return STATUS_OK;
}

Status rsEncode(const uint8_t* message, uint8_t* codeword, const RSEncodeContext_8u* coder, uint8_t* workBuffer) {
    if (message == nullptr || codeword == nullptr || coder == nullptr || workBuffer == nullptr)
        return STATUS_NULL_POINTER;
    if (!hasTag(coder, kTagEncoder)) return STATUS_CONTEXT_MISMATCH;
    const EncoderView e = viewEncoder(coder);
    // Bytes that are not field elements would index past the field's
    // logarithm table; they are refused before anything is written. In
    // GF(256) every byte is an element.
    if (e.field.order < 256) {
        const uint64_t outside = static_cast<uint8_t>(~(e.field.order - 1)) * uint64_t{0x0101010101010101u};
        if ((bitsOfBytes(message, e.dataLength) & outside) != 0) return STATUS_OUT_OF_RANGE;
    }
    rsEncodeAtLevel(cpuLevel(), message, codeword, e, workBuffer);
    return STATUS_OK;
}

}  // extern "C"
