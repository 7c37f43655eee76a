// Object tags, header offsets and unaligned field access for the objects the
// library keeps in caller memory.
//
// Field contexts, polynomials and encoder contexts may sit at any address, so
// header fields are read and written with memcpy-based accessors rather than
// through struct members; the compiler turns them into plain moves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "keldi.h"

namespace keldi {

inline constexpr uint32_t kTagField = 0x434D416Eu;
inline constexpr uint32_t kTagPoly = 0x434D416Fu;
inline constexpr uint32_t kTagEncoder = 0x434D4170u;
inline constexpr uint32_t kTagDecoder = 0x434D4171u;

template <class T>
inline T loadAt(const void* base, std::size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(base) + offset, sizeof value);
    return value;
}

template <class T>
inline void storeAt(void* base, std::size_t offset, T value) {
    std::memcpy(static_cast<uint8_t*>(base) + offset, &value, sizeof value);
}

inline bool hasTag(const void* object, uint32_t tag) { return loadAt<uint32_t>(object, 0) == tag; }

// GFContext_8u: 40-byte header, then exp[order], log[order].
namespace field_layout {
inline constexpr std::size_t kTag = 0;
inline constexpr std::size_t kFieldDegree = 4;
inline constexpr std::size_t kOrder = 8;
inline constexpr std::size_t kPolynomial = 12;
inline constexpr std::size_t kPrimitiveElement = 16;  // bytes 17-23 reserved, never touched
inline constexpr std::size_t kExpTable = 24;
inline constexpr std::size_t kLogTable = 32;
inline constexpr std::size_t kHeaderSize = 40;
}  // namespace field_layout

// PolyGF_8u: 32-byte header, then capacity coefficient bytes.
namespace poly_layout {
inline constexpr std::size_t kTag = 0;
inline constexpr std::size_t kCapacity = 4;
inline constexpr std::size_t kDegree = 8;  // bytes 12-15 reserved
inline constexpr std::size_t kField = 16;
inline constexpr std::size_t kCoeffs = 24;
inline constexpr std::size_t kHeaderSize = 32;
}  // namespace poly_layout

// RSEncodeContext_8u: 32-byte header, then the generator PolyGF_8u.
namespace encoder_layout {
inline constexpr std::size_t kTag = 0;
inline constexpr std::size_t kCodeLength = 4;
inline constexpr std::size_t kDataLength = 8;  // bytes 12-15 reserved
inline constexpr std::size_t kField = 16;
inline constexpr std::size_t kGenerator = 24;
inline constexpr std::size_t kHeaderSize = 32;
}  // namespace encoder_layout

// RSDecodeContext_8u: 80-byte header, then the 16-aligned variable area.
namespace decoder_layout {
inline constexpr std::size_t kTag = 0;
inline constexpr std::size_t kCodeLength = 4;
inline constexpr std::size_t kDataLength = 8;  // bytes 12-15 reserved
inline constexpr std::size_t kField = 16;
inline constexpr std::size_t kRoots = 24;
inline constexpr std::size_t kToComposite = 32;  // bytes 40-47 reserved
inline constexpr std::size_t kRootLogNibbles = 48;
inline constexpr std::size_t kPointLogNibbles = 56;
inline constexpr std::size_t kCompositeExp = 64;
inline constexpr std::size_t kCompositeLog = 72;
inline constexpr std::size_t kHeaderSize = 80;
}  // namespace decoder_layout

}  // namespace keldi
