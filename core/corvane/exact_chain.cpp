// How the chain is solved.
//
// A state is (balance b, progression index i). From a playable state a win (p = 13/37)
// leads to (b + 23 m_i u, 0) and a loss (q = 24/37) to (b - 13 m_i u, i + 1), u the base
// unit; a state whose guard fails is absorbing. So for the chance x of reaching the
// target
//     x(b, i) = p x(b + 23 m_i u, 0) + q x(b - 13 m_i u, i + 1).
// Neither value iteration nor a general sparse solve is needed. Within a losing streak
// the index only grows, and a win always returns to index 0, so a streak started at
// (b, 0) is a fixed path: after k losses the balance is b - 13 u S_k (S_k = m_0 + ... +
// m_{k-1}), spin k is played while b - 13 u S_{k+1} >= floor, and its win lands on
// (b - 13 u S_{k+1} + 36 m_k u, 0). That lands ABOVE b for every k: the net gain of a
// streak ended by a win is 23, 10, 20, 17, 24, 28, 39, ... base units, i.e.
// 10 F_{k+1} - 13 F_k + 13 > 0 with the plain Fibonacci numbers F. Eliminating the
// in-streak states therefore leaves a system over the index-0 states in which each
// value depends only on values at strictly larger balances: a triangular system.
//   - Back-substitution from the highest balance down gives every x exactly, up to the
//     rounding of the arithmetic, with no convergence question and one pass of work.
//   - Pushing probability mass up from the start in increasing balance order visits
//     each index-0 state once, after all its predecessors, and so gives the chance of
//     every final balance, the expected number of spins, and the reachable-state search
//     itself in the same pass.
// The two passes compute the target chance independently; they agree to within the
// a priori rounding bound below, which the tests check.
//
// Rounding. All sums are of non-negative terms in long double. A value (or a mass) at
// depth d of the index-0 chain carries a relative error of at most d * gamma with
// gamma = 3 (K + 3) eps/2, K the longest streak; the depth is at most (target - start)
// / (10 u) because every step gains 10 base units at least. For the standard amounts
// this is below 1e-13, far inside the 1e-9 asked of the figures.
#include "corvane/exact_chain.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace corvane::exact {

namespace {

constexpr long double kWin = 13.0L / 37.0L;
constexpr long double kLoss = 24.0L / 37.0L;
constexpr Cents kPockets = 13;  // numbers staked on each spin
constexpr Cents kReturn = 36;   // a winning number pays its stake 36 times back

std::string describe(double amount) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", amount);
    return text;
}

// The progression and everything that depends only on the streak length k, up to the
// first k that no balance below the target can reach.
struct Streaks {
    std::vector<Cents> multiplier;        // m_k
    std::vector<Cents> lost_after;        // 13 u S_{k+1}: stakes of spins 0..k together
    std::vector<long double> win_at;      // q^k p: chance that the streak ends by a win at k
    std::vector<long double> reach;       // q^k: chance that spin k (or the stop) is reached
    std::vector<long double> spins_upto;  // 1 + q + ... + q^{k-1}: expected spins of k spins

    Cents unit;

    Streaks(Cents base_unit, Cents span) : unit(base_unit) {
        Cents current = 1, following = 1, staked = 0;
        long double q_power = 1.0L, spins = 0.0L;
        while (true) {
            multiplier.push_back(current);
            reach.push_back(q_power);
            spins_upto.push_back(spins);
            win_at.push_back(q_power * kWin);
            staked += kPockets * unit * current;
            lost_after.push_back(staked);
            if (staked > span) break;  // spin k never fits: every streak stops by here
            spins += q_power;
            q_power *= kLoss;
            current = std::exchange(following, current + following);
        }
    }

    // Number of spins played by a streak that starts at balance b (b - floor given):
    // spin k is played while the stakes of spins 0..k fit above the floor.
    std::size_t length(Cents above_floor) const {
        std::size_t k = 0;
        while (lost_after[k] <= above_floor) ++k;
        return k;
    }

    // Where a streak that starts at `balance` lands when spin k wins.
    Cents landing(Cents balance, std::size_t k) const {
        return balance - lost_after[k] + kReturn * unit * multiplier[k];
    }
};

struct Pending {
    long double mass = 0.0L;
    std::uint32_t depth = 0;
};

void check_bound(std::uint64_t states, std::uint64_t max_states) {
    if (states > max_states) {
        throw StateSpaceTooLarge("the run reaches more than " + std::to_string(max_states) +
                                 " states (the limit); choose a larger base unit, smaller "
                                 "amounts or a higher --max-states");
    }
}

// The run's amounts in cents: the base unit, the start, the floor the loss limit sets and
// the target the goal sets.
struct Bounds {
    Cents unit, start, floor, target;
};

// Progress over the two passes, each counted in base units of balance up to `window`.
class PassProgress {
  public:
    PassProgress(const Bounds& bounds, const Progress& progress)
        : window_(bounds.target > bounds.start
                      ? static_cast<std::uint64_t>((bounds.target - bounds.start) / bounds.unit) + 1
                      : 1),
          progress_(progress) {}

    void operator()(std::uint64_t done) const {
        if (progress_) progress_(std::min(done, 2 * window_), 2 * window_);
    }
    std::uint64_t window() const { return window_; }

  private:
    std::uint64_t window_;
    const Progress& progress_;
};

// What the forward pass finds: where the runs end and how likely, the index-0 states below
// the target, and what the rounding bound needs.
struct ForwardPass {
    std::map<Cents, long double> finals;  // absorbing balance -> chance of ending there
    std::vector<Cents> starts;            // index-0 states below the target, ascending
    std::uint32_t depth = 0;
    std::size_t longest = 0;
    long double spins = 0.0L;
    std::uint64_t states = 0;
};

// Forward pass: expand index-0 states in increasing balance order. Every state that leads
// to one has a smaller balance, so its mass is complete when it is taken.
ForwardPass forward_pass(const Bounds& bounds, const Streaks& streaks, std::uint64_t max_states,
                         const PassProgress& report) {
    const auto [unit, start, floor, target] = bounds;
    ForwardPass found;
    std::map<Cents, Pending> pending;  // index-0 states reached but not yet expanded
    report(0);

    if (start >= target) {
        found.finals[start] = 1.0L;  // goal already met: no spin is played
        found.states = 1;
    } else {
        pending[start] = Pending{1.0L, 0};
    }

    while (!pending.empty()) {
        const auto [balance, here] = *pending.begin();
        pending.erase(pending.begin());
        found.starts.push_back(balance);
        found.depth = std::max(found.depth, here.depth);

        const std::size_t played = streaks.length(balance - floor);
        found.longest = std::max(found.longest, played);
        for (std::size_t k = 0; k < played; ++k) {
            const Cents landed = streaks.landing(balance, k);
            const long double mass = here.mass * streaks.win_at[k];
            if (landed >= target) {
                auto [it, fresh] = found.finals.try_emplace(landed, 0.0L);
                it->second += mass;
                if (fresh) ++found.states;
                found.depth = std::max<std::uint32_t>(found.depth, here.depth + 1);
            } else {
                Pending& next = pending[landed];
                next.mass += mass;
                next.depth = std::max(next.depth, here.depth + 1);
            }
        }
        const Cents stopped = played == 0 ? balance : balance - streaks.lost_after[played - 1];
        found.finals[stopped] += here.mass * streaks.reach[played];
        found.spins += here.mass * streaks.spins_upto[played];
        found.states += played + 1;  // the streak's playable states and where it stops
        check_bound(found.states, max_states);
        if (found.starts.size() % 4096 == 0)
            report(static_cast<std::uint64_t>((balance - start) / unit));
    }
    report(report.window());
    return found;
}

// Backward pass: the chance of reaching the target from each index-0 state, from the
// highest balance down, so every value it needs is already known.
std::vector<long double> backward_pass(const Bounds& bounds, const Streaks& streaks,
                                       const std::vector<Cents>& starts,
                                       const PassProgress& report) {
    std::vector<long double> value(starts.size());
    for (std::size_t n = starts.size(); n-- > 0;) {
        const Cents balance = starts[n];
        const std::size_t played = streaks.length(balance - bounds.floor);
        long double x = 0.0L;
        for (std::size_t k = 0; k < played; ++k) {
            const Cents landed = streaks.landing(balance, k);
            long double after = 1.0L;
            if (landed < bounds.target) {
                const auto at = std::lower_bound(
                    starts.begin() + static_cast<std::ptrdiff_t>(n) + 1, starts.end(), landed);
                after = value[static_cast<std::size_t>(at - starts.begin())];
            }
            x += streaks.win_at[k] * after;
        }
        value[n] = x;
        if (n % 4096 == 0)
            report(report.window() +
                   static_cast<std::uint64_t>((starts.back() - balance) / bounds.unit));
    }
    return value;
}

// The figures from both passes, with the a priori rounding bound of the file's header.
Figures figures_of(const Bounds& bounds, const ForwardPass& found,
                   const std::vector<long double>& value) {
    Figures figures{};
    figures.states = found.states;
    long double reached = 0.0L, mean = 0.0L;
    figures.distribution.reserve(found.finals.size());
    for (const auto& [balance, mass] : found.finals) {
        if (balance >= bounds.target) reached += mass;
        mean += mass * static_cast<long double>(balance);
        figures.distribution.emplace_back(balance, static_cast<double>(mass));
    }
    figures.probability = found.starts.empty() ? 1.0 : static_cast<double>(value.front());
    figures.probability_forward = static_cast<double>(reached);
    figures.expected_final_balance = static_cast<double>(mean);
    figures.expected_spins = static_cast<double>(found.spins);
    figures.streak_starts = found.starts.size();
    const long double gamma = 3.0L * static_cast<long double>(found.longest + 3) * LDBL_EPSILON / 2;
    figures.error_bound =
        static_cast<double>(static_cast<long double>(found.depth + found.finals.size()) * gamma) +
        DBL_EPSILON;
    return figures;
}

}  // namespace

Cents to_cents(double amount, const char* name) {
    if (!std::isfinite(amount)) {
        throw AmountError(std::string(name) + " must be a finite amount, not " + describe(amount));
    }
    if (std::fabs(amount) > kLargestAmount) {
        throw AmountError(std::string(name) + " = " + describe(amount) + " is too large (at most " +
                          describe(kLargestAmount) + ")");
    }
    // Division is correctly rounded, so cents / 100.0 is the double nearest to the exact
    // amount in cents: equality means `amount` is that many cents as it would be typed.
    const Cents cents = std::llround(amount * 100.0);
    if (static_cast<double>(cents) / 100.0 != amount) {
        throw AmountError(std::string(name) + " = " + describe(amount) +
                          " is not a whole number of cents");
    }
    return cents;
}

Figures analyse(const Amounts& amounts, std::uint64_t max_states, const Progress& progress) {
    if (amounts.base_unit <= 0) throw AmountError("base_unit must be greater than zero");
    const Bounds bounds{amounts.base_unit, amounts.initial_balance,
                        amounts.initial_balance - amounts.max_loss,
                        amounts.initial_balance + amounts.goal};
    const Streaks streaks(bounds.unit, std::max<Cents>(bounds.target - bounds.floor, 0));
    const PassProgress report(bounds, progress);

    const ForwardPass found = forward_pass(bounds, streaks, max_states, report);
    const std::vector<long double> value = backward_pass(bounds, streaks, found.starts, report);
    Figures figures = figures_of(bounds, found, value);
    report(2 * report.window());
    return figures;
}

}  // namespace corvane::exact
