// A configured live run played several times in a row, by its final-balance distributions.
//
// Every balance the runs reach lies on the grid start + j x base unit (a stake is 13 and a
// payout 36 base units times a whole multiplier), so the bankroll's distribution after k
// runs is a vector pi_k over a range of j. A run is a kernel T: row b of T is the
// distribution of the final balance of a run that starts at b (the same row shifted to b
// with the same amounts each time; the chain of a run starting at b when the balance is
// carried over; the row that stays at b for a ruined player, who plays no more). Then
// pi_k = pi_{k-1} T, computed from the first run on, source balance by source balance in
// increasing order: the chains may be solved on any number of threads, the sums are always
// formed in the same order, so the figures do not depend on the threads.
//
// Error bound. Each run's chain reports a bound eps_b on the error of the chance of every
// set of its final balances, so the 1-norm of the error of its row is at most 2 eps_b (the
// positive and the negative parts of the error are each the error of one set). Write ~ for
// what is computed. Then
//     pi~_k - pi_k = [fl(pi~_{k-1} T~) - pi~_{k-1} T~] + pi~_{k-1} (T~ - T)
//                    + (pi~_{k-1} - pi_{k-1}) T,
// and, T having non-negative rows that sum to 1, ||x T||_1 <= ||x||_1, so
//     E_k <= E_{k-1} + sum_b |pi~_{k-1}(b)| (2 eps_b + gamma_n ||T~_b||_1),
// with E_k a bound on ||pi~_k - pi_k||_1, E_0 = 0, and gamma_n = n eps (eps the machine
// epsilon, n - 1 the source balances summed into one entry) the rounding of those sums.
// The chance of any set of bankrolls after k runs is a sum of entries of pi~_k, so its error
// is at most E_k plus the rounding of that sum, gamma_N ||pi~_k||_1 over its N entries; the
// largest of these over the runs bounds every probability reported. An expectation of a
// function f of the bankroll is off by at most max |f| E_k plus its own rounding. The bounds
// themselves are rounded up by a few epsilons at each step.
//
// With the same amounts each time every row is the first run's, so pi_K is that row
// convolved with itself K times: chance_convolution.h powers it by repeated squaring and
// carries its own bound of the same kind. Carried over, the starts whose chains are one
// chain shifted share one solved row.
#include "corvane/run_plan.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "corvane/chain_shift.h"
#include "corvane/chance_convolution.h"
#include "corvane/parallel.h"

namespace corvane::exact {

namespace {

constexpr double kEps = DBL_EPSILON;
constexpr std::uint64_t kProgressPerRun = 1000;

// One run's final balances, in grid steps from its start, with their chances.
struct Row {
    std::vector<std::pair<std::int64_t, double>> entries;
    std::int64_t lowest = 0, highest = 0;
    double error = 0;  // bound on the 1-norm of the error of the chances
    double norm = 0;   // bound on the sum of |chance|
};

// The bound `value` rounded up past the rounding of forming it from `terms` terms.
double rounded_up(double value, std::uint64_t terms) {
    return value * (1.0 + static_cast<double>(terms + 4) * kEps);
}

Row row_of(const RunFigures& figures, Cents start, Cents step) {
    Row row;
    row.entries.reserve(figures.distribution.size());
    double norm = 0;
    for (const auto& [balance, chance] : figures.distribution) {
        if (chance == 0.0) continue;
        const Cents moved = balance - start;
        if (moved % step != 0) throw std::logic_error("a final balance off the grid of base units");
        row.entries.emplace_back(moved / step, chance);
        norm += std::fabs(chance);
    }
    if (row.entries.empty()) throw std::logic_error("a run without final balances");
    row.lowest = row.entries.front().first;
    row.highest = row.entries.back().first;
    row.error = rounded_up(2.0 * figures.error_bound, 1);
    row.norm = rounded_up(norm, row.entries.size());
    return row;
}

RunConfig starting_at(const RunConfig& config, Cents balance) {
    RunConfig moved = config;
    moved.amounts.initial_balance = balance;
    return moved;
}

std::string cents_text(Cents cents) {
    const Cents whole = std::llabs(cents);
    std::string text = std::to_string(whole / 100) + "." + std::to_string(whole % 100 / 10) +
                       std::to_string(whole % 10);
    return cents < 0 ? "-" + text : text;
}

// The plan as it stands after some runs: the bankroll's chances over the grid index range
// [lowest, lowest + mass.size()), the index j meaning start + j x step.
class Plan {
  public:
    Plan(const RunConfig& config, PlanMode mode, const PlanLimits& limits)
        : config_(config), mode_(mode), limits_(limits) {}

    const Amounts& amounts() const { return config_.amounts; }
    Cents balance(std::int64_t j) const {
        return config_.amounts.initial_balance + j * config_.amounts.base_unit;
    }
    bool plays(std::int64_t j) const {
        return mode_ == PlanMode::SameAmounts || balance(j) >= config_.amounts.max_loss;
    }

    void set_first(const RunFigures& first) {
        first_ = row_of(first, config_.amounts.initial_balance, config_.amounts.base_unit);
        if (mode_ == PlanMode::CarriedBalance) {
            const Cents start = config_.amounts.initial_balance;
            chains_.emplace(key_of(start), rows_.size());
            row_at_.emplace(start, rows_.size());
            rows_.push_back(first_);
        }
        run_error_ = first.error_bound;
    }

    // The chains of the starting balances this run reaches for the first time: each start
    // takes the row of its chain up to a shift, solving only the chains not met before.
    void solve_new_starts(std::uint64_t run, const Progress& report) {
        if (mode_ == PlanMode::SameAmounts) return;
        std::vector<Cents> starts;
        for (std::size_t i = 0; i < mass_.size(); ++i) {
            const std::int64_t j = lowest_ + static_cast<std::int64_t>(i);
            if (mass_[i] != 0.0 && plays(j) && row_at_.find(balance(j)) == row_at_.end())
                starts.push_back(balance(j));
        }
        std::vector<std::string> keys(starts.size());
        parallel::for_each_index(starts.size(), limits_.jobs,
                                 [&](std::size_t i) { keys[i] = key_of(starts[i]); });
        std::vector<Cents> unsolved;  // one start of each chain not solved yet
        for (std::size_t i = 0; i < starts.size(); ++i) {
            const auto [at, added] = chains_.emplace(keys[i], rows_.size() + unsolved.size());
            if (added) unsolved.push_back(starts[i]);
            row_at_.emplace(starts[i], at->second);
        }
        if (rows_.size() + unsolved.size() > limits_.max_chains) {
            throw StateSpaceTooLarge(
                "run " + std::to_string(run) + " would need more than " +
                std::to_string(limits_.max_chains) +
                " different run chains (the limit on chains solved); choose fewer runs "
                "(--runs) or a larger base unit (--base-unit)");
        }
        std::vector<Row> solved(unsolved.size());
        std::vector<double> bounds(unsolved.size());
        const Cents step = config_.amounts.base_unit;
        parallel::for_each_index(
            unsolved.size(), limits_.jobs,
            [&](std::size_t i) {
                const RunFigures figures = analyse_run(starting_at(config_, unsolved[i]),
                                                       limits_.max_states, parallel::stop_points());
                solved[i] = row_of(figures, unsolved[i], step);
                bounds[i] = figures.error_bound;
            },
            report);
        for (std::size_t i = 0; i < unsolved.size(); ++i) {
            run_error_ = std::max(run_error_, bounds[i]);
            rows_.push_back(std::move(solved[i]));
        }
    }

    // The products of chances the next run sums: each reachable bankroll that plays
    // contributes its row's entries.
    double next_work() const {
        double work = 0;
        for (std::size_t i = 0; i < mass_.size(); ++i) {
            const std::int64_t j = lowest_ + static_cast<std::int64_t>(i);
            if (mass_[i] != 0.0)
                work += plays(j) ? static_cast<double>(row(j).entries.size()) : 1.0;
        }
        return work;
    }

    // One more run: pi_k = pi_{k-1} T, and the error bound carried along.
    void play(std::uint64_t run) {
        std::int64_t low = 0, high = 0;
        bool any = false;
        for (std::size_t i = 0; i < mass_.size(); ++i) {
            if (mass_[i] == 0.0) continue;
            const std::int64_t j = lowest_ + static_cast<std::int64_t>(i);
            const std::int64_t from = plays(j) ? j + row(j).lowest : j;
            const std::int64_t to = plays(j) ? j + row(j).highest : j;
            low = any ? std::min(low, from) : from;
            high = any ? std::max(high, to) : to;
            any = true;
        }
        check_support(static_cast<std::uint64_t>(high - low) + 1, run);
        std::vector<double> next(static_cast<std::size_t>(high - low) + 1, 0.0);
        double spread = 0, weight = 0;
        std::uint64_t sources = 0;
        for (std::size_t i = 0; i < mass_.size(); ++i) {
            const double m = mass_[i];
            if (m == 0.0) continue;
            ++sources;
            const std::int64_t j = lowest_ + static_cast<std::int64_t>(i);
            if (!plays(j)) {
                next[static_cast<std::size_t>(j - low)] += m;
                weight += std::fabs(m);
                continue;
            }
            const Row& r = row(j);
            for (const auto& [moved, chance] : r.entries)
                next[static_cast<std::size_t>(j + moved - low)] += m * chance;
            spread += std::fabs(m) * r.error;
            weight += std::fabs(m) * r.norm;
        }
        const double gamma = static_cast<double>(sources + 1) * kEps;
        error_ = rounded_up(
            error_ + rounded_up(spread, sources) + gamma * rounded_up(weight, sources), 3);
        mass_ = std::move(next);
        lowest_ = low;
        reported_ = std::max(reported_, error_ + summing_error());
    }

    // The chance, as summed, of the bankrolls that can no longer start a run.
    double ruined() const {
        if (mode_ == PlanMode::SameAmounts) return 0.0;
        double sum = 0;
        for (std::size_t i = 0; i < mass_.size(); ++i)
            if (!plays(lowest_ + static_cast<std::int64_t>(i))) sum += mass_[i];
        return sum;
    }

    // A bound on the rounding of any sum of entries of the present distribution.
    double summing_error() const {
        double norm = 0;
        for (const double m : mass_) norm += std::fabs(m);
        return static_cast<double>(mass_.size() + 1) * kEps * rounded_up(norm, mass_.size());
    }

    const std::vector<double>& mass() const { return mass_; }
    const Row& first_row() const { return first_; }
    std::int64_t lowest() const { return lowest_; }
    double error() const { return error_; }
    double reported() const { return reported_; }
    double run_error() const { return run_error_; }
    std::uint64_t chains() const {
        return mode_ == PlanMode::SameAmounts ? 1 : static_cast<std::uint64_t>(rows_.size());
    }
    std::uint64_t starts() const {
        return mode_ == PlanMode::SameAmounts ? 1 : static_cast<std::uint64_t>(row_at_.size());
    }

    void check_support(std::uint64_t size, std::uint64_t run) const {
        if (size > limits_.max_support) {
            throw StateSpaceTooLarge(
                "after run " + std::to_string(run) + " the bankroll could take " +
                std::to_string(size) + " different values, more than the limit of " +
                std::to_string(limits_.max_support) +
                "; choose fewer runs (--runs), a larger base unit (--base-unit) or smaller "
                "amounts");
        }
    }

  private:
    const Row& row(std::int64_t j) const {
        return mode_ == PlanMode::SameAmounts ? first_ : rows_[row_at_.at(balance(j))];
    }
    std::string key_of(Cents start) const {
        return limits_.one_by_one ? "at " + std::to_string(start) : shift_key(config_, start);
    }

    const RunConfig& config_;
    PlanMode mode_;
    const PlanLimits& limits_;
    Row first_;
    // Carried over only: the rows solved, each chain's row by its key, each start's row.
    std::vector<Row> rows_;
    std::unordered_map<std::string, std::size_t> chains_;
    std::unordered_map<Cents, std::size_t> row_at_;
    std::vector<double> mass_{1.0};
    std::int64_t lowest_ = 0;
    double error_ = 0;     // E_k
    double reported_ = 0;  // largest bound on a reported probability so far
    double run_error_ = 0;
};

std::vector<PlanQuantile> quantiles_of(const std::vector<std::pair<Cents, double>>& distribution,
                                       double bound) {
    // The smallest bankroll whose cumulative chance reaches `share` (the largest when none
    // does). Any true cumulative chance is within `bound` of the computed one, so the true
    // quantile lies between the computed ones at share - bound and share + bound.
    auto at = [&](double share) {
        double cumulative = 0;
        for (const auto& [balance, chance] : distribution) {
            cumulative += chance;
            if (cumulative >= share) return balance;
        }
        return distribution.back().first;
    };
    std::vector<PlanQuantile> out;
    for (const double share : kPlanQuantiles)
        out.push_back({share, at(share), at(share - bound), at(share + bound)});
    return out;
}

std::string figure_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

Chances chances_of(const Row& row) {
    Chances one;
    one.lowest = row.lowest;
    const auto length = static_cast<std::size_t>(row.highest - row.lowest) + 1;
    one.mass.assign(length, 0.0);
    one.possible.assign(length, 0);
    for (const auto& [moved, chance] : row.entries) {
        const auto at = static_cast<std::size_t>(moved - row.lowest);
        one.mass[at] = chance;
        one.possible[at] = 1;
    }
    one.error = row.error;
    return one;
}

// The same amounts each run: the first run's row powered, the figures read off the result.
void powered(const Plan& plan, const RunFigures& first, std::uint64_t runs,
             const Progress& progress, PlanFigures& figures) {
    std::uint64_t steps = 0, done = 0;
    for (std::uint64_t t = runs; t > 1; t >>= 1) steps += 1 + (t & 1);
    const Chances after = convolution_power(chances_of(plan.first_row()), runs, [&] {
        if (progress)
            progress(std::min(++done, steps) * kProgressPerRun * runs /
                         std::max<std::uint64_t>(steps, 1),
                     runs * kProgressPerRun);
    });
    const Amounts& amounts = plan.amounts();
    double norm = 0, mean = 0, mean_weight = 0, ahead = 0;
    for (std::size_t i = 0; i < after.mass.size(); ++i) {
        // Every reachable bankroll is listed, also one whose chance is below the rounding.
        if (!after.possible[i]) continue;
        const double m = after.mass[i];
        const Cents balance = plan.balance(after.lowest + static_cast<std::int64_t>(i));
        figures.distribution.emplace_back(balance, m);
        norm += m;
        mean += static_cast<double>(balance) * m;
        mean_weight += std::fabs(static_cast<double>(balance) * m);
        if (balance > amounts.initial_balance) ahead += m;
    }
    const double terms = static_cast<double>(after.mass.size() + 1);
    const double summing = terms * kEps * rounded_up(norm, after.mass.size());
    figures.error_bound = rounded_up(after.error + summing, 2);
    figures.quantiles = quantiles_of(figures.distribution, figures.error_bound);
    figures.ahead = ahead;
    figures.ruined_by.assign(runs, 0.0);
    figures.expected_runs = static_cast<double>(runs);  // every run is played
    figures.expected_final_balance = mean;
    // Every balance the true distribution can hold lies in the computed range.
    const auto last = after.lowest + static_cast<std::int64_t>(after.mass.size()) - 1;
    const double largest = std::max(std::fabs(static_cast<double>(plan.balance(after.lowest))),
                                    std::fabs(static_cast<double>(plan.balance(last))));
    figures.expected_balance_error =
        rounded_up(largest * after.error + terms * kEps * mean_weight, after.mass.size());
    figures.run_error_bound = first.error_bound;
    figures.chains = 1;
    figures.starts = 1;
    if (progress) progress(runs * kProgressPerRun, runs * kProgressPerRun);
}

}  // namespace

std::uint64_t plan_run_count(const RunConfig& config, std::int64_t runs) {
    if (runs < 1) throw ConfigError("the plan needs at least one run, got " + std::to_string(runs));
    const Amounts& amounts = config.amounts;
    if (amounts.max_loss > amounts.initial_balance) {
        throw ConfigError("the loss limit " + cents_text(amounts.max_loss) +
                          " is larger than the starting balance " +
                          cents_text(amounts.initial_balance) +
                          ": not even the first run can start");
    }
    return static_cast<std::uint64_t>(runs);
}

PlanFigures plan_runs(const RunConfig& config, std::int64_t asked, PlanMode mode,
                      const PlanLimits& limits, const Progress& progress) {
    const std::uint64_t runs = plan_run_count(config, asked);
    const Amounts& amounts = config.amounts;
    const std::uint64_t total = runs * kProgressPerRun;
    if (progress) progress(0, total);
    // The first run's chain can take seconds: its steps report no share of the plan, but
    // they let an interrupt end it.
    const Progress first_steps =
        !progress ? Progress{}
                  : Progress([&](std::uint64_t, std::uint64_t) { progress(0, total); });
    const RunFigures first = analyse_run(config, limits.max_states, first_steps);
    if (first.expected_bets == 0.0) {
        throw ConfigError(
            "the run places no bet from its start (its first stake does not fit above the loss "
            "floor or under the table limit): playing it again would change nothing");
    }
    Plan plan(config, mode, limits);
    plan.set_first(first);
    if (mode == PlanMode::SameAmounts) {
        // The range after all the runs is known now: refuse before any work.
        const auto span = static_cast<std::uint64_t>(first.distribution.back().first -
                                                     first.distribution.front().first) /
                          static_cast<std::uint64_t>(amounts.base_unit);
        const double size = static_cast<double>(span) * static_cast<double>(runs) + 1.0;
        if (size > static_cast<double>(limits.max_support))
            plan.check_support(static_cast<std::uint64_t>(std::min(size, 1e19)), runs);
    }

    PlanFigures figures;
    figures.mode = mode;
    figures.runs = runs;
    if (mode == PlanMode::SameAmounts && !limits.one_by_one) {
        powered(plan, first, runs, progress, figures);
        return figures;
    }
    // Each run sums at most its bankrolls times the row's entries, and the bankrolls grow by
    // at most the row's span a run: refused before the first run when that is too much.
    const Row& row = plan.first_row();
    const double entries = static_cast<double>(row.entries.size());
    const double span = static_cast<double>(row.highest - row.lowest);
    const double count = static_cast<double>(runs);
    const double work = count * entries + span * entries * count * (count - 1) / 2;
    if (mode == PlanMode::CarriedBalance && work > limits.max_work) {
        throw StateSpaceTooLarge(
            std::to_string(runs) + " runs carried over could sum up to " + figure_text(work) +
            " products of chances, more than the limit of " + figure_text(limits.max_work) +
            "; choose fewer runs (--runs), a larger base unit (--base-unit) or --mode same");
    }
    double runs_error = 0, expected_runs = 1;  // the first run is always played
    for (std::uint64_t run = 1; run <= runs; ++run) {
        const std::uint64_t before = (run - 1) * kProgressPerRun;
        const Progress solving =
            !progress ? Progress{} : Progress([&](std::uint64_t done, std::uint64_t count) {
                progress(
                    before + done * (kProgressPerRun * 9 / 10) / std::max<std::uint64_t>(count, 1),
                    total);
            });
        plan.solve_new_starts(run, solving);
        plan.play(run);
        const double ruined = plan.ruined();
        figures.ruined_by.push_back(ruined);
        if (run < runs) {
            expected_runs += 1.0 - ruined;
            runs_error += plan.error() + plan.summing_error();
        }
        if (progress) progress(run * kProgressPerRun, total);
    }

    const std::vector<double>& mass = plan.mass();
    // Every balance the true distribution can hold lies in the computed range.
    const double largest =
        std::max(std::fabs(static_cast<double>(plan.balance(plan.lowest()))),
                 std::fabs(static_cast<double>(
                     plan.balance(plan.lowest() + static_cast<std::int64_t>(mass.size()) - 1))));
    double mean = 0, mean_weight = 0, ahead = 0;
    for (std::size_t i = 0; i < mass.size(); ++i) {
        const std::int64_t j = plan.lowest() + static_cast<std::int64_t>(i);
        if (mass[i] == 0.0) continue;
        const Cents balance = plan.balance(j);
        figures.distribution.emplace_back(balance, mass[i]);
        mean += static_cast<double>(balance) * mass[i];
        mean_weight += std::fabs(static_cast<double>(balance) * mass[i]);
        if (balance > amounts.initial_balance) ahead += mass[i];
    }
    figures.error_bound = plan.reported();
    figures.quantiles = quantiles_of(figures.distribution, figures.error_bound);
    figures.ahead = ahead;
    figures.expected_runs = expected_runs;
    figures.expected_runs_error =
        rounded_up(runs_error, runs) + static_cast<double>(runs) * runs * kEps;
    figures.expected_final_balance = mean;
    const double terms = static_cast<double>(mass.size() + 1);
    figures.expected_balance_error =
        rounded_up(largest * plan.error() + terms * kEps * mean_weight, mass.size());
    figures.run_error_bound = plan.run_error();
    figures.chains = plan.chains();
    figures.starts = plan.starts();
    return figures;
}

}  // namespace corvane::exact
