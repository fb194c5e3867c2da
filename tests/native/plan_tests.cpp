// The plan of a run played several times in a row: one run is the run itself, and the
// figures do not depend on the number of threads solving the chains (also on Windows).
#include <doctest.h>

#include <cstring>
#include <vector>

#include "corvane/run_plan.h"

namespace {

using namespace corvane::exact;

RunConfig small_run() {
    RunConfig config;
    config.amounts = {10, 10000, 2000, 5000};  // base unit 0.1, balance 100, goal 20, loss 50
    config.progression = {1, 2, 4, 8};
    return config;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST_CASE("plan: one run with the same amounts is the run's own distribution") {
    const RunFigures run = analyse_run(small_run());
    const PlanFigures plan = plan_runs(small_run(), 1, PlanMode::SameAmounts);
    REQUIRE(plan.distribution.size() == run.distribution.size());
    for (std::size_t i = 0; i < run.distribution.size(); ++i) {
        CHECK(plan.distribution[i].first == run.distribution[i].first);
        CHECK(plan.distribution[i].second == doctest::Approx(run.distribution[i].second));
    }
    CHECK(plan.error_bound >= 2 * run.error_bound);
}

TEST_CASE("plan: carried over, the figures are the same bits on one thread and on many") {
    PlanLimits one;
    one.jobs = 1;
    PlanLimits many;
    many.jobs = 4;
    const PlanFigures a = plan_runs(small_run(), 6, PlanMode::CarriedBalance, one);
    const PlanFigures b = plan_runs(small_run(), 6, PlanMode::CarriedBalance, many);
    CHECK(a.chains > 100);
    REQUIRE(a.distribution.size() == b.distribution.size());
    for (std::size_t i = 0; i < a.distribution.size(); ++i) {
        CHECK(a.distribution[i].first == b.distribution[i].first);
        CHECK(same_bits(a.distribution[i].second, b.distribution[i].second));
    }
    for (std::size_t k = 0; k < a.ruined_by.size(); ++k)
        CHECK(same_bits(a.ruined_by[k], b.ruined_by[k]));
    CHECK(same_bits(a.error_bound, b.error_bound));
    CHECK(same_bits(a.expected_final_balance, b.expected_final_balance));
}
