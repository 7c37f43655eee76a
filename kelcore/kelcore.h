/* kelcore - the core allocator the library takes scratch memory from.
 *
 * kelMalloc returns a block of at least size bytes, or null when none is
 * available or size is negative; kelFree gives back a block that kelMalloc
 * returned (null is ignored). Both may be called from several threads at once.
 * Blocks carry no alignment promise beyond what the C runtime gives. */
#ifndef KELCORE_H
#define KELCORE_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(KELCORE_BUILDING)
#    define KELCORE_API __declspec(dllexport)
#  else
#    define KELCORE_API __declspec(dllimport)
#  endif
#else
#  define KELCORE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

KELCORE_API void* kelMalloc(int32_t size);
KELCORE_API void kelFree(void* block);

#ifdef __cplusplus
}
#endif

#endif
