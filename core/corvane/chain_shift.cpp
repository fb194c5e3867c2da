// Keys of run chains up to a shift. Away from a tie, a comparison of amounts on the grid is
// decided by at least a cent, far above the rounding of doubles at the amounts accepted
// here, so it falls the same way from every start; only the ties can differ.
#include "corvane/chain_shift.h"

#include <array>
#include <cstdlib>

namespace corvane::exact {

namespace {

// Amounts (cents) up to which the rounding of the rules' doubles stays far below a cent.
constexpr Cents kShiftSafe = 10'000'000'000'000;

}  // namespace

std::string shift_key(const RunConfig& config, Cents start) {
    const Amounts& amounts = config.amounts;
    if (std::llabs(start) + std::llabs(amounts.goal) + std::llabs(amounts.max_loss) > kShiftSafe)
        return "at " + std::to_string(start);
    RunConfig moved = config;
    moved.amounts.initial_balance = start;
    const LiveRules rules(moved);
    const Cents unit = amounts.base_unit;
    std::string key;
    for (std::size_t i = 0; i < config.progression.size(); ++i) {
        // The ties of the loop guard and of the outcome at this index: the loss floor plus
        // the stake or the stake per number, the target, the start itself.
        const std::array<Cents, 4> ties = {-amounts.max_loss + rules.stake(i),
                                           -amounts.max_loss + unit * rules.multiplier(i),
                                           amounts.goal, 0};
        for (const Cents tie : ties) {
            if (tie % unit != 0 || std::llabs(tie) > kShiftSafe) continue;
            for (const Cents at : {tie - unit, tie, tie + unit}) {
                key.push_back(rules.may_bet(start + at, i) ? '1' : '0');
                key.push_back(
                    static_cast<char>('a' + static_cast<int>(rules.outcome(start + at, i))));
            }
        }
    }
    return key;
}

}  // namespace corvane::exact
