// Independent solves spread over the machine's cores, with results that do not depend on
// how many threads ran them. Pure C++: no Python here.
//
// Contract of for_each_index(count, jobs, task, progress):
// - task(i) runs at most once for each i in [0, count), on one of up to `jobs` threads
//   (0: one per hardware thread; 1: on the calling thread alone, no thread started). A task
//   writes its result into a slot of its own index, so the results are the same for every
//   number of jobs.
// - progress(done, count) runs on the calling thread only, after each finished task when
//   jobs is 1 and at least every 50 ms otherwise; it may throw (an interrupt from the
//   user, say): no further task starts, the running ones finish, and its exception leaves.
// - A task that throws stops the tasks of higher index from starting; those of lower index
//   still run, so the exception that leaves is always that of the lowest index that throws,
//   whatever the timing.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane::parallel {

using Task = std::function<void(std::size_t index)>;
using Report = std::function<void(std::uint64_t done, std::uint64_t total)>;

// The number of threads `jobs` asks for, at least 1 and at most `count`.
inline std::size_t threads_for(std::size_t jobs, std::size_t count) {
    std::size_t threads = jobs;
    if (threads == 0) threads = std::max<std::size_t>(1, std::thread::hardware_concurrency());
    return std::max<std::size_t>(1, std::min(threads, count));
}

inline void for_each_index(std::size_t count, std::size_t jobs, const Task& task,
                           const Report& progress = {}) {
    if (count == 0) return;
    const std::size_t threads = threads_for(jobs, count);
    if (threads == 1) {
        for (std::size_t i = 0; i < count; ++i) {
            task(i);
            if (progress) progress(i + 1, count);
        }
        return;
    }

    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t done = 0, running = threads;
    std::size_t failed_at = count;  // lowest index whose task threw
    std::exception_ptr failure;

    auto work = [&] {
        for (;;) {
            const std::size_t i = next.fetch_add(1);
            bool skip = i >= count || stopped.load();
            if (!skip) {
                std::lock_guard<std::mutex> lock(mutex);
                skip = i > failed_at;
            }
            if (skip) break;
            try {
                task(i);
                std::lock_guard<std::mutex> lock(mutex);
                ++done;
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex);
                if (i < failed_at) {
                    failed_at = i;
                    failure = std::current_exception();
                }
            }
            changed.notify_all();
        }
        std::lock_guard<std::mutex> lock(mutex);
        --running;
        changed.notify_all();
    };

    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(work);

    std::exception_ptr interrupted;
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (running > 0) {
            changed.wait_for(lock, std::chrono::milliseconds(50));
            if (!progress || interrupted) continue;
            const std::size_t finished = done;
            lock.unlock();
            try {
                progress(finished, count);
            } catch (...) {
                interrupted = std::current_exception();
                stopped.store(true);
            }
            lock.lock();
        }
    }
    for (auto& thread : pool) thread.join();
    if (interrupted) std::rethrow_exception(interrupted);
    if (failure) std::rethrow_exception(failure);
    if (progress) progress(count, count);
}

}  // namespace corvane::parallel
