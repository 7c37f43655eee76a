/* A program built against an installed keldi through its C API: encodes one
 * RS(255,223) codeword over GF(2^8) of x^8 + x^4 + x^3 + x^2 + 1, damages
 * three bytes, corrects them with the Berlekamp-Massey decoder and checks the
 * codeword came back. Exits 0 on success. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <keldi.h>

enum { N = 255, K = 223 };

/* A buffer of the size a GetSize function reported, or NULL if it failed. */
static void* allocate(Status s, const int32_t* size) { return s == STATUS_OK && *size > 0 ? malloc((size_t)*size) : NULL; }

int main(void) {
    const LibraryVersion* v = keldiGetLibVersion();
    printf("%s %s\n", v->libraryName, v->versionText);

    const uint8_t fieldPoly[9] = {1, 0, 1, 1, 1, 0, 0, 0, 1}; /* coefficient of x^i at i */
    int32_t size = 0;
    GFContext_8u* gf = allocate(kelsGFGetSize_8u(8, &size), &size);
    RSEncodeContext_8u* enc = allocate(kelsRSEncodeGetSize_8u(N, K, &size), &size);
    RSDecodeContext_8u* dec = allocate(kelsRSDecodeGetSize_8u(N, K, &size), &size);
    /* First root alpha^0 = 1: generator roots 1, alpha, ..., alpha^31. */
    int ok = gf != NULL && enc != NULL && dec != NULL && kelsGFInit_8u(8, fieldPoly, gf) == STATUS_OK &&
             kelsRSEncodeInit_8u(N, K, gf, 1, enc) == STATUS_OK && kelsRSDecodeInit_8u(N, K, gf, 1, dec) == STATUS_OK;
    uint8_t* encWork = ok ? allocate(kelsRSEncodeGetBufferSize_8u(enc, &size), &size) : NULL;
    uint8_t* decWork = ok ? allocate(kelsRSDecodeBMGetBufferSize_8u(dec, &size), &size) : NULL;
    ok = ok && encWork != NULL && decWork != NULL;

    uint8_t message[K], codeword[N], received[N];
    for (int i = 0; i < K; ++i) message[i] = (uint8_t)(i * 7 + 3);
    ok = ok && kelsRSEncode_8u(message, codeword, enc, encWork) == STATUS_OK &&
         memcmp(codeword, message, K) == 0;

    const int damaged[3] = {0, 100, N - 1};
    memcpy(received, codeword, N);
    for (int i = 0; i < 3; ++i) received[damaged[i]] ^= (uint8_t)(0x5A + i);
    Status s = ok ? kelsRSDecodeBM_8u(NULL, 0, received, dec, decWork) : STATUS_BAD_ARGUMENT;
    ok = ok && s == STATUS_OK && memcmp(received, codeword, N) == 0;
    printf("decode: status %d, codeword %s\n", (int)s, ok ? "restored" : "NOT restored");

    free(decWork);
    free(encWork);
    free(dec);
    free(enc);
    free(gf);
    return ok ? 0 : 1;
}
