# Cross-build for Windows x86-64 with Debian's MinGW-w64 (posix thread model,
# which GoogleTest and the instrumented allocator need for std::mutex).
#
# The GCC runtime (libgcc, libstdc++, winpthread) is linked statically into
# every executable and DLL, so the binaries need nothing beyond the system
# DLLs and our own two libraries, under wine and on a real system alike.
# Target executables run through tools/wine_run.sh, which keeps a wine prefix
# inside the build folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_keldi_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_keldi_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_keldi_triple}-g++-posix)
set(CMAKE_ASM_COMPILER ${_keldi_triple}-gcc-posix)
set(CMAKE_RC_COMPILER ${_keldi_triple}-windres)
# ar, ranlib, nm and objdump are found from the compiler's prefix.

set(CMAKE_FIND_ROOT_PATH /usr/${_keldi_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR /bin/sh ${CMAKE_CURRENT_LIST_DIR}/../tools/wine_run.sh ${CMAKE_BINARY_DIR}/wineprefix)
