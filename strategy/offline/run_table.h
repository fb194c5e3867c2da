// Many simulated runs with native multipliers, played from a buffer of win flags by a
// loop that calls nothing: the balance stays in a register, a win selects its payout
// and the next position without a branch, and the loop leaves only when the runs are
// done, the flags are used up or a run reaches the end of the table built so far. Pure
// C++; the results are those of reaches_goal with NativeMultipliers, bit for bit.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "../money.h"
#include "simulated_run.h"

namespace corvane::offline {

// The amounts of each position of the progression, as in Progression: built a few
// positions at a time, as far as runs reach, and never beyond the first position whose
// guard a balance below the target cannot pass.
class RunTable {
public:
    // Multipliers stay below NativeMultipliers::kLargest (2^57) under the amounts check,
    // which the Fibonacci sequence passes at its 84th entry.
    static constexpr std::size_t kCapacity = 96;

    // For amounts that pass native_multipliers_suffice and have a finite target.
    explicit RunTable(const RunAmounts &amounts)
        : target_(amounts.initial_balance + amounts.goal),
          initial_balance_(amounts.initial_balance),
          base_unit_(amounts.base_unit),
          loss_floor_(amounts.initial_balance - amounts.max_loss),
          unit_of_section_(13 * amounts.base_unit) {
        guard_[0] = kUnbuilt;
    }

    static bool suits(const RunAmounts &amounts) {
        return native_multipliers_suffice(amounts) &&
               std::isfinite(amounts.initial_balance + amounts.goal);
    }

    // Adds positions: as many as are built already (at least one), fewer at the end.
    void extend() {
        const std::size_t end = built_ == 0 ? 1 : 2 * built_;
        while (!complete_ && built_ < end) add_position();
    }

    double target() const { return target_; }
    double initial_balance() const { return initial_balance_; }
    std::size_t built() const { return built_; }

    // One entry past the built ones holds a guard no balance passes (+inf), so the loop
    // needs no test of its own for the end of the table.
    const double *guards() const { return guard_.data(); }
    const double *stakes() const { return stake_.data(); }
    // Per position: the balance added after a loss (0.0), then after a win (the payout).
    const double *additions() const { return addition_.data(); }

private:
    static constexpr double kUnbuilt = HUGE_VAL;

    void add_position() {
        const std::size_t position = built_;
        if (position == kCapacity)
            throw std::logic_error("progression beyond the native table despite the amount check");
        if (position >= 2) multiplier_[position] = NativeMultipliers::sum(multiplier_[position - 1], multiplier_[position - 2]);
        else multiplier_[position] = NativeMultipliers::one();
        const double m = NativeMultipliers::to_double(multiplier_[position]);
        const double guard = loss_floor_ + unit_of_section_ * m;
        guard_[position] = guard;
        stake_[position] = (m * base_unit_) * 13;
        addition_[2 * position] = 0.0;
        addition_[2 * position + 1] =
            money::round2(NativeMultipliers::times_36_to_double(multiplier_[position]) * base_unit_);
        built_ = position + 1;
        // A balance that passes this guard has reached the target (or the guard is NaN):
        // every run stops here, and no run needs a later position.
        complete_ = !(guard < target_);
        guard_[built_] = kUnbuilt;
    }

    double target_;
    double initial_balance_;
    double base_unit_;
    double loss_floor_;
    double unit_of_section_;
    std::size_t built_ = 0;
    bool complete_ = false;
    std::array<NativeMultipliers::Value, kCapacity> multiplier_;
    std::array<double, kCapacity + 1> guard_;
    std::array<double, kCapacity> stake_;
    std::array<double, 2 * kCapacity> addition_;
};

// Where a series of runs stands between two calls of play_runs.
struct RunsInProgress {
    int runs_left;        // runs not yet finished, the current one included
    int reached = 0;      // finished runs that reached the target
    double balance;       // of the current run
    std::size_t position = 0;

    RunsInProgress(int runs, const RunTable &table) : runs_left(runs), balance(table.initial_balance()) {}
};

enum class RunsStop { done, need_draws, need_table };

// Plays on with the win flags flags[0] to flags[count - 1] (each 0 or 1); `used` says
// how many it drew. Compiled on its own, so that nothing around it spills the balance.
RunsStop play_runs(const RunTable &table, RunsInProgress &runs, const std::uint8_t *flags,
                   std::size_t count, std::size_t &used);

}  // namespace corvane::offline
