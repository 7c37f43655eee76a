/* A small program against the public header: prints the version record,
 * builds the field GF(2^8) of x^8 + x^4 + x^3 + x^2 + 1 (0x11D), does some
 * element arithmetic in it and a polynomial product and division. */
#include <stdio.h>
#include <stdlib.h>

#include "keldi.h"

/* Returns 1 on STATUS_OK and 0 otherwise, so calls chain with && and the first failure stops the
   chain, with its status on stderr. */
static int check(Status s, const char* what) {
    if (s != STATUS_OK) fprintf(stderr, "%s failed with status %d\n", what, (int)s);
    return s == STATUS_OK;
}

/* Takes the coefficient array and degree from p and walks down from the degree, because c[0] is
   the constant term: 2, 3, 1 with degree 2 prints as 1 3 2. */
static void printPoly(const char* name, PolyGF_8u* p) {
    uint8_t* c = NULL;
    int32_t degree = 0;
    kelsPolyGFGetRef_8u(&c, &degree, NULL, p);
    printf("%s =", name);
    for (int32_t i = degree; i >= 0; --i) printf(" %d", c[i]);
    printf("  (highest degree first)\n");
}

int main(void) {
    const LibraryVersion* v = keldiGetLibVersion();
    printf("%s %d.%d (%s, built %s, cpu %s, build %d.%d)\n", v->libraryName, v->versionMajor, v->versionMinor,
           v->versionText, v->buildDateText, v->cpuCode, v->buildMajor, v->buildNumber);

    /* The field: coefficient i of the array is the coefficient of x^i. */
    const uint8_t fieldPoly[9] = {1, 0, 1, 1, 1, 0, 0, 0, 1};
    int32_t size = 0;
    if (!check(kelsGFGetSize_8u(8, &size), "kelsGFGetSize_8u")) return 1;
    GFContext_8u* gf = (GFContext_8u*)malloc((size_t)size);
    /* The null test comes first, so Init never receives a failed allocation. */
    if (gf == NULL || !check(kelsGFInit_8u(8, fieldPoly, gf), "kelsGFInit_8u")) return 1;
    printf("GF(2^8) over 0x11D: context of %d bytes\n", size);

    uint8_t r = 0;
    kelsGFMul_8u(2, 128, &r, gf);
    /* 2 is x and 128 is x^7; their product x^8 reduces to x^4 + x^3 + x^2 + 1, which is 29. */
    printf("2 * 128 = %d\n", r);
    kelsGFInv_8u(2, &r, gf);
    /* Gives 142: doubling it makes 0x11C, and XOR with 0x11D leaves 1. */
    printf("1 / 2 = %d\n", r);
    kelsGFPow_8u(3, 100, &r, gf);
    printf("3 ^ 100 = %d\n", r);
    /* 29 is x^8, as the product above shows, so its logarithm to base x is 8. */
    kelsGFLogAlpha_8u(29, &r, gf);
    printf("log_alpha(29) = %d\n", r);

    /* (x + 1)(x + 2) = x^2 + 3x + 2, then divided by x + 2 again. */
    int32_t polySize = 0;
    /* The same 4 goes to each Init below, so one size serves all five polynomials. */
    kelsPolyGFGetSize_8u(4, &polySize);
    PolyGF_8u* a = (PolyGF_8u*)malloc((size_t)polySize);
    PolyGF_8u* b = (PolyGF_8u*)malloc((size_t)polySize);
    PolyGF_8u* p = (PolyGF_8u*)malloc((size_t)polySize);
    PolyGF_8u* q = (PolyGF_8u*)malloc((size_t)polySize);
    PolyGF_8u* rem = (PolyGF_8u*)malloc((size_t)polySize);
    if (a == NULL || b == NULL || p == NULL || q == NULL || rem == NULL) return 1;
    /* Lowest degree first: {2, 1} is 2 + x. SetCoeffs is passed the degree 1, not the element
       count 2. */
    const uint8_t xPlus1[2] = {1, 1};
    const uint8_t xPlus2[2] = {2, 1};
    int ok = check(kelsPolyGFInit_8u(gf, 4, a), "kelsPolyGFInit_8u") && kelsPolyGFInit_8u(gf, 4, b) == STATUS_OK &&
             kelsPolyGFInit_8u(gf, 4, p) == STATUS_OK && kelsPolyGFInit_8u(gf, 4, q) == STATUS_OK &&
             kelsPolyGFInit_8u(gf, 4, rem) == STATUS_OK;
    ok = ok && check(kelsPolyGFSetCoeffs_8u(xPlus1, 1, a), "kelsPolyGFSetCoeffs_8u") &&
         check(kelsPolyGFSetCoeffs_8u(xPlus2, 1, b), "kelsPolyGFSetCoeffs_8u") &&
         check(kelsPolyGFMul_8u(a, b, p), "kelsPolyGFMul_8u");
    if (ok) printPoly("(x + 1)(x + 2)", p);
    /* b is a factor of p, so the quotient is x + 1 and the remainder zero. */
    ok = ok && check(kelsPolyGFDiv_8u(p, b, q, rem), "kelsPolyGFDiv_8u");
    if (ok) {
        printPoly("quotient by x + 2", q);
        printPoly("remainder", rem);
    }
    /* Two entries suffice for degree 2. Subtraction is XOR here, so x + 1 vanishes at 1 and x + 2
       at 2. */
    uint8_t roots[2] = {0, 0};
    int32_t count = 0;
    ok = ok && check(kelsPolyGFRoots_8u(p, roots, &count), "kelsPolyGFRoots_8u");
    if (ok) printf("roots: %d of them, %d and %d\n", count, roots[0], roots[1]);

    /* Reached on failure too, since ok carries the outcome down to the exit status. */
    free(rem);
    free(q);
    free(p);
    free(b);
    free(a);
    free(gf);
    return ok ? 0 : 1;
}
