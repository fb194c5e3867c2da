// The plan of a run played several times in a row: one run is the run itself, the figures
// do not depend on the number of threads solving the chains (also on Windows), and the
// convolutions behind it keep their bounds.
#include <doctest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "corvane/chance_convolution.h"
#include "corvane/live_sampler.h"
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
    CHECK(a.starts > 100);
    CHECK(a.chains < a.starts);  // grouped by their chain up to a shift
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

namespace {

// Chances over `length` indices, every `gap`-th one unreachable (many runs of reachable
// indices when gap is 2), with uneven weights that sum to 1.
Chances uneven(std::size_t length, std::size_t gap, std::int64_t lowest) {
    Chances c;
    c.lowest = lowest;
    c.mass.assign(length, 0.0);
    c.possible.assign(length, 0);
    double total = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (i % gap == gap - 1 && i + 1 < length) continue;
        c.possible[i] = 1;
        c.mass[i] = 1.0 + static_cast<double>((i * 7919) % 101) + (i < 3 ? 1e6 : 0.0);
        total += c.mass[i];
    }
    for (double& m : c.mass) m /= total;
    c.error = 1e-15;
    return c;
}

// The plain sum of products, and the bound on its own rounding.
std::vector<double> plain_product(const Chances& a, const Chances& b) {
    std::vector<double> out(a.mass.size() + b.mass.size() - 1, 0.0);
    for (std::size_t i = 0; i < a.mass.size(); ++i)
        for (std::size_t j = 0; j < b.mass.size(); ++j) out[i + j] += a.mass[i] * b.mass[j];
    return out;
}

void check_against_plain(const Chances& a, const Chances& b) {
    const Chances found = convolve(a, b);
    const std::vector<double> plain = plain_product(a, b);
    REQUIRE(found.mass.size() == plain.size());
    CHECK(found.lowest == a.lowest + b.lowest);
    double gap = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        gap += std::fabs(found.mass[i] - plain[i]);
        CHECK((found.possible[i] != 0) == (plain[i] > 0));
        if (!found.possible[i]) CHECK(found.mass[i] == 0.0);
        CHECK(found.mass[i] >= 0.0);
    }
    // The input errors are carried, so the bound holds the gap to the plain sum with room,
    // and is not far above what the rounding can do.
    const double plain_rounding = static_cast<double>(a.mass.size()) * 2.3e-16;
    CHECK(gap <= found.error + plain_rounding);
    CHECK(found.error >= a.error + b.error);
    CHECK(found.error < 1e-9);
}

}  // namespace

TEST_CASE("convolution: direct and transformed sums both within their bound of the plain sum") {
    SUBCASE("short: summed directly") { check_against_plain(uneven(40, 3, -5), uneven(25, 4, 2)); }
    SUBCASE("long: through the transform") {
        check_against_plain(uneven(5000, 3, -70), uneven(3000, 5, 10));
    }
    SUBCASE("long, the same vector twice: one transform squared") {
        const Chances a = uneven(6000, 3, 0);
        check_against_plain(a, a);
    }
    SUBCASE("reachable sums in thousands of runs: counted through the transform") {
        check_against_plain(uneven(5000, 2, 0), uneven(5001, 2, 0));
    }
}

TEST_CASE("convolution: a power is the product taken again and again") {
    const Chances one = uneven(30, 4, -10);
    Chances by_hand = one;
    for (int k = 2; k <= 13; ++k) by_hand = convolve(by_hand, one);
    const Chances powered = convolution_power(one, 13);
    REQUIRE(powered.mass.size() == by_hand.mass.size());
    CHECK(powered.lowest == 13 * one.lowest);
    double gap = 0;
    for (std::size_t i = 0; i < powered.mass.size(); ++i) {
        gap += std::fabs(powered.mass[i] - by_hand.mass[i]);
        CHECK(powered.possible[i] == by_hand.possible[i]);
    }
    CHECK(gap <= powered.error + by_hand.error);
    CHECK(convolution_power(one, 1).mass == one.mass);
}

TEST_CASE("plan: the same amounts by powering agree with the runs summed one by one") {
    PlanLimits plain;
    plain.one_by_one = true;
    const PlanFigures fast = plan_runs(small_run(), 50, PlanMode::SameAmounts);
    const PlanFigures slow = plan_runs(small_run(), 50, PlanMode::SameAmounts, plain);
    REQUIRE(fast.distribution.size() == slow.distribution.size());
    const double both = fast.error_bound + slow.error_bound;
    for (std::size_t i = 0; i < fast.distribution.size(); ++i) {
        CHECK(fast.distribution[i].first == slow.distribution[i].first);
        CHECK(std::fabs(fast.distribution[i].second - slow.distribution[i].second) <= both);
    }
    CHECK(std::fabs(fast.ahead - slow.ahead) <= both);
}

TEST_CASE("sampling: a histogram's quantile is the sorted values' entry at floor(share n)") {
    const std::vector<std::vector<std::int64_t>> cases = {
        {5}, {3, 1, 2}, {7, 7, 7, 1}, {4, -2, 9, 9, 0, 4, 4, 12, -2, 3}, {1, 2}};
    for (const auto& values : cases) {
        Histogram counts;
        for (const std::int64_t v : values) ++counts[v];
        std::vector<std::int64_t> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        for (const double share : {0.0, 0.05, 0.5, 0.95, 0.999, 1.0}) {
            const std::size_t at =
                std::min(sorted.size() - 1,
                         static_cast<std::size_t>(share * static_cast<double>(sorted.size())));
            CHECK(histogram_quantile(counts, share) == sorted[at]);
        }
    }
    CHECK(histogram_quantile({}, 0.5) == 0);
}
