// Every export that receives an initialised object recognises it by its tag:
// a zero-filled buffer or an object of another kind in that argument gives
// STATUS_CONTEXT_MISMATCH (with every other argument valid), and so does an
// object whose tag was cleared after initialisation.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "keldi.h"

namespace {

// Builds a table of calls, one for each object argument under test, and runs it three ways: with
// valid objects, with a zeroed buffer or an object of a wrong kind, and with an object whose first
// four bytes were cleared. Objects owns the initialised buffers, and cases() turns each argument
// into a Case holding the kind it expects and a closure that takes the object to try. The tests
// pick that object through ofKind() or the zero buffer and compare the returned status. The
// closures take their other objects and work memory from the same Objects, so it must be alive
// during the call.
enum Kind { kField, kPoly, kEncoder, kDecoder, kKinds };

// The field is initialised first because the polynomials, the encoder and the decoder are
// initialised from gf(). A polynomial keeps the address of its field, so the field buffer must not
// be resized after the constructor has run. poly1 is reserved for the argument under test: no case
// names it for another argument, so clearing its tag leaves the other operands valid.
struct Objects {
    std::vector<uint8_t> field, poly1, poly2, poly3, poly4, encoder, decoder, work, zeros;
    Objects() {
        int32_t size = 0;
        // Coefficients stand lowest degree first: the set entries 0, 2, 3, 4 and 8 give 1 + 4 + 8
        // + 16 + 256 = 285 = 0x11D.
        const uint8_t p[] = {1, 0, 1, 1, 1, 0, 0, 0, 1};  // 0x11D
        kelsGFGetSize_8u(8, &size);
        field.resize(size);
        EXPECT_EQ(kelsGFInit_8u(8, p, gf()), STATUS_OK);
        for (auto* poly : {&poly1, &poly2, &poly3, &poly4}) {
            // Degree 16 is more than the table needs: the operands start at degree 4, so a product
            // of two of them has degree 8.
            kelsPolyGFGetSize_8u(16, &size);
            poly->resize(size);
            EXPECT_EQ(kelsPolyGFInit_8u(gf(), 16, reinterpret_cast<PolyGF_8u*>(poly->data())), STATUS_OK);
            const uint8_t c[] = {3, 1, 4, 1, 5};
            kelsPolyGFSetCoeffs_8u(c, 4, reinterpret_cast<PolyGF_8u*>(poly->data()));
        }
        kelsRSEncodeGetSize_8u(255, 223, &size);
        encoder.resize(size);
        EXPECT_EQ(kelsRSEncodeInit_8u(255, 223, gf(), 1, reinterpret_cast<RSEncodeContext_8u*>(encoder.data())),
                  STATUS_OK);
        kelsRSDecodeGetSize_8u(255, 223, &size);
        decoder.resize(size);
        EXPECT_EQ(kelsRSDecodeInit_8u(255, 223, gf(), 1, reinterpret_cast<RSDecodeContext_8u*>(decoder.data())),
                  STATUS_OK);
        work.resize(8192);
        zeros.assign(8192, 0);
    }
    GFContext_8u* gf() { return reinterpret_cast<GFContext_8u*>(field.data()); }
    // Values other than the first three give the decoder, so a new kind placed before kKinds needs
    // its own case here, or the mismatch test would try the decoder in its name.
    void* ofKind(int kind) {
        switch (kind) {
            case kField: return field.data();
            case kPoly: return poly1.data();
            case kEncoder: return encoder.data();
            default: return decoder.data();
        }
    }
};

// One object argument of one export: `call` runs the export with `object`
// in that argument and valid values everywhere else.
struct Case {
    std::string name;
    // The mismatch test skips this kind and tries the others; the other two tests fetch their
    // object by it.
    Kind expects;
    std::function<Status(Objects&, void*)> call;
};

template <class T>
T* as(void* p) { return static_cast<T*>(p); }

std::vector<Case> cases() {
    using O = Objects;
    // Captured by value, so the stored closures stay usable after this function has returned.
    auto P = [](std::vector<uint8_t>& v) { return reinterpret_cast<PolyGF_8u*>(v.data()); };
    std::vector<Case> c;
    // gfOp refers to the local vector c and so works only inside this function, while the closure
    // it stores owns a copy of f. The result byte is dropped, since the table looks at the status
    // alone.
    auto gfOp = [&](const char* n, std::function<Status(uint8_t*, const GFContext_8u*)> f) {
        c.push_back({n, kField, [f](O&, void* x) { uint8_t r = 0; return f(&r, as<const GFContext_8u>(x)); }});
    };
    gfOp("GFAdd", [](uint8_t* r, const GFContext_8u* x) { return kelsGFAdd_8u(1, 2, r, x); });
    gfOp("GFSub", [](uint8_t* r, const GFContext_8u* x) { return kelsGFSub_8u(1, 2, r, x); });
    gfOp("GFNeg", [](uint8_t* r, const GFContext_8u* x) { return kelsGFNeg_8u(1, r, x); });
    gfOp("GFMul", [](uint8_t* r, const GFContext_8u* x) { return kelsGFMul_8u(1, 2, r, x); });
    // The divisor 2 and the operand 3 of the inverse and the logarithm below are nonzero on
    // purpose: zero has neither an inverse nor a logarithm, which would spoil the run with valid
    // objects.
    gfOp("GFDiv", [](uint8_t* r, const GFContext_8u* x) { return kelsGFDiv_8u(1, 2, r, x); });
    gfOp("GFInv", [](uint8_t* r, const GFContext_8u* x) { return kelsGFInv_8u(3, r, x); });
    gfOp("GFPow", [](uint8_t* r, const GFContext_8u* x) { return kelsGFPow_8u(3, 7, r, x); });
    gfOp("GFExpAlpha", [](uint8_t* r, const GFContext_8u* x) { return kelsGFExpAlpha_8u(3, r, x); });
    gfOp("GFLogAlpha", [](uint8_t* r, const GFContext_8u* x) { return kelsGFLogAlpha_8u(3, r, x); });
    // The new polynomial is built in work, which leaves the polynomials of Objects as they were.
    c.push_back({"PolyInit.field", kField, [P](O& o, void* x) { return kelsPolyGFInit_8u(as<const GFContext_8u>(x), 4, P(o.work)); }});
    // When the valid run shares one Objects, this turns poly1 into 1 + 2x, and PolyCopy.src then
    // carries that into poly2 for the entries after it.
    c.push_back({"PolySetCoeffs", kPoly, [](O&, void* x) { const uint8_t v[] = {1, 2}; return kelsPolyGFSetCoeffs_8u(v, 1, as<PolyGF_8u>(x)); }});
    c.push_back({"PolySetDegree", kPoly, [](O&, void* x) { return kelsPolyGFSetDegree_8u(1, as<PolyGF_8u>(x)); }});
    // The first and third outputs are null: a caller may ask for just one of them.
    c.push_back({"PolyGetRef", kPoly, [](O&, void* x) { int32_t d; return kelsPolyGFGetRef_8u(nullptr, &d, nullptr, as<PolyGF_8u>(x)); }});
    c.push_back({"PolyCopy.src", kPoly, [P](O& o, void* x) { return kelsPolyGFCopy_8u(as<PolyGF_8u>(x), P(o.poly2)); }});
    c.push_back({"PolyCopy.dst", kPoly, [P](O& o, void* x) { return kelsPolyGFCopy_8u(P(o.poly2), as<PolyGF_8u>(x)); }});
    using Bin = Status (*)(const PolyGF_8u*, const PolyGF_8u*, PolyGF_8u*);
    // Naming the pair type in the first element lets the braced list be deduced as a list of such
    // pairs.
    for (auto [n, f] : {std::pair<const char*, Bin>{"PolyAdd", kelsPolyGFAdd_8u}, {"PolySub", kelsPolyGFSub_8u},
                        {"PolyMul", kelsPolyGFMul_8u}, {"PolyMod", kelsPolyGFMod_8u}, {"PolyGCD", kelsPolyGFGCD_8u}}) {
        // C++17 does not let a lambda capture a structured binding, so the function pointer goes
        // through a plain variable.
        Bin fn = f;
        c.push_back({std::string(n) + ".a", kPoly, [fn, P](O& o, void* x) { return fn(as<PolyGF_8u>(x), P(o.poly2), P(o.poly3)); }});
        c.push_back({std::string(n) + ".b", kPoly, [fn, P](O& o, void* x) { return fn(P(o.poly2), as<PolyGF_8u>(x), P(o.poly3)); }});
        // Here the operands are poly2 and poly4, so the destination is neither of them. poly4
        // still has its starting value, since only the PolyDiv entries write to it.
        c.push_back({std::string(n) + ".dst", kPoly, [fn, P](O& o, void* x) { return fn(P(o.poly2), P(o.poly4), as<PolyGF_8u>(x)); }});
    }
    using Shift = Status (*)(const PolyGF_8u*, int32_t, PolyGF_8u*);
    for (auto [n, f] : {std::pair<const char*, Shift>{"PolyShlC", kelsPolyGFShlC_8u}, {"PolyShrC", kelsPolyGFShrC_8u}}) {
        Shift fn = f;
        c.push_back({std::string(n) + ".src", kPoly, [fn, P](O& o, void* x) { return fn(as<PolyGF_8u>(x), 1, P(o.poly3)); }});
        c.push_back({std::string(n) + ".dst", kPoly, [fn, P](O& o, void* x) { return fn(P(o.poly2), 1, as<PolyGF_8u>(x)); }});
    }
    c.push_back({"PolyDerive.src", kPoly, [P](O& o, void* x) { return kelsPolyGFDerive_8u(as<PolyGF_8u>(x), P(o.poly3)); }});
    c.push_back({"PolyDerive.dst", kPoly, [P](O& o, void* x) { return kelsPolyGFDerive_8u(P(o.poly2), as<PolyGF_8u>(x)); }});
    c.push_back({"PolyValue", kPoly, [](O&, void* x) { uint8_t v; return kelsPolyGFValue_8u(as<PolyGF_8u>(x), 3, &v); }});
    c.push_back({"PolyDiv.a", kPoly, [P](O& o, void* x) { return kelsPolyGFDiv_8u(as<PolyGF_8u>(x), P(o.poly2), P(o.poly3), P(o.poly4)); }});
    c.push_back({"PolyDiv.b", kPoly, [P](O& o, void* x) { return kelsPolyGFDiv_8u(P(o.poly2), as<PolyGF_8u>(x), P(o.poly3), P(o.poly4)); }});
    // In the shared valid run the divisor poly3 is the nonzero quotient PolyDiv.b has just left
    // there: (1 + 2x) divided by the constant 2. Moving these entries changes what they divide by.
    c.push_back({"PolyDiv.q", kPoly, [P](O& o, void* x) { return kelsPolyGFDiv_8u(P(o.poly2), P(o.poly3), as<PolyGF_8u>(x), P(o.poly4)); }});
    c.push_back({"PolyDiv.r", kPoly, [P](O& o, void* x) { return kelsPolyGFDiv_8u(P(o.poly2), P(o.poly3), P(o.poly4), as<PolyGF_8u>(x)); }});
    // 256 entries hold every element of the field, whatever polynomial the earlier entries left in
    // poly1.
    c.push_back({"PolyRoots", kPoly, [](O&, void* x) { uint8_t r[256]; int32_t n; return kelsPolyGFRoots_8u(as<PolyGF_8u>(x), r, &n); }});
    c.push_back({"PolyIrreducible", kPoly, [](O&, void* x) { int32_t f; return kelsPolyGFIrreducible_8u(as<PolyGF_8u>(x), &f); }});
    c.push_back({"PolyPrimitive", kPoly, [](O&, void* x) { int32_t f; return kelsPolyGFPrimitive_8u(as<PolyGF_8u>(x), 0, &f); }});
    c.push_back({"RSEncodeGetBufferSize", kEncoder, [](O&, void* x) { int32_t s; return kelsRSEncodeGetBufferSize_8u(as<RSEncodeContext_8u>(x), &s); }});
    c.push_back({"RSEncodeInit.field", kField, [](O& o, void* x) { return kelsRSEncodeInit_8u(255, 223, as<GFContext_8u>(x), 1, reinterpret_cast<RSEncodeContext_8u*>(o.work.data())); }});
    // work is the scratch area here but holds the new context in the Init entries, so no entry may
    // count on its contents.
    c.push_back({"RSEncode", kEncoder, [](O& o, void* x) { std::vector<uint8_t> m(223, 1), cw(255); return kelsRSEncode_8u(m.data(), cw.data(), as<RSEncodeContext_8u>(x), o.work.data()); }});
    c.push_back({"RSDecodeInit.field", kField, [](O& o, void* x) { return kelsRSDecodeInit_8u(255, 223, as<GFContext_8u>(x), 1, reinterpret_cast<RSDecodeContext_8u*>(o.work.data())); }});
    c.push_back({"RSDecodeBMGetBufferSize", kDecoder, [](O&, void* x) { int32_t s; return kelsRSDecodeBMGetBufferSize_8u(as<RSDecodeContext_8u>(x), &s); }});
    c.push_back({"RSDecodeEEGetBufferSize", kDecoder, [](O&, void* x) { int32_t s; return kelsRSDecodeEEGetBufferSize_8u(as<RSDecodeContext_8u>(x), &s); }});
    // The zero word belongs to every linear code, so there is nothing to correct and a valid
    // decoder returns STATUS_OK.
    c.push_back({"RSDecodeBM", kDecoder, [](O& o, void* x) { std::vector<uint8_t> cw(255, 0); return kelsRSDecodeBM_8u(nullptr, 0, cw.data(), as<RSDecodeContext_8u>(x), o.work.data()); }});
    c.push_back({"RSDecodeEE", kDecoder, [](O& o, void* x) { std::vector<uint8_t> cw(255, 0); return kelsRSDecodeEE_8u(nullptr, 0, cw.data(), as<RSDecodeContext_8u>(x), o.work.data()); }});
    return c;
}

}  // namespace

// Backs up the two tests below by showing that the other arguments are acceptable. All cases share
// one Objects, so what one entry writes is an operand of later ones and the order of the table
// counts.
TEST(ObjectTags, ValidObjectsPassEveryCase) {
    Objects o;
    for (const Case& c : cases()) EXPECT_EQ(c.call(o, o.ofKind(c.expects)), STATUS_OK) << c.name;
}

TEST(ObjectTags, ZeroBufferAndOtherKindsAreMismatches) {
    for (const Case& c : cases()) {
        // A new set for each case keeps the effects of one entry away from the next.
        Objects o;
        EXPECT_EQ(c.call(o, o.zeros.data()), STATUS_CONTEXT_MISMATCH) << c.name << " with a zero buffer";
        for (int kind = 0; kind < kKinds; ++kind) {
            if (kind == c.expects) continue;
            // The header of every kind fits in its first 32 bytes.
            std::vector<uint8_t> before(static_cast<uint8_t*>(o.ofKind(kind)),
                                        static_cast<uint8_t*>(o.ofKind(kind)) + 32);
            EXPECT_EQ(c.call(o, o.ofKind(kind)), STATUS_CONTEXT_MISMATCH) << c.name << " given kind " << kind;
            EXPECT_EQ(std::memcmp(before.data(), o.ofKind(kind), before.size()), 0) << c.name << " wrote the object";
        }
    }
}

TEST(ObjectTags, AClearedTagInvalidatesAnInitialisedObject) {
    for (const Case& c : cases()) {
        Objects o;
        // The tag is the first four bytes of each kind. The rest of the object stays as
        // initialised, so the tag alone can cause the refusal.
        std::memset(o.ofKind(c.expects), 0, 4);
        EXPECT_EQ(c.call(o, o.ofKind(c.expects)), STATUS_CONTEXT_MISMATCH) << c.name;
    }
}
