// Decoder context: size and initialisation of RSDecodeContext_8u. Where the
// areas go, and why a context one byte past a 16-byte boundary places them
// differently, is described with decoderContextAreas in decoder.h.
#include <cstdint>
#include <cstring>

#include "field/field.h"
#include "kernels/fast_field_table.h"
#include "kernels/kernels.h"
#include "rs/code_shape.h"
#include "rs/decoder.h"

using namespace keldi;

namespace {

// The tables of genericTableAreas (decoder.h) after roots.
void buildGenericTables(const FieldView& f, uint8_t* roots, int32_t n, int32_t k) {
    const GenericTableAreas at = genericTableAreas(n, k);
    uint8_t* log = roots + at.zeroLog;
    uint8_t* exp = roots + at.zeroExp;
    log[0] = static_cast<uint8_t>(2 * n - 1);
    for (int32_t a = 1; a <= n; ++a) log[a] = f.log[a];
    for (int32_t i = 0; i < 2 * n - 1; ++i) exp[i] = f.exp[i % n];
    for (int32_t i = 2 * n - 1; i < 4 * n - 1; ++i) exp[i] = 0;
    const LogTables t = logTablesOf(f);
    const int32_t d = n - k;
    if (at.syndromeSteps >= 0) {
        for (int32_t j = 0; j < d; ++j) {
            const uint8_t step = f.exp[(16 * f.log[roots[j]]) % n];
            uint8_t* row = roots + at.syndromeSteps + kSyndromeStepSize * j;
            for (int32_t x = 0; x < 16; ++x) row[x] = x <= n ? t.mul(step, static_cast<uint8_t>(x)) : 0;
            for (int32_t h = 0; h < 8; ++h)
                row[16 + h] = 16 * h <= n ? t.mul(step, static_cast<uint8_t>(16 * h)) : 0;
        }
    }
    if (at.positionTable >= 0) {
        uint8_t* word = roots + at.positionTable;
        for (int32_t i = 0; i < n; ++i) {
            for (int32_t v = 0; v <= n; ++v, word += at.positionWord) {
                for (int32_t j = 0; j < at.positionWord; ++j) {
                    const uint8_t power = j < d ? f.exp[(i * f.log[roots[j]]) % n] : 0;
                    word[j] = t.mul(static_cast<uint8_t>(v), power);
                }
            }
        }
    }
}

}  // namespace

extern "C" {

Status rsDecodeGetSize(int32_t n, int32_t k, int32_t* size) {
    if (size == nullptr) return STATUS_NULL_POINTER;
    if (const Status s = checkCodeShape(n, k); s != STATUS_OK) return s;
    *size = decoderContextSize(n, k);
    return STATUS_OK;
}

Status rsDecodeInit(int32_t n, int32_t k, const GFContext_8u* fieldContext, uint8_t root, RSDecodeContext_8u* coder) {
    using namespace decoder_layout;
    if (fieldContext == nullptr || coder == nullptr) return STATUS_NULL_POINTER;
    if (!hasTag(fieldContext, kTagField)) return STATUS_CONTEXT_MISMATCH;
    const FieldView f = viewField(fieldContext);
    if (n != f.order - 1 || k <= 0 || k >= n) return STATUS_OUT_OF_RANGE;
    if (root >= f.order || root == 0) return STATUS_BAD_ARGUMENT;

    const int32_t d = n - k;
    const int32_t r16 = roundUp16(d);
    const FastFieldEntry* entry = findFastFieldEntry(f.polynomial);
    const auto misalignment = static_cast<int32_t>(reinterpret_cast<std::uintptr_t>(coder) & 15);
    const DecoderContextAreas at = decoderContextAreas(n, k, misalignment, entry != nullptr);
    uint8_t* base = reinterpret_cast<uint8_t*>(coder);
    uint8_t* roots = base + at.roots;

    storeAt<uint32_t>(coder, kTag, kTagDecoder);
    storeAt<int32_t>(coder, kCodeLength, n);
    storeAt<int32_t>(coder, kDataLength, k);
    storeAt<const GFContext_8u*>(coder, kField, fieldContext);
    storeAt<const uint8_t*>(coder, kRoots, roots);
    storeAt<const uint8_t*>(coder, kToComposite, entry ? entry->toComposite : nullptr);
    storeAt<const uint8_t*>(coder, kRootLogNibbles, nullptr);
    storeAt<const uint8_t*>(coder, kPointLogNibbles, nullptr);
    storeAt<const uint8_t*>(coder, kCompositeExp, entry ? entry->compositeExp : nullptr);
    storeAt<const uint8_t*>(coder, kCompositeLog, entry ? entry->compositeLog : nullptr);

    // pointLogNibbles goes first: in the placement for odd addresses its first
    // byte is shared with the last byte of roots, which roots then keeps.
    uint8_t* points = base + at.pointLogNibbles;
    uint8_t* rootBlocks = base + at.rootLogNibbles;
    const KernelSet& kernels = activeKernels();
    if (entry != nullptr) kernels.vecLogNibbles(points, entry->compositeExp, 256);

    roots[0] = root;
    for (int32_t i = 1; i < d; ++i) roots[i] = fieldMul(f, roots[i - 1], f.primitiveElement);
    for (int32_t i = d; i < r16; ++i) roots[i] = 0;
    if (entry == nullptr) {
        buildGenericTables(f, roots, n, k);
        return STATUS_OK;
    }

    // The composite images of the roots go into the last quarter of
    // rootLogNibbles (aligned, unlike roots in the odd-address placement) and
    // are expanded there in place.
    uint8_t* images = rootBlocks + 3 * r16;
    std::memcpy(images, roots, static_cast<std::size_t>(r16));
    kernels.vecBitMatrix(images, images, r16, entry->toComposite);
    kernels.vecLogNibbles(rootBlocks, images, r16);
    storeAt<const uint8_t*>(coder, kPointLogNibbles, points);
    storeAt<const uint8_t*>(coder, kRootLogNibbles, rootBlocks);
    return STATUS_OK;
}

}  // extern "C"
