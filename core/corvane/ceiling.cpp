// How the ceiling is found, and why its bounds hold.
//
// States are the balances start + j chips between the loss floor and the target; a
// balance the live run calls "Won" is worth 1, one at which no stake fits is worth 0 (the
// plan must stop there, short of the target). Staking k chips per number at state j
// leads to j + 23k with chance 13/37 and to j - 13k with chance 24/37. The best chance V
// is the fixed point of the Bellman operator
//     (T V)(j) = max over fitting k of  13/37 V(j + 23k) + 24/37 V(j - 13k).
// It is approached by Gauss-Seidel value iteration from V = 0 (from the top balance
// down, so a hit's landing is already this sweep's value), then refined by policy
// iteration: the greedy plan is evaluated by sweeps of its own chain and improved where
// another stake is better, until no stake is.
//
// The bounds. Let h(j) = j - j_lowest + 1, positive at every state and every landing (a
// stake the guard lets through never takes the balance below the floor: the guard's
// rounding is far below a cent). Whatever the stake k >= 1, the expected landing of h is
// h(j) - 13k/37 <= h(j) - 13/37, since the bet loses 13/37 of a per-number stake on
// average. Let V~ >= 0 be the computed values (0 where no stake fits) and r the largest
// (T V~ - V~)(j), rounding included. Then U = V~ + (37/13) r h satisfies U >= T U at
// every state (dropping h at the absorbing landings only lowers T U):
//     T U <= T V~ + (37/13) r (h - 13/37) <= V~ + r + (37/13) r h - r = U.
// Under any plan at all, even one that remembers the past or draws lots, U(balance) is
// then a supermartingale that is 1 at "Won", so P("Won" by spin n) <= E U(X_n) <= U(start)
// for every n: U(start) bounds every plan's chance from above. The same argument with
// the plan's own operator and -h gives its exact chance within (37/13) r_plan h(start)
// of V~(start), r_plan the largest |T_plan V~ - V~| (the plan stops with chance 1: a run of
// hits reaches the target from anywhere).
#include "corvane/ceiling.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <string>
#include <thread>

#include "corvane/live_chain.h"
#include "corvane/parallel.h"

namespace corvane::exact {

namespace {

constexpr double kHit = 13.0 / 37.0;
constexpr double kMiss = 24.0 / 37.0;
constexpr std::int64_t kHitChips = 23;   // chips won per chip staked per number
constexpr std::int64_t kMissChips = 13;  // chips lost per chip staked per number
// 1 / (expected loss per chip staked per number, in chips).
constexpr double kDriftInverse = 37.0 / 13.0;
// Rounding of one Bellman update (two products and a sum of values at most 1) and of the
// difference with the value it is compared with.
constexpr double kRounding = 4 * DBL_EPSILON;
// Value iteration stops at this change per sweep; policy iteration takes over.
constexpr double kRoughChange = 1e-13;
// Policy evaluation stops at this change per sweep; a stake replaces the plan's only
// when it is better by more than this.
constexpr double kFineChange = 1e-16;
constexpr double kBetter = 1e-15;
constexpr std::uint64_t kMostWork = 2'000'000'000;  // state-stake updates in all
constexpr int kMostRounds = 50;

struct Problem {
    Cents chip = 0, start = 0;
    std::int64_t lowest = 0;         // j of the lowest balance at or above the floor
    std::vector<std::int64_t> most;  // largest stake (chips per number) that fits; 0: none

    std::int64_t size() const { return static_cast<std::int64_t>(most.size()); }
    Cents balance(std::int64_t i) const { return start + (lowest + i) * chip; }
};

// The states and their stakes, by the live run's own guard: stake k chips per number is
// the progression's multiplier k at a base unit of one chip.
Problem set_up(const Amounts& amounts, std::optional<double> table_limit,
               std::uint64_t max_states) {
    if (amounts.base_unit <= 0) throw AmountError("the chip must be greater than zero");
    Problem problem;
    problem.chip = amounts.base_unit;
    problem.start = amounts.initial_balance;
    const Cents chip = amounts.base_unit;
    problem.lowest = -(std::max<Cents>(amounts.max_loss, 0) / chip);
    const std::int64_t top = (std::max<Cents>(amounts.goal, 0) + chip - 1) / chip;
    const std::uint64_t states = static_cast<std::uint64_t>(top - problem.lowest) + 1;
    if (states > max_states) {
        throw StateSpaceTooLarge("the ceiling needs " + std::to_string(states) +
                                 " balances, more than the limit of " + std::to_string(max_states) +
                                 "; choose a larger chip, smaller amounts or a higher limit");
    }
    // No stake above this many chips fits anywhere below the target.
    const std::int64_t widest = (amounts.goal + amounts.max_loss) / (13 * chip) + 1;
    RunConfig config{amounts, {}, 0, table_limit};
    for (std::int64_t k = 1; k <= widest; ++k) config.progression.push_back(k);
    const LiveRules rules(config);
    std::int64_t highest = top;  // the highest balance the live run does not call "Won"
    while (highest >= problem.lowest &&
           rules.outcome(problem.start + highest * chip, 0) == Outcome::Won)
        --highest;
    problem.most.assign(
        static_cast<std::size_t>(std::max<std::int64_t>(highest - problem.lowest + 1, 0)), 0);
    // The largest stake that fits grows with the balance.
    std::int64_t k = 0;
    for (std::int64_t i = 0; i < problem.size(); ++i) {
        const Cents balance = problem.balance(i);
        while (k < widest && rules.may_bet(balance, static_cast<std::size_t>(k))) ++k;
        problem.most[static_cast<std::size_t>(i)] = k;
    }
    return problem;
}

class Values {
  public:
    explicit Values(std::size_t n) : v_(n, 0.0) {}
    double at(std::int64_t i) const {
        if (i >= static_cast<std::int64_t>(v_.size())) return 1.0;  // "Won"
        if (i < 0) return 0.0;
        return v_[static_cast<std::size_t>(i)];
    }
    double& operator[](std::int64_t i) { return v_[static_cast<std::size_t>(i)]; }
    // The chance of "Won" after staking k chips per number at state i, then going on by V.
    double after(std::int64_t i, std::int64_t k) const {
        return kHit * at(i + kHitChips * k) + kMiss * at(i - kMissChips * k);
    }
    // The best stake at i (the smallest among equals) and its value; 0, 0 where none fits.
    std::pair<std::int64_t, double> best(std::int64_t i, std::int64_t most) const {
        std::int64_t chosen = 0;
        double value = 0;
        for (std::int64_t k = 1; k <= most; ++k) {
            const double here = after(i, k);
            if (chosen == 0 || here > value) chosen = k, value = here;
        }
        return {chosen, value};
    }

  private:
    std::vector<double> v_;
};

// A solve stopped because the progress report threw elsewhere; never seen by callers.
struct Abandoned {};

}  // namespace

Ceiling solve_ceiling(const Amounts& amounts, std::optional<double> table_limit,
                      std::uint64_t max_states, const SweepPulse& pulse) {
    const Problem problem = set_up(amounts, table_limit, max_states);
    const std::int64_t n = problem.size();
    Ceiling ceiling;
    ceiling.states = static_cast<std::uint64_t>(n);
    const std::int64_t start = -problem.lowest;
    if (start >= n) {  // the start is "Won" already
        ceiling.chance = ceiling.upper_bound = 1.0;
        return ceiling;
    }
    std::uint64_t actions = 1;
    for (const std::int64_t most : problem.most) actions += static_cast<std::uint64_t>(most);
    const std::uint64_t most_sweeps = std::max<std::uint64_t>(100, kMostWork / actions);

    Values values(static_cast<std::size_t>(n));
    for (std::uint64_t sweep = 0; sweep < most_sweeps; ++sweep) {
        double change = 0;
        for (std::int64_t i = n - 1; i >= 0; --i) {
            const double value = values.best(i, problem.most[static_cast<std::size_t>(i)]).second;
            change = std::max(change, std::abs(value - values[i]));
            values[i] = value;
        }
        ++ceiling.sweeps;
        if (pulse) pulse();
        if (change <= kRoughChange) break;
    }

    std::vector<std::int64_t> plan(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i)
        plan[static_cast<std::size_t>(i)] =
            values.best(i, problem.most[static_cast<std::size_t>(i)]).first;
    const std::uint64_t evaluation_sweeps =
        std::max<std::uint64_t>(100, kMostWork / static_cast<std::uint64_t>(2 * n));
    for (int round = 0; round < kMostRounds; ++round) {
        for (std::uint64_t sweep = 0; sweep < evaluation_sweeps; ++sweep) {
            double change = 0;
            for (std::int64_t i = n - 1; i >= 0; --i) {
                const std::int64_t k = plan[static_cast<std::size_t>(i)];
                const double value = k == 0 ? 0.0 : values.after(i, k);
                change = std::max(change, std::abs(value - values[i]));
                values[i] = value;
            }
            ++ceiling.sweeps;
            if (pulse) pulse();
            if (change <= kFineChange) break;
        }
        bool improved = false;
        for (std::int64_t i = 0; i < n; ++i) {
            std::int64_t& k = plan[static_cast<std::size_t>(i)];
            const auto [better, value] = values.best(i, problem.most[static_cast<std::size_t>(i)]);
            if (k != 0 && value > values.after(i, k) + kBetter) k = better, improved = true;
        }
        ++ceiling.rounds;
        if (!improved) break;
    }

    // The residuals of the values against the plan's operator and against T.
    double plan_residual = 0, bellman_residual = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int64_t k = plan[static_cast<std::size_t>(i)];
        const double own = k == 0 ? 0.0 : values.after(i, k);
        plan_residual = std::max(plan_residual, std::abs(own - values[i]));
        const double best = values.best(i, problem.most[static_cast<std::size_t>(i)]).second;
        bellman_residual = std::max(bellman_residual, best - values[i]);
        if (k != 0) ceiling.policy.emplace_back(problem.balance(i), k * problem.chip);
    }
    const double reach = kDriftInverse * static_cast<double>(start + 1) * (1 + kRounding);
    ceiling.chance = values[start];
    ceiling.error_bound = reach * (plan_residual + kRounding);
    const double upper = values[start] + reach * (std::max(bellman_residual, 0.0) + kRounding);
    ceiling.upper_bound = std::min(1.0, std::nextafter(upper, 2.0));
    return ceiling;
}

std::vector<Ceiling> solve_ceilings(const std::vector<Amounts>& each,
                                    std::optional<double> table_limit, std::uint64_t max_states,
                                    std::size_t jobs, const Progress& progress) {
    std::vector<Ceiling> ceilings(each.size());
    // The progress runs on the calling thread only: between the solves, and after each
    // sweep of a solve that runs there. Once it has thrown, every solve stops at its
    // next sweep (and parallel.h passes that first exception on).
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> stopped{false};
    std::atomic<std::uint64_t> finished{0};
    const Progress report =
        !progress ? Progress{} : Progress([&](std::uint64_t done, std::uint64_t total) {
            try {
                progress(done, total);
            } catch (...) {
                stopped.store(true);
                throw;
            }
        });
    const SweepPulse pulse = [&] {
        if (stopped.load()) throw Abandoned();
        if (report && std::this_thread::get_id() == caller) report(finished.load(), each.size());
    };
    parallel::for_each_index(
        each.size(), jobs,
        [&](std::size_t i) {
            ceilings[i] = solve_ceiling(each[i], table_limit, max_states, pulse);
            ++finished;
        },
        report);
    return ceilings;
}

}  // namespace corvane::exact
