// Independent solves on several threads: every index once, results by index whatever the
// number of threads, the lowest failing index's exception, and a progress report that can
// stop the work.
#include <doctest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "corvane/parallel.h"

using corvane::parallel::for_each_index;

TEST_CASE("parallel: every index once, the same results for every number of jobs") {
    const std::size_t count = 1000;
    std::vector<std::uint64_t> serial(count), threaded(count);
    auto square = [](std::vector<std::uint64_t>& into) {
        return [&into](std::size_t i) { into[i] = static_cast<std::uint64_t>(i) * i + 1; };
    };
    for_each_index(count, 1, square(serial));
    for (std::size_t jobs : {0u, 2u, 7u, 64u}) {
        std::fill(threaded.begin(), threaded.end(), 0);
        std::atomic<std::size_t> calls{0};
        std::uint64_t last_done = 0;
        for_each_index(
            count, jobs,
            [&](std::size_t i) {
                ++calls;
                square(threaded)(i);
            },
            [&](std::uint64_t done, std::uint64_t total) {
                CHECK(total == count);
                CHECK(done >= last_done);
                last_done = done;
            });
        CHECK(calls == count);
        CHECK(threaded == serial);
        CHECK(last_done == count);
    }
    for_each_index(0, 4, [](std::size_t) { FAIL("no task for an empty range"); });
}

TEST_CASE("parallel: the exception of the lowest failing index, and a stopping report") {
    for (std::size_t jobs : {1u, 3u, 8u}) {
        CAPTURE(jobs);
        try {
            for_each_index(200, jobs, [](std::size_t i) {
                if (i == 57 || i == 58 || i == 190) throw std::runtime_error(std::to_string(i));
            });
            FAIL("no exception left");
        } catch (const std::runtime_error& error) {
            CHECK(std::string(error.what()) == "57");
        }
        std::atomic<std::size_t> ran{0};
        CHECK_THROWS_AS(for_each_index(
                            100000, jobs,
                            [&](std::size_t) {
                                ++ran;
                                std::this_thread::sleep_for(std::chrono::microseconds(20));
                            },
                            [](std::uint64_t, std::uint64_t) { throw std::logic_error("stop"); }),
                        std::logic_error);
        CHECK(ran < 100000);
    }
}

TEST_CASE("parallel: a stop reaches the running tasks, on one thread and on several") {
    for (std::size_t jobs : {1u, 4u}) {
        CAPTURE(jobs);
        // Each task would run for a minute unless its stop points end it.
        std::atomic<std::size_t> started{0};
        const auto began = std::chrono::steady_clock::now();
        CHECK_THROWS_AS(
            for_each_index(
                8, jobs,
                [&](std::size_t) {
                    ++started;
                    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                    while (std::chrono::steady_clock::now() < end) {
                        corvane::parallel::stop_points()(0, 0);
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                },
                [&](std::uint64_t, std::uint64_t) {
                    if (std::chrono::steady_clock::now() - began > std::chrono::milliseconds(100))
                        throw std::logic_error("interrupt");
                }),
            std::logic_error);
        // A task left to finish would let the next one start.
        CHECK(started <= jobs);
    }
    // Outside a for_each_index a stop point does nothing.
    corvane::parallel::stop_point();
}
