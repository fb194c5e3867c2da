#include "corvane/live_rules.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "corvane/live_defaults.h"

namespace corvane::exact {

std::vector<Multiplier> default_progression() {
    return {live_defaults::kProgression.begin(), live_defaults::kProgression.end()};
}

LiveRules::LiveRules(const RunConfig& config)
    : progression_(config.progression),
      unit_(config.amounts.base_unit),
      start_(config.amounts.initial_balance),
      limit_(config.table_limit) {
    if (unit_ <= 0) throw AmountError("base_unit must be greater than zero");
    if (progression_.empty()) throw ConfigError("the progression needs at least one multiplier");
    for (const Multiplier m : progression_) {
        if (m < 1)
            throw ConfigError("progression multiplier " + std::to_string(m) +
                              " is not a whole number of at least 1");
    }
    if (limit_ && std::isnan(*limit_))
        throw ConfigError("the table limit must be a number, not NaN");
    // The live run restarts when its loss count equals the reset, and at the latest when
    // the losses have used up the progression.
    restart_after_ = progression_.size();
    if (config.reset >= 1 && static_cast<std::uint64_t>(config.reset) < restart_after_) {
        restart_after_ = static_cast<std::size_t>(config.reset);
    }
    // Saturate each multiplier where its stake could not be played anyway; the stake per
    // number the outcome compares keeps the product the live run forms.
    const Cents most = kHugeStake / (36 * unit_) + 1;
    for (Multiplier& m : progression_) {
        per_number_.push_back(m < most ? amount_of(m * unit_)
                                       : static_cast<double>(m) * amount_of(unit_));
        m = std::min(m, most);
    }
    start_amount_ = amount_of(start_);
    floor_amount_ = start_amount_ - amount_of(config.amounts.max_loss);
    target_amount_ = start_amount_ + amount_of(config.amounts.goal);
}

bool LiveRules::may_bet(Cents balance, std::size_t index) const {
    const double held = amount_of(balance);
    if (!(held >= floor_amount_ + amount_of(stake(index)))) return false;
    if (!(held < target_amount_)) return false;
    return !limit_ || per_number_[index] <= *limit_;
}

namespace {

// The fewest cents whose amount reaches `amount`: amount_of never falls as the cents grow,
// so a step or two from the nearest whole cents finds it where cents are exact doubles,
// and halving the range elsewhere (the top of the range when none below it does).
Cents fewest_reaching(double amount) {
    constexpr double kExact = 1e15;  // below 2^53: whole cents and their neighbours exact
    const double guess = std::ceil(amount * 100.0);
    if (std::fabs(guess) < kExact) {
        auto cents = static_cast<Cents>(guess);
        while (amount_of(cents - 1) >= amount) --cents;
        while (amount_of(cents) < amount) ++cents;
        return cents;
    }
    Cents low = -kHugeStake, high = kHugeStake;
    if (!(amount_of(low) < amount)) return low;
    while (high - low > 1) {
        const Cents middle = low + (high - low) / 2;
        (amount_of(middle) >= amount ? high : low) = middle;
    }
    return high;
}

}  // namespace

LiveRules::BetWindow LiveRules::bet_window(std::size_t index) const {
    if (limit_ && !(per_number_[index] <= *limit_)) return {};
    return {fewest_reaching(floor_amount_ + amount_of(stake(index))),
            fewest_reaching(target_amount_)};
}

Outcome LiveRules::outcome(Cents balance, std::size_t index) const {
    const double held = amount_of(balance);
    const double per_number = per_number_[index];
    if (held >= target_amount_) return Outcome::Won;
    if (held < floor_amount_ + per_number && held != start_amount_) return Outcome::Lost;
    if (limit_ && per_number > *limit_) return Outcome::TableLimit;
    return Outcome::Tied;
}

}  // namespace corvane::exact
