// The course of a run as distributions: the spins' mean is the chain's, every distribution
// sums to one within its bound, and a push that is stopped early says so in its bound.
#include <doctest.h>

#include <cmath>
#include <numeric>

#include "corvane/run_spread.h"

namespace {

using namespace corvane::exact;

// The reset of 2 comes before the list's end, so a losing streak plays stakes of 0.10 and 0.20 and
// starts again at 0.10; the multiplier 3 is not reached.
RunConfig restarting_run() {
    RunConfig config;
    config.amounts = {10, 2000, 600, 1000};  // base unit 0.1, balance 20, goal 6, loss 10
    config.progression = {1, 2, 3};
    config.reset = 2;
    return config;
}

double total(const Spread& spread) {
    // The start value must be the double 0.0: an integer 0 would make accumulate cut each partial
    // sum to a whole number.
    return std::accumulate(spread.distribution.begin(), spread.distribution.end(), 0.0,
                           [](double sum, const auto& entry) { return sum + entry.second; });
}

// The sum is not divided by the total, so chance missing from the distribution lowers the result.
double mean(const Spread& spread) {
    double sum = 0;
    for (const auto& [value, chance] : spread.distribution)
        sum += static_cast<double>(value) * chance;
    return sum;
}

}  // namespace

TEST_CASE("spread: the spins' mean is the chain's expected number of bets") {
    const Spread spins = run_spread(restarting_run(), Measure::Spins);
    CHECK(mean(spins) ==
          doctest::Approx(analyse_run(restarting_run()).expected_bets).epsilon(1e-9));
    const Amounts simulator{10, 10000, 2000, 5000};
    CHECK(mean(simulator_spread(simulator, Measure::Spins)) ==
          doctest::Approx(analyse(simulator).expected_spins).epsilon(1e-12));
}

TEST_CASE("spread: each distribution sums to one within its bound") {
    for (const Measure measure : {Measure::Spins, Measure::Drawdown, Measure::PeakStake}) {
        const Spread spread = run_spread(restarting_run(), measure);
        CHECK(std::abs(total(spread) - 1.0) <= spread.error_bound);
        CHECK(spread.distribution.front().first >= 0);
    }
}

TEST_CASE("spread: a push stopped by its work limit carries what is under way in its bound") {
    PushLimits limits;
    limits.max_work = 50;
    const Spread spins = run_spread(restarting_run(), Measure::Spins, limits);
    // Shows that the limit of 50 did stop the push; with nothing under way the next check would
    // prove little.
    CHECK(spins.under_way > 0.0);
    CHECK(spins.error_bound >= spins.under_way);
    // Stopping loses no chance: what the distribution lacks is what is still under way.
    CHECK(total(spins) + spins.under_way == doctest::Approx(1.0).epsilon(1e-12));
}

TEST_CASE("spread: more states than allowed are refused") {
    PushLimits limits;
    // Losses alone, at 0.30 per pair of bets, take the balance from 20.00 to 10.00 through more
    // than 60 values, well past 10 states.
    limits.max_states = 10;
    CHECK_THROWS_AS(run_spread(restarting_run(), Measure::Drawdown, limits), StateSpaceTooLarge);
}
