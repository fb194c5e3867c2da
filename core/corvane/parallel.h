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
// - A long task calls stop_point() now and then (a Progress of its own computation, say):
//   once progress has thrown, it throws Stopped there, so the running tasks end within
//   moments instead of finishing. With jobs 1 it reports progress itself, at most every
//   50 ms, so the same interrupt reaches a single long task. Outside for_each_index it
//   does nothing.
// - A thread that cannot start stops the others: those started are joined and
//   ThreadsUnavailable leaves, naming how many started.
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
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace corvane::parallel {

using Task = std::function<void(std::size_t index)>;
using Report = std::function<void(std::uint64_t done, std::uint64_t total)>;

// What a task's stop_point() throws once the work has been told to stop; for_each_index
// leaves with the interrupt that stopped it, never with this.
class Stopped : public std::runtime_error {
  public:
    Stopped() : std::runtime_error("stopped") {}
};

// Not enough threads could be started for the jobs asked.
class ThreadsUnavailable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

namespace detail {

using Clock = std::chrono::steady_clock;
inline constexpr auto kReportEvery = std::chrono::milliseconds(50);

// What stop_point() consults on the thread running a task: the pool's stop flag, or on
// the calling thread alone the report to run and when it last ran.
struct StopWatch {
    const std::atomic<bool>* stopped = nullptr;
    const Report* progress = nullptr;
    std::uint64_t done = 0, total = 0;
    Clock::time_point last{};
};

inline thread_local StopWatch* current = nullptr;

// Installs `watch` for the calling thread while it lives.
class Watching {
  public:
    explicit Watching(StopWatch& watch) : previous_(current) { current = &watch; }
    ~Watching() { current = previous_; }
    Watching(const Watching&) = delete;
    Watching& operator=(const Watching&) = delete;

  private:
    StopWatch* previous_;
};

}  // namespace detail

// Called by a running task: throws Stopped when its for_each_index has been stopped; on
// the calling thread alone, runs the report when it is due (which may throw).
inline void stop_point() {
    detail::StopWatch* watch = detail::current;
    if (watch == nullptr) return;
    if (watch->stopped != nullptr) {
        if (watch->stopped->load(std::memory_order_relaxed)) throw Stopped();
        return;
    }
    if (watch->progress == nullptr || !*watch->progress) return;
    const auto now = detail::Clock::now();
    if (now - watch->last < detail::kReportEvery) return;
    watch->last = now;
    (*watch->progress)(watch->done, watch->total);
}

// A progress report that does nothing but call stop_point(): given to a long computation
// run as a task, it lets an interrupt end that computation.
inline Report stop_points() {
    return [](std::uint64_t, std::uint64_t) { stop_point(); };
}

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
        detail::StopWatch watch;
        watch.progress = &progress;
        watch.total = count;
        watch.last = detail::Clock::now();
        const detail::Watching watching(watch);
        for (std::size_t i = 0; i < count; ++i) {
            task(i);
            watch.done = i + 1;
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
        detail::StopWatch watch;
        watch.stopped = &stopped;
        const detail::Watching watching(watch);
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
    std::string unstarted;
    for (std::size_t t = 0; t < threads; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error& error) {
            unstarted = error.what();
            stopped.store(true);
            std::lock_guard<std::mutex> lock(mutex);
            running -= threads - t;
            break;
        }
    }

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
    if (!unstarted.empty()) {
        throw ThreadsUnavailable("only " + std::to_string(pool.size()) + " of " +
                                 std::to_string(threads) + " threads could start (" + unstarted +
                                 "); ask for fewer jobs");
    }
    if (interrupted) std::rethrow_exception(interrupted);
    if (failure) std::rethrow_exception(failure);
    if (progress) progress(count, count);
}

}  // namespace corvane::parallel
