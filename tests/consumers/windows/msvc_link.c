/* Linked the way an MSVC project links keldi: with an MSVC-compatible linker
 * (lld-link), against keldiq5-7.0.lib alone, no C runtime. Calls the version
 * record and one field product (2 * 128 = 29 over 0x11D) and exits 0 if both
 * are right; a wrong DLL name in the import library fails at load. */
#include <keldi.h>

__declspec(dllimport) void __stdcall ExitProcess(unsigned code);

static unsigned char field[1024];

void __stdcall start(void) {
    const uint8_t fieldPoly[9] = {1, 0, 1, 1, 1, 0, 0, 0, 1};
    int32_t size = 0;
    uint8_t product = 0;
    int ok = keldiGetLibVersion()->versionMajor == 7 && kelsGFGetSize_8u(8, &size) == STATUS_OK &&
             size <= (int32_t)sizeof field && kelsGFInit_8u(8, fieldPoly, (GFContext_8u*)field) == STATUS_OK &&
             kelsGFMul_8u(2, 128, &product, (const GFContext_8u*)field) == STATUS_OK && product == 29;
    ExitProcess(ok ? 0u : 1u);
}
