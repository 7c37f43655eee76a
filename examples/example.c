/* A small program against the public header: prints the version record and
 * some arithmetic in GF(2^8). */
#include <stdio.h>

#include "keldi.h"

int main(void) {
    const LibraryVersion* v = keldiGetLibVersion();
    printf("%s %d.%d (%s, built %s, cpu %s, build %d.%d)\n", v->libraryName, v->versionMajor, v->versionMinor,
           v->versionText, v->buildDateText, v->cpuCode, v->buildMajor, v->buildNumber);
    for (int32_t m = 1; m <= 8; ++m) {
        int32_t size = 0;
        if (kelsGFGetSize_8u(m, &size) != STATUS_OK) return 1;
        printf("GF(2^%d) context: %d bytes\n", m, size);
    }
    return 0;
}
