/* A fault injector for the keldi tool's tests, loaded into the shipped
 * binary with LD_PRELOAD. It counts the calls that change files (opening for
 * writing, writes, size changes, copies, syncs of files, renames) and can
 * make one of them go wrong:
 *
 *   KELDI_FAULT_AT=N       the N-th such call (from 1) is the one
 *   KELDI_FAULT=kill       the process is killed with SIGKILL there; a write
 *                          of more than one byte writes its first half first
 *                          (a torn write)
 *   KELDI_FAULT=nospace    the call fails with ENOSPC, as on a full disk
 *   KELDI_FAULT=io         the call fails with EIO
 *   KELDI_FAULT_COUNT=PATH at exit, the number of such calls is written there
 *   KELDI_FAULT_LOG=PATH   the call that went wrong is named there
 *
 * The syncs of folders are not counted: the tool does not depend on them.
 * Nothing here is part of the tool; the tests use it to stop the tool at
 * every point where a file changes. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#define SHIM_API __attribute__((visibility("default")))

enum action { act_none, act_kill, act_nospace, act_io };

static atomic_long calls;
static long fault_at = -1;
static enum action fault = act_none;
static int configured;

static void configure(void) {
    if (configured) return;
    const char* at = getenv("KELDI_FAULT_AT");
    const char* what = getenv("KELDI_FAULT");
    if (at != NULL) fault_at = atol(at);
    if (what != NULL) {
        if (strcmp(what, "kill") == 0) fault = act_kill;
        if (strcmp(what, "nospace") == 0) fault = act_nospace;
        if (strcmp(what, "io") == 0) fault = act_io;
    }
    configured = 1;
}

/* What happens to this call: act_none, or the fault to inject. */
static enum action count(const char* call) {
    configure();
    const long n = atomic_fetch_add(&calls, 1) + 1;
    if (n != fault_at || fault == act_none) return act_none;
    const char* log = getenv("KELDI_FAULT_LOG");
    if (log != NULL) {
        FILE* f = fopen(log, "w");
        if (f != NULL) {
            fprintf(f, "%s\n", call);
            fclose(f);
        }
    }
    return fault;
}

static void die(void) {
    raise(SIGKILL);
    _exit(137); /* not reached */
}

static int fail_with(enum action a) {
    errno = a == act_io ? EIO : ENOSPC;
    return -1;
}

/* The next definition of `name` (libc's, or a sanitizer's in front of it).
 * Copied out of the object pointer dlsym returns, which ISO C does not let
 * us cast to a function pointer. */
#define NEXT(name, type)                      \
    static __typeof__(type) real = NULL;      \
    if (real == NULL) {                       \
        void* found = dlsym(RTLD_NEXT, name); \
        memcpy(&real, &found, sizeof real);   \
    }

__attribute__((destructor)) static void report_count(void) {
    const char* path = getenv("KELDI_FAULT_COUNT");
    if (path == NULL) return;
    FILE* f = fopen(path, "w");
    if (f == NULL) return;
    fprintf(f, "%ld\n", atomic_load(&calls));
    fclose(f);
}

static int writes(int flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0; }

/* An open for writing is counted; the others are not. Returns 0 to go on. */
static int open_fault(int flags) {
    if (!writes(flags)) return 0;
    const enum action a = count("open");
    if (a == act_kill) die();
    return a == act_none ? 0 : fail_with(a);
}

static mode_t mode_arg(int flags, va_list ap) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(ap, int) : 0;
}

SHIM_API int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    if (open_fault(flags) != 0) return -1;
    NEXT("open", int (*)(const char*, int, ...));
    return real(path, flags, mode);
}

SHIM_API int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    if (open_fault(flags) != 0) return -1;
    NEXT("open64", int (*)(const char*, int, ...));
    return real(path, flags, mode);
}

SHIM_API int openat(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    if (open_fault(flags) != 0) return -1;
    NEXT("openat", int (*)(int, const char*, int, ...));
    return real(dirfd, path, flags, mode);
}

SHIM_API ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    NEXT("pwrite", ssize_t(*)(int, const void*, size_t, off_t));
    const enum action a = count("pwrite");
    if (a == act_kill) {
        if (size > 1) real(fd, data, size / 2, offset);
        die();
    }
    if (a != act_none) return fail_with(a);
    return real(fd, data, size, offset);
}

SHIM_API ssize_t pwritev(int fd, const struct iovec* v, int count_of, off_t offset) {
    NEXT("pwritev", ssize_t(*)(int, const struct iovec*, int, off_t));
    const enum action a = count("pwritev");
    if (a == act_kill) {
        if (count_of > 1) real(fd, v, count_of / 2, offset);
        die();
    }
    if (a != act_none) return fail_with(a);
    return real(fd, v, count_of, offset);
}

SHIM_API int ftruncate(int fd, off_t size) {
    NEXT("ftruncate", int (*)(int, off_t));
    const enum action a = count("ftruncate");
    if (a == act_kill) die();
    if (a != act_none) return fail_with(a);
    return real(fd, size);
}

SHIM_API int posix_fallocate(int fd, off_t offset, off_t size) {
    NEXT("posix_fallocate", int (*)(int, off_t, off_t));
    const enum action a = count("posix_fallocate");
    if (a == act_kill) die();
    if (a != act_none) return a == act_io ? EIO : ENOSPC;
    return real(fd, offset, size);
}

SHIM_API ssize_t copy_file_range(int in, off_t* in_at, int out, off_t* out_at, size_t size, unsigned flags) {
    NEXT("copy_file_range", ssize_t(*)(int, off_t*, int, off_t*, size_t, unsigned));
    const enum action a = count("copy_file_range");
    if (a == act_kill) {
        if (size > 1) real(in, in_at, out, out_at, size / 2, flags);
        die();
    }
    if (a != act_none) return fail_with(a);
    return real(in, in_at, out, out_at, size, flags);
}

SHIM_API int fsync(int fd) {
    NEXT("fsync", int (*)(int));
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) return real(fd);
    const enum action a = count("fsync");
    if (a == act_kill) die();
    if (a != act_none) return fail_with(a);
    return real(fd);
}

SHIM_API int rename(const char* from, const char* to) {
    NEXT("rename", int (*)(const char*, const char*));
    const enum action a = count("rename");
    if (a == act_kill) die();
    if (a != act_none) return fail_with(a);
    return real(from, to);
}
