/*
 * Wraps POSIX descriptors in positioned reads and writes that finish short transfers, retry
 * interrupted calls and throw errors naming the path. Offsets are passed on each call, so these
 * transfers do not depend on a current file position. Row transfers go straight to read_padded or
 * write_at when the rows touch in memory, and otherwise through rowPieces, which lists the pieces
 * for preadv and pwritev. An output file reuses the same descriptor and path: its constructor
 * opens the temporary file, inherited writes fill it, and commit() or discard() ends it.
 */
#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "errors.h"

namespace keldi::tool {

namespace {

std::string reason(int error) { return std::strerror(error); }

[[noreturn]] void read_failed(const std::string& path, int error) {
    fail(exit_unreadable, "cannot read " + path + ": " + reason(error));
}
[[noreturn]] void write_failed(const std::string& path, int error) {
    fail(exit_write_failed, "cannot write " + path + ": " + reason(error));
}

}  // namespace

file::file(file&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}
file& file::operator=(file&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}
file::~file() { close(); }

void file::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

file file::open_read(const std::string& path, const char* what) {
    file f;
    f.path_ = path;
    f.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (f.fd_ < 0) {
        const int e = errno;
        if (e == ENOENT) fail(exit_unreadable, std::string("no such ") + what + ": " + path);
        fail(exit_unreadable, "cannot open " + path + ": " + reason(e));
    }
    struct stat st {};
    // Asks about the descriptor rather than the path, so the answer concerns the very file that
    // will be read. A folder opens without error under O_RDONLY, hence the test for one. A throw
    // closes the descriptor through f.
    if (::fstat(f.fd_, &st) != 0) read_failed(path, errno);
    if (S_ISDIR(st.st_mode)) fail(exit_unreadable, "cannot read " + path + ": it is a folder");
    if (!S_ISREG(st.st_mode)) fail(exit_unreadable, "cannot read " + path + ": not a regular file");
    return f;
}

uint64_t file::size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) read_failed(path_, errno);
    return static_cast<uint64_t>(st.st_size);
}

unsigned file::mode() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) read_failed(path_, errno);
    return static_cast<unsigned>(st.st_mode & 07777);
}

std::size_t file::read_at(void* data, std::size_t size, uint64_t offset) const {
    auto* p = static_cast<unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd_, p + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            read_failed(path_, errno);
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void file::read_padded(void* data, std::size_t size, uint64_t offset, uint64_t end) const {
    // Testing offset first keeps end - offset from wrapping. With size 4096, offset 10000 and end
    // 12000, at most 2000 bytes are read and at least 2096 are zeroed.
    std::size_t want = offset >= end ? 0 : static_cast<std::size_t>(std::min<uint64_t>(size, end - offset));
    const std::size_t got = want == 0 ? 0 : read_at(data, want, offset);
    std::memset(static_cast<unsigned char*>(data) + got, 0, size - got);
}

void file::write_at(const void* data, std::size_t size, uint64_t offset) const {
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd_, p + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            write_failed(path_, errno);
        }
        // A write of nothing sets no errno; treating it as a full disk also keeps the loop from
        // spinning.
        if (n == 0) write_failed(path_, ENOSPC);
        done += static_cast<std::size_t>(n);
    }
}

namespace {

// Scatter/gather over rows: at most this many rows per call.
constexpr uint64_t kRowsPerCall = 512;

// The pieces of bytes [from, to) of a run of rows `width` bytes long and
// `stride` apart from `first`, counted as if the rows were contiguous: one
// piece per row touched, at most kRowsPerCall of them. Returns how many.
int rowPieces(uint8_t* first, std::size_t stride, std::size_t width, uint64_t from, uint64_t to, iovec* v) {
    int count = 0;
    for (uint64_t b = from; b < to && count < static_cast<int>(kRowsPerCall);) {
        // With width 100, stride 128, from 250 and to 400, the first piece is 50 bytes at first +
        // 306 (row 2, byte 50) and the second is 100 bytes at first + 384 (row 3).
        const uint64_t row = b / width, in_row = b % width;
        const uint64_t len = std::min<uint64_t>(width - in_row, to - b);
        v[count].iov_base = first + row * stride + in_row;
        v[count].iov_len = static_cast<std::size_t>(len);
        ++count;
        b += len;
    }
    return count;
}

}  // namespace

// Memory between the end of one row and the start of the next is not touched.
void file::read_rows(uint8_t* rows_at, std::size_t stride, uint64_t rows, std::size_t width, uint64_t offset,
                     uint64_t end) const {
    if (stride == width) {
        read_padded(rows_at, static_cast<std::size_t>(rows * width), offset, end);
        return;
    }
    for (uint64_t r0 = 0; r0 < rows; r0 += kRowsPerCall) {
        const uint64_t n = std::min(kRowsPerCall, rows - r0);
        const uint64_t at = offset + r0 * width;
        const uint64_t want = at >= end ? 0 : std::min<uint64_t>(n * width, end - at);
        uint64_t got = 0;
        while (got < want) {
            // The rows from the first one not yet complete.
            iovec v[kRowsPerCall];
            // Built anew on every pass, since preadv may stop in the middle of a row and got then
            // points there.
            const int count = rowPieces(rows_at + r0 * stride, stride, width, got, want, v);
            const ssize_t k = ::preadv(fd_, v, count, static_cast<off_t>(at + got));
            if (k < 0) {
                if (errno == EINTR) continue;
                read_failed(path_, errno);
            }
            if (k == 0) break;
            got += static_cast<uint64_t>(k);
        }
        // Zeros for everything not read.
        for (uint64_t b = got; b < n * width;) {
            // Only the first row cleared can be partial: with width 100, four rows and got at 250,
            // this clears 50 bytes of row 2 and then all of row 3.
            const uint64_t row = b / width, in_row = b % width;
            std::memset(rows_at + (r0 + row) * stride + in_row, 0, static_cast<std::size_t>(width - in_row));
            b += width - in_row;
        }
    }
}

// Rows are written in full, with no end to stop at, so padding in the last rows reaches the file
// unless the caller cuts it with set_size().
void file::write_rows(const uint8_t* rows_at, std::size_t stride, uint64_t rows, std::size_t width,
                      uint64_t offset) const {
    if (stride == width) {
        write_at(rows_at, static_cast<std::size_t>(rows * width), offset);
        return;
    }
    for (uint64_t r0 = 0; r0 < rows; r0 += kRowsPerCall) {
        const uint64_t n = std::min(kRowsPerCall, rows - r0);
        const uint64_t want = n * width;
        uint64_t done = 0;
        while (done < want) {
            iovec v[kRowsPerCall];
            // pwritev only reads through the pieces.
            const int count = rowPieces(const_cast<uint8_t*>(rows_at) + r0 * stride, stride, width, done, want, v);
            const ssize_t k = ::pwritev(fd_, v, count, static_cast<off_t>(offset + r0 * width + done));
            if (k < 0) {
                if (errno == EINTR) continue;
                write_failed(path_, errno);
            }
            if (k == 0) write_failed(path_, ENOSPC);
            done += static_cast<uint64_t>(k);
        }
    }
}

void file::set_size(uint64_t size) const {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) write_failed(path_, errno);
}

void file::reserve(uint64_t size) const {
    if (size == 0) return;
    // Returns its error instead of setting errno, and also extends a file shorter than size. A
    // size of 0 returns early above because this call rejects it with EINVAL.
    const int e = ::posix_fallocate(fd_, 0, static_cast<off_t>(size));
    // File systems without preallocation say so; the writes then find out.
    if (e != 0 && e != EOPNOTSUPP && e != ENOSYS && e != EINVAL) write_failed(path_, e);
}

void file::sync() const {
    if (::fsync(fd_) != 0) write_failed(path_, errno);
}

// Unlinking first and opening with O_EXCL ensures a newly made file, not an existing one or the
// target of a link. O_RDWR lets the output be read back while it is being built.
pending_output::pending_output(std::string final_path, std::string temp_path, unsigned mode)
    : final_(std::move(final_path)) {
    path_ = std::move(temp_path);
    ::unlink(path_.c_str());
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd_ < 0) write_failed(path_, errno);
    // The umask applies at creation; the mode asked for is the one wanted.
    if (::fchmod(fd_, static_cast<mode_t>(mode)) != 0) {
        const int e = errno;
        // A constructor that throws does not get its own destructor run, so the temporary file has
        // to be removed here.
        discard();
        write_failed(path_, e);
    }
}

pending_output::~pending_output() {
    if (!done_) discard();
}

// After a commit or an earlier discard this only closes, because the temporary name no longer
// belongs to this object.
void pending_output::discard() {
    close();
    if (!done_) ::unlink(path_.c_str());
    done_ = true;
}

// Syncing before the rename keeps the final name from referring to data not yet synced. If either
// step throws, done_ is still false and the destructor removes the temporary file.
void pending_output::commit() {
    sync();
    if (::rename(path_.c_str(), final_.c_str()) != 0) {
        const int e = errno;
        fail(exit_write_failed, "cannot rename " + path_ + " to " + final_ + ": " + reason(e));
    }
    done_ = true;
    close();
    // The rename itself is durable once the folder is synced.
    const int dir = ::open(folder_of(final_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void copy_bytes(const file& from, const file& to, uint64_t size) {
    uint64_t done = 0;
    while (done < size) {
        off_t in = static_cast<off_t>(done), out = static_cast<off_t>(done);
        const ssize_t n = ::copy_file_range(from.fd(), &in, to.fd(), &out,
                                            static_cast<std::size_t>(std::min<uint64_t>(size - done, 1u << 30)), 0);
        if (n > 0) {
            done += static_cast<uint64_t>(n);
            continue;
        }
        if (n == 0) break;  // the source ended early: the rest stays as it is
        const int e = errno;
        if (e == EINTR) continue;
        // A plain write could hit these errors as well, so they are final; after others the loop
        // below goes on from done, keeping what was already copied.
        if (e == ENOSPC || e == EFBIG || e == EDQUOT || e == EIO) write_failed(to.path(), e);
        break;  // not supported here: copy through memory below
    }
    std::vector<unsigned char> buffer(std::size_t{4} << 20);
    while (done < size) {
        const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(buffer.size(), size - done));
        const std::size_t got = from.read_at(buffer.data(), want, done);
        if (got == 0) break;
        to.write_at(buffer.data(), got, done);
        done += got;
    }
}

bool path_exists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a dangling link counts as existing. Any failure reads as
    // absent.
    return ::lstat(path.c_str(), &st) == 0;
}

// "a/b/" gives "b", and "/" gives an empty string.
std::string base_name(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// "a/b" gives "a" and "/b" gives "/". Trailing slashes are not stripped first, so "a/b/" gives
// "a/b".
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace keldi::tool
