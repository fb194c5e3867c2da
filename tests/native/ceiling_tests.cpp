// The ceiling: where only one stake ever fits, the plan is the flat run and its chance is
// that run's; the bound never below the chance; the balance count refused above the limit.
#include <doctest.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "corvane/ceiling.h"
#include "corvane/live_chain.h"

namespace exact = corvane::exact;

namespace {

const exact::Amounts kAmounts{10, 3000, 1000, 1500};  // chip 0.10, 30.00, goal 10, loss 15

}  // namespace

TEST_CASE("a table limit of one chip leaves the flat run as the only plan") {
    const exact::Ceiling ceiling = exact::solve_ceiling(kAmounts, 0.1);
    const exact::RunFigures flat = exact::analyse_run({kAmounts, {1}, 0, 0.1});
    CHECK(ceiling.chance == doctest::Approx(flat.outcomes[0]).epsilon(1e-12));
    CHECK(ceiling.upper_bound >= ceiling.chance);
    CHECK(ceiling.upper_bound - ceiling.chance < 1e-9);
    for (const auto& [balance, stake] : ceiling.policy) CHECK(stake == 10);
}

TEST_CASE("the best plan beats the flat run and stays within its bound") {
    const exact::Ceiling ceiling = exact::solve_ceiling(kAmounts, std::nullopt);
    const exact::RunFigures flat = exact::analyse_run({kAmounts, {1}, 0, std::nullopt});
    CHECK(ceiling.chance > flat.outcomes[0]);
    CHECK(ceiling.upper_bound >= ceiling.chance);
    CHECK(ceiling.upper_bound - ceiling.chance < 1e-9);
    CHECK(ceiling.error_bound < 1e-9);
}

TEST_CASE("more balances than the limit are refused before any work") {
    // 100 chips of goal, 150 of loss limit and the start: 251 balances.
    CHECK_NOTHROW(exact::solve_ceiling(kAmounts, std::nullopt, 251));
    CHECK_THROWS_AS(exact::solve_ceiling(kAmounts, std::nullopt, 250), exact::StateSpaceTooLarge);
    CHECK_THROWS_AS(exact::solve_ceiling({0, 3000, 1000, 1500}, std::nullopt), exact::AmountError);
}

TEST_CASE("a progress report that throws stops the solve under way") {
    // 7,000 balances a chip: a few tenths of a second each, unless stopped.
    const std::vector<exact::Amounts> each(4, exact::Amounts{1, 10000, 2000, 5000});
    int sweeps = 0;
    CHECK_THROWS_AS(exact::solve_ceiling(each[0], std::nullopt, exact::kDefaultMaxStates,
                                         [&] {
                                             if (++sweeps == 3) throw std::runtime_error("stop");
                                         }),
                    std::runtime_error);
    CHECK(sweeps == 3);
    for (const std::size_t jobs : {std::size_t{1}, std::size_t{4}}) {
        std::vector<std::uint64_t> reported;
        const exact::Progress refuse = [&](std::uint64_t done, std::uint64_t) {
            reported.push_back(done);
            throw std::runtime_error("stop");
        };
        CHECK_THROWS_AS(
            exact::solve_ceilings(each, std::nullopt, exact::kDefaultMaxStates, jobs, refuse),
            std::runtime_error);
        REQUIRE(reported.size() == 1);
        // On the calling thread alone, the report comes within the first solve.
        if (jobs == 1) CHECK(reported[0] == 0);
    }
}
