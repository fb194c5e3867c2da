/*
 * Turns a run configuration into exact probabilities and the bound on their error. The rules are
 * expanded into a chain over the balances at which a streak starts, its linear system is solved
 * for the expected visits to each of them, and one pass over the visits gathers outcomes, final
 * balances and bets. The solver's residual and an allowance for rounding then make up the bound. A
 * warm start carries the visits of one call into the next: it is read before the solve and
 * overwritten after it.
 */
#include "corvane/live_chain.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstdlib>
#include <map>

#include "corvane/chain_solvers.h"
#include "corvane/streak_chain.h"

namespace corvane::exact {

using streaks::kProgressTotal;
using streaks::rounding_allowance;

namespace {

// The visits `warm` holds, at the balances of `chain` (both in increasing order).
std::vector<double> at_balances(const WarmStart& warm, const streaks::Chain& chain) {
    // A single forward merge: `from` does not move back, so both lists must increase. Warm
    // balances {100, 300} against chain balances {100, 200, 300} give {v0, 0, v1}.
    std::vector<double> visits(chain.size(), 0.0);
    std::size_t from = 0;
    for (std::size_t s = 0; s < chain.size(); ++s) {
        while (from < warm.balance.size() && warm.balance[from] < chain.balance[s]) ++from;
        if (from == warm.balance.size()) break;
        if (warm.balance[from] == chain.balance[s]) visits[s] = warm.visits[from];
    }
    return visits;
}

}  // namespace

RunFigures analyse_run(const RunConfig& config, std::uint64_t max_states, const Progress& report,
                       WarmStart* warm) {
    // Bad configurations throw here, before any progress is reported.
    const LiveRules rules(config);
    // The stages estimate their share of the work; the caller sees it only grow.
    std::uint64_t shown = 0;
    const Progress progress =
        !report ? Progress{} : Progress([&](std::uint64_t done, std::uint64_t total) {
            shown = std::max(shown, done);
            report(shown, total);
        });
    if (progress) progress(0, kProgressTotal);
    const streaks::Chain chain = streaks::build_chain(rules, max_states, progress);
    if (progress) progress(kProgressTotal / 5, kProgressTotal);
    std::vector<double> guess;
    if (warm && !warm->balance.empty()) guess = at_balances(*warm, chain);
    const streaks::Solution solution = streaks::solve(chain, progress, guess);
    // Replaced only once the solve has returned, so an exception before this leaves the earlier
    // visits intact.
    if (warm) {
        warm->balance = chain.balance;
        warm->visits = solution.visits;
    }
    if (progress) progress(kProgressTotal * 9 / 10, kProgressTotal);

    RunFigures figures;
    figures.states = chain.states;
    figures.streak_starts = chain.size();
    figures.method = solution.method;
    figures.sweeps = solution.sweeps;

    std::map<Cents, long double> finals;
    std::array<long double, 4> outcomes{};
    long double below = 0, bets = 0, visits_total = 0;
    for (std::size_t s = 0; s < chain.size(); ++s) {
        const long double v = solution.visits[s];
        visits_total += v;
        bets += v * chain.spins[s];
        if (chain.stop_weight[s] == 0.0) continue;
        // Expected visits times the chance of stopping per visit: 2 visits at a weight of 0.25 add
        // 0.5.
        const long double mass = v * chain.stop_weight[s];
        const Cents balance = chain.stop_balance[s];
        finals[balance] += mass;
        // The outcome also depends on the index, which `finals` merges away, so it has to be
        // decided here.
        outcomes[static_cast<int>(rules.outcome(balance, chain.stop_index[s]))] += mass;
        if (balance < rules.start()) below += mass;
    }
    long double mean = 0;
    figures.distribution.reserve(finals.size());
    for (const auto& [balance, mass] : finals) {
        mean += mass * static_cast<long double>(balance);
        figures.distribution.emplace_back(balance, static_cast<double>(mass));
    }
    for (int w = 0; w < 4; ++w) figures.outcomes[w] = static_cast<double>(outcomes[w]);
    figures.below_start = static_cast<double>(below);
    figures.expected_final_balance = static_cast<double>(mean);
    figures.expected_bets = static_cast<double>(bets);

    const double rounding =
        rounding_allowance(chain, static_cast<double>(visits_total)) +
        static_cast<double>(static_cast<long double>(chain.size() + finals.size()) * LDBL_EPSILON);
    // A negative residual means the solver supplied none, so it is computed from the visits.
    const double residual = solution.residual >= 0.0
                                ? solution.residual
                                : streaks::residual_norm(chain, solution.visits);
    figures.error_bound = residual + rounding + DBL_EPSILON;
    // The map is ordered, so the largest magnitude sits at one end: -500 and 300 give 500.
    const Cents widest = finals.empty() ? 0
                                        : std::max(std::abs(finals.begin()->first),
                                                   std::abs(finals.rbegin()->first));
    figures.mean_bound = figures.error_bound * static_cast<double>(widest);
    if (progress) progress(kProgressTotal, kProgressTotal);
    return figures;
}

}  // namespace corvane::exact
