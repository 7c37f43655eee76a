/*
 * keldi.h - error-correction primitives over GF(2^m), 1 <= m <= 8.
 *
 * Field element arithmetic, polynomials over a field, a systematic
 * Reed-Solomon encoder and two errors-and-erasures Reed-Solomon decoders
 * (Berlekamp-Massey and Euclidean).
 *
 * Memory. The library owns no memory. Every object (field, polynomial,
 * encoder, decoder) lives in a buffer the caller allocates after asking the
 * matching GetSize function, then hands to the matching Init function:
 *   - the buffer may be at any address (no alignment is required; the decoder
 *     context aligns its tables inside the buffer and its size allows for it);
 *   - an object is bound to the address where it was initialised and refers to
 *     other objects by address: keep a field alive and unchanged while anything
 *     built on it is used, and initialise again after moving a buffer;
 *   - there is no free or release function: free the buffer when done.
 *
 * Checks. Every function checks, in this order, its required pointers
 * (STATUS_NULL_POINTER), the tag of every object argument
 * (STATUS_CONTEXT_MISMATCH), its numeric ranges, then value conditions; the
 * first failing check decides and a failing call writes nothing through its
 * outputs. The one exception is a caller's work buffer: a decoder that fails
 * with STATUS_DECODE_FAILURE has used its work buffer as scratch (the codeword
 * itself is left as given); no work buffer's contents are part of a result.
 * Element values are bytes below the field's order 2^m.
 *
 * Threads. No global state, no locks. Objects a call only reads (an
 * initialised field, encoder or decoder context, a source polynomial) may be
 * shared by any number of threads; an object or buffer a call writes must not
 * be used by another call at the same time.
 *
 * Byte order at the boundary: messages and codewords hold polynomials highest
 * degree first; polynomial objects hold coefficient i at index i.
 */
#ifndef KELDI_H
#define KELDI_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(KELDI_BUILDING_LIBRARY)
#    define KELDI_API
#  else
#    define KELDI_API __declspec(dllimport)
#  endif
#else
#  define KELDI_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------ */
/* Status values. 0 is success; every error is negative.                    */

typedef int32_t Status;

enum {
    STATUS_OK = 0,                 /* success */
    STATUS_NO_MEMORY = -4,         /* kelMalloc returned no scratch memory */
    STATUS_BAD_ARGUMENT = -5,      /* an argument value the operation cannot accept */
    STATUS_DECODE_FAILURE = -6,    /* the received word cannot be corrected */
    STATUS_OUT_OF_RANGE = -7,      /* a size outside its range, or an element not below the order */
    STATUS_NULL_POINTER = -8,      /* a required pointer is null */
    STATUS_DIVIDE_BY_ZERO = -10,   /* division by zero or the inverse of zero */
    STATUS_DEST_TOO_SMALL = -11,   /* the destination polynomial cannot hold the result */
    STATUS_CONTEXT_MISMATCH = -17, /* an object argument of the wrong kind or not initialised */
    STATUS_NEGATIVE_SHIFT = -32    /* a negative shift count */
};

/* ------------------------------------------------------------------------ */
/* Objects: opaque byte buffers of the size their GetSize function reports. */

typedef struct GFContext_8u GFContext_8u;             /* a field GF(2^m) with its tables */
typedef struct PolyGF_8u PolyGF_8u;                   /* a polynomial over a field */
typedef struct RSEncodeContext_8u RSEncodeContext_8u; /* a Reed-Solomon encoder */
typedef struct RSDecodeContext_8u RSDecodeContext_8u; /* a Reed-Solomon decoder */

/* ------------------------------------------------------------------------ */
/* Version                                                                  */

typedef struct LibraryVersion {
    int32_t versionMajor;      /* 7 */
    int32_t versionMinor;      /* 0 */
    int32_t buildMajor;        /* 205 */
    int32_t buildNumber;       /* 563 */
    char cpuCode[4];           /* "q5" and two zero bytes */
    const char* libraryName;   /* "keldiq5-7.0.dll" */
    const char* versionText;   /* "7.0 build 205.85" */
    const char* buildDateText; /* "Nov 26 2011" */
} LibraryVersion;

/* Returns the address of the library's constant version record, the same on
 * every call. Never fails. Do not write through it or free it. */
KELDI_API const LibraryVersion* keldiGetLibVersion(void);

/* ------------------------------------------------------------------------ */
/* Field GF(2^m)                                                            */

/* Size in bytes of a field context for GF(2^m): 40 + 2 * 2^m.
 * Statuses: STATUS_NULL_POINTER (size), STATUS_OUT_OF_RANGE (m outside 1..8). */
KELDI_API Status kelsGFGetSize_8u(int32_t m, int32_t* size);

/* Initialises a field context for GF(2)[x]/(p). coefficients holds m + 1
 * bytes, byte i the coefficient of x^i (0 or 1), byte m = 1. Proves p
 * irreducible, picks the smallest primitive element and fills the tables.
 * The buffer is untouched on every failure.
 * Statuses: STATUS_NULL_POINTER (context, coefficients), STATUS_OUT_OF_RANGE
 * (m outside 1..8), STATUS_BAD_ARGUMENT (byte m not 1, a byte above 1, p
 * reducible), STATUS_NO_MEMORY (no scratch memory for the tests). */
KELDI_API Status kelsGFInit_8u(int32_t m, const uint8_t* coefficients, GFContext_8u* context);

/* Element operations. Each writes one element to *result. Common checks:
 * STATUS_NULL_POINTER (result, context), STATUS_CONTEXT_MISMATCH (context
 * tag), STATUS_OUT_OF_RANGE (an element argument not below the order, a first,
 * then b). */

/* a + b (exclusive-or). kelsGFSub_8u is the same function. */
KELDI_API Status kelsGFAdd_8u(uint8_t a, uint8_t b, uint8_t* result, const GFContext_8u* context);
/* a - b, identical to kelsGFAdd_8u in every check, status and result. */
KELDI_API Status kelsGFSub_8u(uint8_t a, uint8_t b, uint8_t* result, const GFContext_8u* context);
/* -a, which is a. */
KELDI_API Status kelsGFNeg_8u(uint8_t a, uint8_t* result, const GFContext_8u* context);
/* a * b. */
KELDI_API Status kelsGFMul_8u(uint8_t a, uint8_t b, uint8_t* result, const GFContext_8u* context);
/* a / b; 0 / b = 0. Then STATUS_DIVIDE_BY_ZERO when b = 0. */
KELDI_API Status kelsGFDiv_8u(uint8_t a, uint8_t b, uint8_t* result, const GFContext_8u* context);
/* 1 / a. Then STATUS_DIVIDE_BY_ZERO when a = 0. */
KELDI_API Status kelsGFInv_8u(uint8_t a, uint8_t* result, const GFContext_8u* context);
/* a^e for any e (negative e: powers of the inverse); 0^e = 0 for every e,
 * a^0 = 1 for a != 0. */
KELDI_API Status kelsGFPow_8u(uint8_t a, int32_t e, uint8_t* result, const GFContext_8u* context);
/* alpha^e for e below the order (checked like an element). */
KELDI_API Status kelsGFExpAlpha_8u(uint8_t e, uint8_t* result, const GFContext_8u* context);
/* log_alpha(a). Then STATUS_BAD_ARGUMENT when a = 0. */
KELDI_API Status kelsGFLogAlpha_8u(uint8_t a, uint8_t* result, const GFContext_8u* context);

/* ------------------------------------------------------------------------ */
/* Polynomials over GF(2^m). Coefficient i is the coefficient of x^i; the  */
/* zero polynomial has degree 0; results are normalised (leading zeros     */
/* dropped) unless stated otherwise (Div and Mod say where they are not).  */
/* Capacity checks use stored degrees.                                     */
/*                                                                          */
/* Coefficients are not compared with the field's order. A stored byte not */
/* below it (and a kelsPolyGFValue_8u point not below it) takes part in    */
/* products and quotients with its low m bits only, so no operation reads  */
/* outside the field's tables; sums are the exclusive-or of the stored     */
/* bytes. This holds for every polynomial operation, the two tests         */
/* included (over GF(2) only bit 0 of a coefficient counts).               */

/* Size in bytes of a polynomial of degree up to maxDegree: maxDegree + 33.
 * The buffer may be at any address; it is bound to the address where it is
 * initialised and refers to its field, which must outlive it unchanged; there
 * is nothing to release.
 * Statuses: STATUS_NULL_POINTER (size), STATUS_BAD_ARGUMENT (maxDegree < 0,
 * or maxDegree > INT32_MAX - 33, whose size would not fit 32 bits). */
KELDI_API Status kelsPolyGFGetSize_8u(int32_t maxDegree, int32_t* size);

/* Initialises the zero polynomial over field with capacity maxDegree + 1;
 * only the header and the first coefficient byte are written.
 * Statuses: STATUS_NULL_POINTER (field, polynomial), STATUS_BAD_ARGUMENT
 * (maxDegree < 0 or > INT32_MAX - 33, checked before the field's tag),
 * STATUS_CONTEXT_MISMATCH (field tag). */
KELDI_API Status kelsPolyGFInit_8u(const GFContext_8u* field, int32_t maxDegree, PolyGF_8u* polynomial);

/* Copies coefficients[0..degree] in and stores degree as given (not
 * normalised). Statuses: STATUS_NULL_POINTER (coefficients, polynomial),
 * STATUS_CONTEXT_MISMATCH, STATUS_BAD_ARGUMENT (degree outside 0..capacity-1). */
KELDI_API Status kelsPolyGFSetCoeffs_8u(const uint8_t* coefficients, int32_t degree, PolyGF_8u* polynomial);

/* Sets the stored degree; new positions above the old degree become 0.
 * Statuses: STATUS_NULL_POINTER, STATUS_CONTEXT_MISMATCH, STATUS_BAD_ARGUMENT
 * (degree outside 0..capacity-1). */
KELDI_API Status kelsPolyGFSetDegree_8u(int32_t degree, PolyGF_8u* polynomial);

/* Writes, through each output pointer that is not null, the coefficient
 * array address, the stored degree and the field.
 * Statuses: STATUS_NULL_POINTER (polynomial), STATUS_CONTEXT_MISMATCH. */
KELDI_API Status kelsPolyGFGetRef_8u(uint8_t** coefficients, int32_t* degree, const GFContext_8u** field,
                                     PolyGF_8u* polynomial);

/* destination = source normalised, taking source's field reference.
 * Statuses: STATUS_NULL_POINTER, STATUS_CONTEXT_MISMATCH, STATUS_DEST_TOO_SMALL
 * (normalised degree not below destination capacity). */
KELDI_API Status kelsPolyGFCopy_8u(const PolyGF_8u* source, PolyGF_8u* destination);

/* destination = a + b. Statuses: STATUS_NULL_POINTER, STATUS_CONTEXT_MISMATCH,
 * STATUS_DEST_TOO_SMALL (max(deg a, deg b) >= capacity). */
KELDI_API Status kelsPolyGFAdd_8u(const PolyGF_8u* a, const PolyGF_8u* b, PolyGF_8u* destination);
/* destination = a - b, identical to kelsPolyGFAdd_8u. */
KELDI_API Status kelsPolyGFSub_8u(const PolyGF_8u* a, const PolyGF_8u* b, PolyGF_8u* destination);
/* destination = source * x^n. Statuses: STATUS_NULL_POINTER,
 * STATUS_CONTEXT_MISMATCH, STATUS_NEGATIVE_SHIFT (n < 0),
 * STATUS_DEST_TOO_SMALL (deg + n >= capacity). */
KELDI_API Status kelsPolyGFShlC_8u(const PolyGF_8u* source, int32_t n, PolyGF_8u* destination);
/* destination = source / x^n, remainder dropped. Statuses as ShlC with
 * deg - n >= capacity. */
KELDI_API Status kelsPolyGFShrC_8u(const PolyGF_8u* source, int32_t n, PolyGF_8u* destination);
/* destination = formal derivative of source. Statuses: STATUS_NULL_POINTER,
 * STATUS_CONTEXT_MISMATCH, STATUS_DEST_TOO_SMALL (deg > capacity). */
KELDI_API Status kelsPolyGFDerive_8u(const PolyGF_8u* source, PolyGF_8u* destination);
/* *value = polynomial(x) by Horner's rule from the stored degree. A point
 * not below the order takes part with its low m bits.
 * Statuses: STATUS_NULL_POINTER (polynomial, value), STATUS_CONTEXT_MISMATCH. */
KELDI_API Status kelsPolyGFValue_8u(const PolyGF_8u* polynomial, uint8_t x, uint8_t* value);

/* product = a * b (product distinct from a and b). Statuses:
 * STATUS_NULL_POINTER, STATUS_CONTEXT_MISMATCH, STATUS_DEST_TOO_SMALL
 * (deg a + deg b >= capacity). */
KELDI_API Status kelsPolyGFMul_8u(const PolyGF_8u* a, const PolyGF_8u* b, PolyGF_8u* product);
/* quotient, remainder of a / b (four distinct objects). Division by the zero
 * polynomial gives zero quotient and remainder. A divisor stored with leading
 * zero coefficients divides as its normalised form; when the quotient then
 * has a degree (da - normalised db, before normalising) not below the
 * quotient's capacity, STATUS_DEST_TOO_SMALL with nothing written (the
 * remainder always fits). Unlike the other operations, Div and Mod may leave
 * leading zeros: the quotient's degree is set to deg a - deg b without
 * normalising (its top coefficient is 0 when a's is), and a dividend of lower
 * degree than the divisor becomes the remainder with its stored degree as it
 * is. A later capacity check on such a result sees that stored degree.
 * Statuses: STATUS_NULL_POINTER, STATUS_CONTEXT_MISMATCH,
 * STATUS_DEST_TOO_SMALL (deg a - deg b >= quotient capacity, then deg b >=
 * remainder capacity, then the case above). */
KELDI_API Status kelsPolyGFDiv_8u(const PolyGF_8u* a, const PolyGF_8u* b, PolyGF_8u* quotient,
                                  PolyGF_8u* remainder);
/* remainder = a mod b (remainder distinct from a and b). A divisor stored
 * with leading zero coefficients divides as its normalised form. A dividend
 * of lower degree than the divisor becomes the remainder with its stored
 * degree, leading zeros included (see kelsPolyGFDiv_8u).
 * Statuses: STATUS_NULL_POINTER, STATUS_CONTEXT_MISMATCH,
 * STATUS_DEST_TOO_SMALL (deg b >= remainder capacity). */
KELDI_API Status kelsPolyGFMod_8u(const PolyGF_8u* a, const PolyGF_8u* b, PolyGF_8u* remainder);

/* g = gcd(a, b), the last nonzero remainder of Euclid's algorithm, not made
 * monic; g may be a or b, and takes the field reference of the working
 * polynomial the result is found in. b, the first divisor, is normalised as
 * a divisor (a top coefficient whose low m bits are 0 counts as zero).
 * Statuses: STATUS_NULL_POINTER, STATUS_CONTEXT_MISMATCH,
 * STATUS_DEST_TOO_SMALL (min(deg a, deg b) >= capacity; an operand whose
 * normalised degree exceeds 255; one operand zero and the other's normalised
 * degree not below g's capacity), nothing written. */
KELDI_API Status kelsPolyGFGCD_8u(const PolyGF_8u* a, const PolyGF_8u* b, PolyGF_8u* g);

/* Lists the nonzero roots of polynomial in increasing order, each once; 0 is
 * never tried and the search stops once as many roots as the stored degree
 * are found. roots needs room for min(degree, order - 1) bytes.
 * Statuses: STATUS_NULL_POINTER (roots, count, polynomial), STATUS_CONTEXT_MISMATCH. */
KELDI_API Status kelsPolyGFRoots_8u(const PolyGF_8u* polynomial, uint8_t* roots, int32_t* count);

/* *isIrreducible = 1 when polynomial is irreducible over its field, else 0;
 * constants, the zero polynomial and degree 1 give 1. For a stored degree w
 * >= 2 it takes four blocks from kelMalloc (w + 33, w + 33, 2w + 31 and
 * w + 32 bytes, all requested before any is examined) and gives every block
 * back before returning. Statuses: STATUS_NULL_POINTER,
 * STATUS_CONTEXT_MISMATCH, STATUS_NO_MEMORY (flag not written). */
KELDI_API Status kelsPolyGFIrreducible_8u(const PolyGF_8u* polynomial, int32_t* isIrreducible);

/* *isPrimitive = 1 when polynomial is primitive over its field GF(q),
 * q = 2^m: irreducible, and x of multiplicative order q^d - 1 modulo it
 * (d its normalised degree), else 0. assumeIrreducible = 1 skips the
 * irreducibility test (the caller vouches for it); any other value runs it
 * first. Degree 0 gives 1; over GF(2) both polynomials of degree 1 give 0.
 * Takes three blocks from kelMalloc (w + 33, w + 33, 2w + 33 bytes for the
 * stored degree w) after the irreducibility test's, and gives every block
 * back. Statuses: STATUS_NULL_POINTER, STATUS_CONTEXT_MISMATCH,
 * STATUS_OUT_OF_RANGE (m * d > 32, beyond the factor table; flag not
 * written, nothing allocated), STATUS_NO_MEMORY (flag not written when the
 * irreducibility test failed; 1 when this function's own request failed, so
 * do not read it after a failing status). */
KELDI_API Status kelsPolyGFPrimitive_8u(const PolyGF_8u* polynomial, int32_t assumeIrreducible,
                                        int32_t* isPrimitive);

/* ------------------------------------------------------------------------ */
/* Reed-Solomon encoder: n = 2^m - 1, k message symbols, first root r.      */

/* Size in bytes of an encoder context: n - k + 65.
 * Statuses: STATUS_NULL_POINTER (size), STATUS_OUT_OF_RANGE (n outside 2..255,
 * k outside 1..n-1). */
KELDI_API Status kelsRSEncodeGetSize_8u(int32_t n, int32_t k, int32_t* size);

/* Size in bytes of the encoder's work buffer: 2n - k.
 * Statuses: STATUS_NULL_POINTER, STATUS_CONTEXT_MISMATCH. */
KELDI_API Status kelsRSEncodeGetBufferSize_8u(const RSEncodeContext_8u* coder, int32_t* size);

/* Initialises an encoder with generator g(x) = prod_{i<n-k} (x - root*alpha^i).
 * Statuses: STATUS_NULL_POINTER (field, coder), STATUS_CONTEXT_MISMATCH (field
 * tag), STATUS_OUT_OF_RANGE (n != order - 1, k outside 1..n-1),
 * STATUS_BAD_ARGUMENT (root = 0 or not below the order). */
KELDI_API Status kelsRSEncodeInit_8u(int32_t n, int32_t k, const GFContext_8u* fieldContext, uint8_t root,
                                     RSEncodeContext_8u* coder);

/* Encodes k message bytes into n codeword bytes (message first, then parity).
 * codeword may equal message; message and/or codeword may equal workBuffer;
 * the work buffer's contents on return are not part of the result.
 * Statuses: STATUS_NULL_POINTER, STATUS_CONTEXT_MISMATCH, STATUS_OUT_OF_RANGE
 * (a message byte not below the field's order; checked after the pointers
 * and the tag, before anything is written). */
KELDI_API Status kelsRSEncode_8u(const uint8_t* message, uint8_t* codeword, const RSEncodeContext_8u* coder,
                                 uint8_t* workBuffer);

/* ------------------------------------------------------------------------ */
/* Reed-Solomon decoders                                                     */

/* Size in bytes of a decoder context: 5 * R16 + 1118, R16 = n - k rounded up
 * to a multiple of 16. A buffer of exactly this size at any address will do:
 * the context aligns its tables inside it. Statuses: STATUS_NULL_POINTER
 * (size), STATUS_OUT_OF_RANGE (n outside 2..255, k outside 1..n-1). */
KELDI_API Status kelsRSDecodeGetSize_8u(int32_t n, int32_t k, int32_t* size);

/* Initialises a decoder context for the code whose generator roots are
 * root * alpha^i, i < n - k (the encoder's). The context refers to the field
 * and to its own address; after Init it is only read, so any number of
 * threads may decode with it at once. Statuses: STATUS_NULL_POINTER (field,
 * coder), STATUS_CONTEXT_MISMATCH (field tag), STATUS_OUT_OF_RANGE
 * (n != order - 1, k outside 1..n-1), STATUS_BAD_ARGUMENT (root = 0 or not
 * below the order); a failing Init writes nothing. */
KELDI_API Status kelsRSDecodeInit_8u(int32_t n, int32_t k, const GFContext_8u* fieldContext, uint8_t root,
                                     RSDecodeContext_8u* coder);

/* Work-buffer size of the Berlekamp-Massey decoder (a buffer of exactly this
 * size at any address will do). Statuses: STATUS_NULL_POINTER,
 * STATUS_CONTEXT_MISMATCH. */
KELDI_API Status kelsRSDecodeBMGetBufferSize_8u(const RSDecodeContext_8u* coder, int32_t* size);

/* Corrects codeword (n bytes, first byte the highest-degree coefficient) in
 * place, nu errors and e erasures whenever 2 nu + e <= n - k
 * (Berlekamp-Massey). erasures lists erasureCount codeword byte positions
 * (0..n-1, at most n - k of them, any order); a null list or a count of 0
 * means no erasures whatever the other holds. An erased byte may hold any
 * value, also one outside the field: it takes no part in the result, and on
 * success it is overwritten with the corrected symbol. workBuffer must not
 * overlap codeword.
 *
 * STATUS_OK means the returned word is a codeword: every one of its n - k
 * syndromes is 0. A word beyond the correction capability either fails or
 * comes back as some codeword (possibly not the one sent, and for this
 * decoder possibly more than (n - k) / 2 bytes away). Whenever the result
 * would not be a codeword the call returns STATUS_DECODE_FAILURE and leaves
 * codeword exactly as given: also when the key equation yields a locator of
 * degree 0 for a word with nonzero syndromes, when the corrections found
 * would not give a codeword, and when the errata locator has a repeated root
 * (a position listed twice among the erasures). All of these concern a word
 * with a nonzero syndrome: a word that already is a codeword returns
 * STATUS_OK unchanged whatever the erasure list holds, a position listed
 * twice included.
 *
 * Statuses, in check order: STATUS_NULL_POINTER (codeword, coder,
 * workBuffer), STATUS_CONTEXT_MISMATCH (coder tag), STATUS_BAD_ARGUMENT
 * (erasure list: count below 0 or above n - k, checked before any position is
 * read, then a position outside 0..n-1), STATUS_OUT_OF_RANGE (fields with
 * m < 8 only: a byte not below the field's order at a position that is not
 * erased; nothing is written), then STATUS_DECODE_FAILURE (codeword left as given). */
KELDI_API Status kelsRSDecodeBM_8u(const int32_t* erasures, int32_t erasureCount, uint8_t* codeword,
                                   const RSDecodeContext_8u* coder, uint8_t* workBuffer);

/* Work-buffer size of the Euclidean decoder (a buffer of exactly this size at
 * any address will do). Statuses: STATUS_NULL_POINTER,
 * STATUS_CONTEXT_MISMATCH. */
KELDI_API Status kelsRSDecodeEEGetBufferSize_8u(const RSDecodeContext_8u* coder, int32_t* size);

/* Corrects codeword in place (Euclidean); arguments, guarantees and statuses
 * as kelsRSDecodeBM_8u. A root of the error locator at an erasure position is
 * a repeated root of the errata locator too: STATUS_DECODE_FAILURE, codeword
 * left as given. Besides the e erasures this decoder changes at most
 * ceil((n - k - e) / 2) bytes. */
KELDI_API Status kelsRSDecodeEE_8u(const int32_t* erasures, int32_t erasureCount, uint8_t* codeword,
                                   const RSDecodeContext_8u* coder, uint8_t* workBuffer);

#ifdef __cplusplus
}
#endif

#endif /* KELDI_H */
