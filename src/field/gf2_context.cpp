// The built-in context of GF(2): the field of the test polynomial that field
// initialisation builds and of the primitivity test's scratch polynomials.
#include <cstddef>

#include "field/field.h"

namespace keldi {
namespace {

// Laid out exactly as a GFContext_8u; the table pointers refer to the object
// itself, which the loader resolves (constant data, never written at run time).
struct Gf2ContextData {
    uint32_t tag;
    int32_t fieldDegree;
    int32_t order;
    uint32_t polynomial;
    uint8_t primitiveElement;
    uint8_t reserved[7];
    const uint8_t* expTable;
    const uint8_t* logTable;
    uint8_t tables[4];
};

static_assert(offsetof(Gf2ContextData, primitiveElement) == field_layout::kPrimitiveElement);
static_assert(offsetof(Gf2ContextData, expTable) == field_layout::kExpTable);
static_assert(offsetof(Gf2ContextData, logTable) == field_layout::kLogTable);
static_assert(offsetof(Gf2ContextData, tables) == field_layout::kHeaderSize);

constinit const Gf2ContextData kGf2Context = {
    kTagField, 1, 2, 3, 2, {0, 0, 0, 0, 0, 0, 0}, &kGf2Context.tables[0], &kGf2Context.tables[2], {1, 1, 255, 0},
};

}  // namespace

const GFContext_8u* gf2Context() { return reinterpret_cast<const GFContext_8u*>(&kGf2Context); }

}  // namespace keldi
