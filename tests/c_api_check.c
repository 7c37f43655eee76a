/* The public header compiled as C11: the declarations, the enum and the
 * version record are usable from C, and a few calls link and behave. */
#include <stdio.h>
#include <string.h>

#include "keldi.h"

static int failures = 0;

/* The do/while wrapper makes the macro one statement, so it takes a semicolon and works in an
   unbraced if. A failed check is counted and the program goes on, which lets one run report
   several failures. */
#define CHECK(cond)                                              \
    do {                                                         \
        if (!(cond)) {                                           \
            fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                          \
        }                                                        \
    } while (0)

int main(void) {
    const LibraryVersion* v = keldiGetLibVersion();
    CHECK(v != NULL && v == keldiGetLibVersion());
    CHECK(v->versionMajor == 7 && v->versionMinor == 0 && v->buildMajor == 205 && v->buildNumber == 563);
    /* memcmp covers all four bytes, so the zeros after q5 are checked as well, which strcmp would
       not do. */
    CHECK(memcmp(v->cpuCode, "q5\0\0", 4) == 0);
    CHECK(strcmp(v->libraryName, "keldiq5-7.0.dll") == 0);

    int32_t size = -1;
    CHECK(kelsGFGetSize_8u(8, &size) == STATUS_OK && size == 552);
    CHECK(kelsGFGetSize_8u(9, &size) == STATUS_OUT_OF_RANGE);
    CHECK(kelsGFGetSize_8u(1, NULL) == STATUS_NULL_POINTER);

    Status s = STATUS_CONTEXT_MISMATCH;
    unsigned char zeros[64] = {0};
    uint8_t r = 0;
    /* The zeroed buffer was not set up by kelsGFInit_8u, and the call has to notice that. */
    s = kelsGFAdd_8u(1, 2, &r, (const GFContext_8u*)zeros);
    CHECK(s == STATUS_CONTEXT_MISMATCH);

    if (failures == 0) printf("C API check passed\n");
    return failures == 0 ? 0 : 1;
}
