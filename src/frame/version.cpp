// The version record and the one export that is not forwarded.
#include "keldi.h"

namespace {

constexpr LibraryVersion kLibraryVersion = {
    7, 0, 205, 563, {'q', '5', '\0', '\0'}, "keldiq5-7.0.dll", "7.0 build 205.85", "Nov 26 2011",
};

}  // namespace

extern "C" KELDI_API const LibraryVersion* keldiGetLibVersion(void) { return &kLibraryVersion; }
