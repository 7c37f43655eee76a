/*
 * keldi_status.h - readable text for each Status of keldi.h.
 *
 * Header only and static inline, so it adds nothing to the library's exports
 * and works from C and C++ alike.
 */
#ifndef KELDI_STATUS_H
#define KELDI_STATUS_H

#include "keldi.h"

/* Returns a short lower-case message for status (never null); a value that
 * is not one of the library's statuses gives "unknown status". */
static inline const char* keldiStatusText(Status status) {
    switch (status) {
    case STATUS_OK: return "success";
    case STATUS_NO_MEMORY: return "no scratch memory available";
    case STATUS_BAD_ARGUMENT: return "an argument value the operation cannot accept";
    case STATUS_DECODE_FAILURE: return "the received word cannot be corrected";
    case STATUS_OUT_OF_RANGE: return "a size or element out of range";
    case STATUS_NULL_POINTER: return "a required pointer is null";
    case STATUS_DIVIDE_BY_ZERO: return "division by zero";
    case STATUS_DEST_TOO_SMALL: return "the destination polynomial is too small for the result";
    case STATUS_CONTEXT_MISMATCH: return "an object of the wrong kind or not initialised";
    case STATUS_NEGATIVE_SHIFT: return "a negative shift count";
    default: return "unknown status";
    }
}

#endif /* KELDI_STATUS_H */
