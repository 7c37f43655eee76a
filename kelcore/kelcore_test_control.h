/* Control interface of the instrumented core allocator used by the tests.
 *
 * The instrumented allocator has the same file name and exports as the real
 * one and is loaded in its place, so the shipped main library runs unchanged
 * while a test makes the N-th request fail, counts the blocks handed out and
 * given back, and chooses where in memory the blocks lie. All state lives in
 * the allocator, none in the main library. */
#ifndef KELCORE_TEST_CONTROL_H
#define KELCORE_TEST_CONTROL_H

#include "kelcore.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { KELCORE_TEST_MAX_LOGGED = 64 };

typedef struct KelcoreTestStats {
    int32_t requests;   /* kelMalloc calls since the last reset */
    int32_t given;      /* blocks handed out */
    int32_t returned;   /* blocks given back through kelFree (null not counted) */
    int32_t failed;     /* requests answered with null */
    int32_t strayFrees; /* kelFree of an address that is not a live block */
    int32_t logged;     /* entries in sizes[] (at most KELCORE_TEST_MAX_LOGGED) */
    int32_t sizes[KELCORE_TEST_MAX_LOGGED]; /* requested sizes, in request order */
    int32_t damaged;    /* blocks given back with a guard byte changed (placed blocks only) */
} KelcoreTestStats;

/* Clears the counters and the size log. failAt = N > 0 makes the N-th request
 * after the reset return null; failAt = 0 never fails; failAt < 0 fails every
 * request. */
KELCORE_API void kelcoreTestReset(int32_t failAt);

/* Where the blocks handed out from now on lie. offset 0..15: each block
 * starts offset bytes past a 16-byte boundary (an odd offset gives blocks of
 * no alignment at all), is filled with bytes that change from block to block,
 * and has guard bytes on both sides that kelFree checks (a changed one counts
 * in `damaged`; under AddressSanitizer the guards are poisoned as well). Any
 * other offset: blocks straight from the C heap, the default. A reset does
 * not change the placement; blocks already handed out keep theirs. */
KELCORE_API void kelcoreTestPlacement(int32_t offset);

/* Copies the counters. */
KELCORE_API void kelcoreTestStats(KelcoreTestStats* stats);

#ifdef __cplusplus
}
#endif

#endif
