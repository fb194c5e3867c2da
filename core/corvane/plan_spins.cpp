// Error bound. The push bounds the error of the chance of every set of one run's totals by
// e; the positive and the negative part of the error of its vector are each the error of
// one set, so its 1-norm is at most 2e, the bound the powering starts from and carries
// through each product. Any set of totals after the runs is a sum of entries of the result,
// off by at most that carried bound plus the rounding of the sum.
#include "corvane/plan_spins.h"

#include <cfloat>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "corvane/chance_convolution.h"
#include "corvane/run_spread.h"

namespace corvane::exact {

namespace {

constexpr double kEps = DBL_EPSILON;

// The bound `value` rounded up past the rounding of forming it from `terms` terms.
double rounded_up(double value, std::uint64_t terms) {
    return value * (1.0 + static_cast<double>(terms + 4) * kEps);
}

std::vector<SpinQuantile> quantiles_of(
    const std::vector<std::pair<std::int64_t, double>>& distribution, double bound) {
    auto at = [&](double share) -> std::int64_t {
        double cumulative = 0;
        for (const auto& [spins, chance] : distribution) {
            cumulative += chance;
            if (cumulative >= share) return spins;
        }
        return -1;
    };
    std::vector<SpinQuantile> out;
    out.reserve(kSpinQuantiles.size());
    for (const double share : kSpinQuantiles)
        out.push_back({share, at(share), at(share - bound), at(share + bound)});
    return out;
}

}  // namespace

PlanSpins same_amounts_spins(const RunConfig& config, double expected_bets, std::uint64_t runs,
                             std::uint64_t max_states, std::uint64_t max_support,
                             const Progress& steps) {
    PushLimits push;
    push.max_states = max_states;
    push.max_work = kPlanSpinWork;
    const Spread one = run_spread(config, Measure::Spins, push, steps);
    if (one.distribution.empty()) throw std::logic_error("a run without a count of spins");
    Chances chances;
    chances.lowest = one.distribution.front().first;
    const auto span = static_cast<std::uint64_t>(one.distribution.back().first - chances.lowest);
    // Refused before the powering: its result holds span x runs + 1 totals.
    const double size = static_cast<double>(span) * static_cast<double>(runs) + 1.0;
    if (size > static_cast<double>(max_support)) {
        char held[32];
        std::snprintf(held, sizeof held, "%.0f", size);
        throw StateSpaceTooLarge(
            "the total spins of " + std::to_string(runs) + " runs could take " + held +
            " different values, more than the limit of " + std::to_string(max_support) +
            "; choose fewer runs (--runs) or a larger base unit (--base-unit)");
    }
    chances.mass.assign(span + 1, 0.0);
    chances.possible.assign(span + 1, 0);
    for (const auto& [spins, chance] : one.distribution) {
        const auto at = static_cast<std::size_t>(spins - chances.lowest);
        chances.mass[at] = chance;
        chances.possible[at] = 1;
    }
    chances.error = rounded_up(2.0 * one.error_bound, 1);
    const Chances after = convolution_power(chances, runs, [&] {
        if (steps) steps(0, 1);
    });
    PlanSpins spins;
    double norm = 0;
    for (std::size_t i = 0; i < after.mass.size(); ++i) {
        if (!after.possible[i]) continue;
        spins.distribution.emplace_back(after.lowest + static_cast<std::int64_t>(i), after.mass[i]);
        norm += after.mass[i];
    }
    const double summing =
        static_cast<double>(after.mass.size() + 1) * kEps * rounded_up(norm, after.mass.size());
    spins.error_bound = rounded_up(after.error + summing, 2);
    spins.quantiles = quantiles_of(spins.distribution, spins.error_bound);
    spins.mean = static_cast<double>(runs) * expected_bets;
    spins.mean_error = 2 * kEps * spins.mean;
    return spins;
}

}  // namespace corvane::exact
