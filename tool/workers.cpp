/*
 * Spreads a batch of indexed tasks over threads through a shared atomic counter, so faster threads
 * take more. run() publishes the batch under the mutex and bumps a generation number; sleeping
 * threads notice, drain the counter beside the caller, then check out. Calls to run() must not
 * overlap, as they share the batch fields.
 */
#include "workers.h"

namespace keldi::tool {

workers::workers(unsigned count) : count_(count == 0 ? 1 : count) {
    // The caller is worker 0, so a count of 4 starts threads 1 to 3.
    threads_.reserve(count_ - 1);
    for (unsigned w = 1; w < count_; ++w) threads_.emplace_back([this, w] { loop(w); });
}

workers::~workers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

void workers::take_tasks(unsigned worker) {
    for (;;) {
        // Relaxed order suffices: the increment alone keeps indices unique, and the mutex
        // publishes the batch.
        const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
        if (i >= tasks_) return;
        try {
            (*task_)(i, worker);
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!error_) error_ = std::current_exception();
            // Moves the counter to the end so that later fetches find no work.
            next_.store(tasks_, std::memory_order_relaxed);
        }
    }
}

void workers::loop(unsigned worker) {
    unsigned long seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // A notify sent before this wait is not lost, since the generation already differs.
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
        }
        take_tasks(worker);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (--busy_ == 0) finished_.notify_all();
        }
    }
}

void workers::run(std::size_t tasks, const std::function<void(std::size_t, unsigned)>& task) {
    if (tasks == 0) return;
    if (count_ == 1 || tasks == 1) {
        for (std::size_t i = 0; i < tasks; ++i) task(i, 0);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        task_ = &task;
        tasks_ = tasks;
        next_.store(0, std::memory_order_relaxed);
        // Even a thread that gets no index must check out, so none still uses task_ after run()
        // returns.
        busy_ = count_ - 1;
        error_ = nullptr;
        ++generation_;
    }
    wake_.notify_all();
    take_tasks(0);
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [&] { return busy_ == 0; });
        error = error_;
        error_ = nullptr;
        task_ = nullptr;
    }
    if (error) std::rethrow_exception(error);
}

unsigned thread_count(unsigned requested) {
    if (requested != 0) return requested;
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

}  // namespace keldi::tool
