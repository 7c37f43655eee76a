/* Reed-Solomon RS(255,223) over GF(2^8) through the C interface.
 *
 * Builds the field, an encoder and a decoder, encodes a message, damages the
 * codeword with 10 errors and 8 erasures, repairs it with both decoders
 * (Berlekamp-Massey and Euclid) and shows what each of them changed.
 *
 * RS(255,223) has n - k = 32 parity symbols, so it corrects nu errors and e
 * erasures together whenever 2 nu + e <= 32; here 2 * 10 + 8 = 28.
 *
 * Every object lives in a buffer the caller owns: ask the GetSize function for
 * its size, allocate it, call Init. There is no release function; freeing the
 * buffer is all. The field must stay alive (and where it is) as long as the
 * encoder and the decoder built on it are used.
 *
 * Exit status 0 when both decoders gave back the codeword that was sent. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "keldi.h"
#include "keldi_status.h" /* keldiStatusText: a readable message for each Status */

enum { M = 8, N = 255, K = 223, PARITY = N - K, ERRORS = 10, ERASURES = 8 };

/* Every call returns a Status; report a failing one with its message. */
static int ok(Status s, const char* call) {
    if (s != STATUS_OK) fprintf(stderr, "error: %s returned %d (%s)\n", call, (int)s, keldiStatusText(s));
    return s == STATUS_OK;
}

static void* allocate(int32_t size, const char* what) {
    void* p = malloc((size_t)size);
    if (p == NULL) fprintf(stderr, "error: no memory for the %s (%d bytes)\n", what, (int)size);
    return p;
}

static void printHex(const char* label, const uint8_t* bytes, int count) {
    printf("%s", label);
    for (int i = 0; i < count; ++i) printf("%s%02x", i % 16 == 0 && i > 0 ? "\n        " : " ", bytes[i]);
    printf("\n");
}

/* Compares the word handed to a decoder with what the decoder made of it and
 * prints every byte it changed. Returns 1 when the result is the sent codeword. */
static int report(const char* decoder, Status s, const uint8_t* received, const uint8_t* decoded,
                  const uint8_t* sent, const int32_t* erasures, int erasureCount) {
    printf("\n%s: %s\n", decoder, keldiStatusText(s));
    if (s != STATUS_OK) {
        printf("  %s\n", memcmp(decoded, received, N) == 0 ? "the word is left as received" : "the word was changed");
        return 0;
    }
    printf("  bytes changed (position: received -> decoded):\n");
    int changed = 0;
    for (int i = 0; i < N; ++i) {
        if (received[i] == decoded[i]) continue;
        int erased = 0;
        for (int j = 0; j < erasureCount; ++j) erased |= erasures[j] == i;
        printf("  position %3d: %02x -> %02x  (%s)\n", i, received[i], decoded[i], erased ? "erasure" : "error");
        ++changed;
    }
    int restored = memcmp(decoded, sent, N) == 0;
    printf("  %d bytes changed; the result %s the sent codeword\n", changed, restored ? "equals" : "DIFFERS FROM");
    return restored;
}

int main(void) {
    const LibraryVersion* v = keldiGetLibVersion();
    printf("%s %s\n\n", v->libraryName, v->versionText);

    GFContext_8u* field = NULL;
    RSEncodeContext_8u* encoder = NULL;
    RSDecodeContext_8u* decoder = NULL;
    uint8_t* encodeWork = NULL;
    uint8_t* bmWork = NULL;
    uint8_t* eeWork = NULL;
    int success = 0;

    /* The field GF(2^8) = GF(2)[x] / p(x), p(x) = x^8 + x^4 + x^3 + x^2 + 1,
     * the polynomial usually written 0x11D. Init takes p as m + 1 bytes, one
     * per coefficient, each 0 or 1, LOWEST degree first: byte i is the
     * coefficient of x^i, so 0x11D (bits 8, 4, 3, 2, 0) becomes the bytes
     * below, and byte m (x^8) is always 1. Not the hex value, not highest
     * degree first. */
    const uint8_t fieldPolynomial[M + 1] = {1, 0, 1, 1, 1, 0, 0, 0, 1};
    /*                            x^0 ... x^8 */
    int32_t size = 0;
    if (!ok(kelsGFGetSize_8u(M, &size), "kelsGFGetSize_8u")) goto done;
    if ((field = allocate(size, "field")) == NULL) goto done;
    if (!ok(kelsGFInit_8u(M, fieldPolynomial, field), "kelsGFInit_8u")) goto done;

    /* The generator's roots are root * alpha^i for i < n - k, alpha the
     * field's primitive element (x, that is 2, for this polynomial). The
     * encoder and decoder take that first root as an element VALUE, not as an
     * exponent: for roots alpha^1 .. alpha^32 pass alpha^1, found here with
     * kelsGFExpAlpha_8u. (Passing 1 would mean alpha^0 .. alpha^31.) */
    uint8_t firstRoot = 0;
    if (!ok(kelsGFExpAlpha_8u(1, &firstRoot, field), "kelsGFExpAlpha_8u")) goto done;
    printf("RS(%d,%d) over GF(2^8), field polynomial 0x11D, generator roots alpha^1..alpha^%d "
           "(first root value %d)\n",
           N, K, PARITY, firstRoot);

    /* The encoder and its work buffer. */
    if (!ok(kelsRSEncodeGetSize_8u(N, K, &size), "kelsRSEncodeGetSize_8u")) goto done;
    if ((encoder = allocate(size, "encoder")) == NULL) goto done;
    if (!ok(kelsRSEncodeInit_8u(N, K, field, firstRoot, encoder), "kelsRSEncodeInit_8u")) goto done;
    if (!ok(kelsRSEncodeGetBufferSize_8u(encoder, &size), "kelsRSEncodeGetBufferSize_8u")) goto done;
    if ((encodeWork = allocate(size, "encoder work buffer")) == NULL) goto done;

    /* The decoder context serves both decoders; each has its own work buffer. */
    if (!ok(kelsRSDecodeGetSize_8u(N, K, &size), "kelsRSDecodeGetSize_8u")) goto done;
    if ((decoder = allocate(size, "decoder")) == NULL) goto done;
    if (!ok(kelsRSDecodeInit_8u(N, K, field, firstRoot, decoder), "kelsRSDecodeInit_8u")) goto done;
    if (!ok(kelsRSDecodeBMGetBufferSize_8u(decoder, &size), "kelsRSDecodeBMGetBufferSize_8u")) goto done;
    if ((bmWork = allocate(size, "Berlekamp-Massey work buffer")) == NULL) goto done;
    if (!ok(kelsRSDecodeEEGetBufferSize_8u(decoder, &size), "kelsRSDecodeEEGetBufferSize_8u")) goto done;
    if ((eeWork = allocate(size, "Euclid work buffer")) == NULL) goto done;

    /* A message of k bytes: a sentence, then a fixed pattern. */
    static const char text[] = "Reed-Solomon codes repair errors and erasures.";
    uint8_t message[K];
    for (int i = 0; i < K; ++i) message[i] = i < (int)sizeof text - 1 ? (uint8_t)text[i] : (uint8_t)(i * 37 + 11);

    /* The codeword: the k message bytes, then the n - k parity bytes. Byte 0
     * is the coefficient of x^(n-1). */
    uint8_t sent[N];
    if (!ok(kelsRSEncode_8u(message, sent, encoder, encodeWork), "kelsRSEncode_8u")) goto done;
    printf("message: \"%s\" and %d more bytes\n", text, K - (int)(sizeof text - 1));
    printHex("parity:", sent + K, PARITY);

    /* The channel: 10 bytes changed at positions the receiver does not know
     * (errors), and 8 bytes lost at positions it does know (erasures). An
     * erased byte may hold anything; here it is 0. */
    static const int errorPositions[ERRORS] = {0, 19, 55, 98, 133, 171, 205, 222, 223, 254};
    static const uint8_t errorPatterns[ERRORS] = {0x5a, 0x01, 0xff, 0x80, 0x33, 0x10, 0xc3, 0x07, 0x99, 0x2e};
    static const int32_t erasures[ERASURES] = {3, 40, 77, 120, 160, 199, 230, 251};
    uint8_t received[N];
    memcpy(received, sent, N);
    for (int i = 0; i < ERRORS; ++i) received[errorPositions[i]] ^= errorPatterns[i];
    for (int i = 0; i < ERASURES; ++i) received[erasures[i]] = 0;
    printf("\nreceived word (byte 0 is the coefficient of x^%d): %d errors at unknown positions,\n"
           "  %d erasures at the known positions",
           N - 1, ERRORS, ERASURES);
    for (int i = 0; i < ERASURES; ++i) printf(" %d", (int)erasures[i]);
    printf("\n");

    /* Both decoders correct in place, so each gets its own copy. */
    uint8_t bm[N];
    uint8_t ee[N];
    memcpy(bm, received, N);
    memcpy(ee, received, N);
    Status bmStatus = kelsRSDecodeBM_8u(erasures, ERASURES, bm, decoder, bmWork);
    Status eeStatus = kelsRSDecodeEE_8u(erasures, ERASURES, ee, decoder, eeWork);
    int bmRestored = report("Berlekamp-Massey (kelsRSDecodeBM_8u)", bmStatus, received, bm, sent, erasures, ERASURES);
    int eeRestored = report("Euclid (kelsRSDecodeEE_8u)", eeStatus, received, ee, sent, erasures, ERASURES);
    if (bmRestored) printf("\ndecoded message: \"%.*s\" ...\n", (int)sizeof text - 1, (const char*)bm);
    success = bmRestored && eeRestored;
    printf("\n%s\n", success ? "both decoders restored the codeword" : "FAILED: a decoder did not restore the codeword");

done:
    /* Nothing to release inside the library: the buffers are all there is. */
    free(eeWork);
    free(bmWork);
    free(decoder);
    free(encodeWork);
    free(encoder);
    free(field);
    return success ? 0 : 1;
}
