// A progress line on stderr for long runs: drawn only when stderr is a
// terminal, not asked to be quiet, and the work has taken half a second
// already; redrawn at most ten times a second and erased at the end.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace keldi::tool {

class progress {
public:
    progress(std::string label, uint64_t total, bool quiet)
        : label_(std::move(label)), total_(total), enabled_(!quiet && ::isatty(2) == 1), start_(clock::now()) {}
    progress(const progress&) = delete;
    progress& operator=(const progress&) = delete;
    ~progress() { finish(); }

    // Called from one thread only.
    void advance(uint64_t bytes) {
        done_ += bytes;
        if (!enabled_) return;
        const auto now = clock::now();
        if (now - start_ < std::chrono::milliseconds(500) || now - drawn_ < std::chrono::milliseconds(100)) return;
        drawn_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const double percent = total_ == 0 ? 100.0 : 100.0 * static_cast<double>(done_) / static_cast<double>(total_);
        std::fprintf(stderr, "\r%s %5.1f%%  %.0f MB/s ", label_.c_str(), percent > 100 ? 100.0 : percent,
                     static_cast<double>(done_) / seconds / 1e6);
        std::fflush(stderr);
        shown_ = true;
    }
    void finish() {
        if (shown_) std::fprintf(stderr, "\r%*s\r", static_cast<int>(label_.size()) + 24, "");
        shown_ = false;
    }

private:
    using clock = std::chrono::steady_clock;
    std::string label_;
    uint64_t total_;
    uint64_t done_ = 0;
    bool enabled_;
    bool shown_ = false;
    clock::time_point start_;
    clock::time_point drawn_{};
};

}  // namespace keldi::tool
