// A fixed set of threads that run the tasks of one call at a time: the
// tool's only parallelism. The calling thread takes part as worker 0, so a
// set of one thread runs everything in the caller.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace keldi::tool {

class workers {
public:
    explicit workers(unsigned count);
    ~workers();
    workers(const workers&) = delete;
    workers& operator=(const workers&) = delete;

    unsigned size() const { return count_; }
    // Runs task(i, worker) for every i < tasks, each once, spread over the
    // workers (worker < size()). Returns when all are done; rethrows the
    // first exception a task threw, after which no further task starts.
    void run(std::size_t tasks, const std::function<void(std::size_t task, unsigned worker)>& task);

private:
    void loop(unsigned worker);
    void take_tasks(unsigned worker);

    unsigned count_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    const std::function<void(std::size_t, unsigned)>* task_ = nullptr;
    std::size_t tasks_ = 0;
    std::atomic<std::size_t> next_{0};
    unsigned busy_ = 0;
    unsigned long generation_ = 0;
    bool stopping_ = false;
    std::exception_ptr error_;
};

// The number of threads to use: `requested`, or every core for 0.
unsigned thread_count(unsigned requested);

}  // namespace keldi::tool
