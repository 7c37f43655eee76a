// Files as the tool uses them: positioned reads and writes that loop until
// done and turn every failure into a tool_error naming the path (reads exit
// with exit_unreadable, writes with exit_write_failed), and outputs that
// appear under their final name only once complete and synced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace keldi::tool {

class file {
public:
    file() = default;
    file(file&& other) noexcept;
    file& operator=(file&& other) noexcept;
    file(const file&) = delete;
    file& operator=(const file&) = delete;
    ~file();

    // Opens an existing file for reading; "what" names it in messages
    // ("file", "sidecar").
    static file open_read(const std::string& path, const char* what = "file");

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    uint64_t size() const;
    // Permission bits of the file.
    unsigned mode() const;

    // Reads up to `size` bytes at `offset`; fewer only at the end of the file.
    std::size_t read_at(void* data, std::size_t size, uint64_t offset) const;
    // Reads [offset, offset + size), zero-filling whatever lies at or beyond
    // `end` (the end of the bytes that count) or the end of the file.
    void read_padded(void* data, std::size_t size, uint64_t offset, uint64_t end) const;
    void write_at(const void* data, std::size_t size, uint64_t offset) const;
    // `rows` rows of `width` bytes, consecutive in the file from `offset`, to
    // or from memory where they lie `stride` bytes apart. read_rows
    // zero-fills what lies at or beyond `end` or the end of the file.
    void read_rows(uint8_t* rows_at, std::size_t stride, uint64_t rows, std::size_t width, uint64_t offset,
                   uint64_t end) const;
    void write_rows(const uint8_t* rows_at, std::size_t stride, uint64_t rows, std::size_t width,
                    uint64_t offset) const;
    void set_size(uint64_t size) const;
    // Reserves the blocks of [0, size) so that a full disk shows now, where
    // the file system can.
    void reserve(uint64_t size) const;
    void sync() const;
    void close();

protected:
    int fd_ = -1;
    std::string path_;
};

// A file being written under a temporary name in the folder of its final
// name. commit() syncs it, renames it over the final name and syncs the
// folder; until then the final name is untouched, and a destroyed,
// uncommitted output removes its temporary file.
class pending_output : public file {
public:
    // `temp_path` is created (replacing a stale one); `final_path` receives it.
    pending_output(std::string final_path, std::string temp_path, unsigned mode = 0644);
    pending_output(pending_output&&) = delete;
    ~pending_output();
    const std::string& final_path() const { return final_; }
    void commit();
    // Removes the temporary file now.
    void discard();

private:
    std::string final_;
    bool done_ = false;
};

// Copies [0, size) of `from` to the start of `to` (in the kernel where it can).
void copy_bytes(const file& from, const file& to, uint64_t size);

bool path_exists(const std::string& path);
std::string base_name(const std::string& path);
std::string folder_of(const std::string& path);

}  // namespace keldi::tool
