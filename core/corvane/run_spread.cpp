/*
 * Numbers every state a run can reach, then moves probability through them spin by spin to get the
 * distribution of one figure. The figure is carried inside the state, so two runs at the same
 * balance and index stay apart while their lows or largest stakes differ. The start is state 0 and
 * holds probability 1; each spin splits a state's share between its win and loss successors until
 * nothing moves or a limit is met. Whatever still moves then goes into the error bound. The live
 * run and the simulator's differ only in the rules object passed in.
 */
#include "corvane/run_spread.h"

#include <algorithm>
#include <cfloat>
#include <map>
#include <string>
#include <unordered_map>

#include "corvane/simulator_rules.h"

namespace corvane::exact {

namespace {

constexpr double kWin = 13.0 / 37.0;
constexpr double kLoss = 24.0 / 37.0;
constexpr std::uint32_t kEnded = UINT32_MAX;  // no successor: the guard refuses the next bet
constexpr std::uint64_t kProgressTotal = 1000;
constexpr std::uint64_t kWorkBetweenReports = std::uint64_t{1} << 18;

struct Key {
    Cents balance;
    std::uint64_t index;
    // Stays 0 when spins are measured, so those states merge on balance and index alone.
    Cents running;  // lowest balance, largest stake, or 0

    bool operator==(const Key&) const = default;
};

struct KeyHash {
    std::size_t operator()(const Key& key) const {
        std::uint64_t h = static_cast<std::uint64_t>(key.balance) * 0x9E3779B97F4A7C15ull;
        h ^= (key.index + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
        h ^= static_cast<std::uint64_t>(key.running) * 0x165667B19E3779F9ull;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

// Every state the run reaches from its start, each with its successors on a win and on
// a loss (kEnded for both where the run stops) and, where it stops, the value it ends with.
struct States {
    // The three lists run parallel, indexed by state number.
    std::vector<std::uint32_t> win, loss;
    std::vector<std::int64_t> ended;  // value at a stopping state
};

template <class Rules>
States reach(const Rules& rules, Measure measure, std::uint64_t max_states) {
    States states;
    std::vector<Key> keys;
    std::unordered_map<Key, std::uint32_t, KeyHash> found;
    const Cents first = measure == Measure::Drawdown ? rules.start() : 0;
    auto id_of = [&](const Key& key) {
        // A new key's number is its place in `keys`, taken before it is appended; exactly
        // `max_states` states pass and one more throws.
        const auto [it, fresh] = found.try_emplace(key, static_cast<std::uint32_t>(keys.size()));
        if (fresh) {
            if (keys.size() >= max_states) {
                throw StateSpaceTooLarge(
                    "the run's " + std::string(kMeasureNames[static_cast<int>(measure)]) +
                    " reaches more than " + std::to_string(max_states) +
                    " states (the limit); choose a larger base unit, smaller amounts or a higher "
                    "limit");
            }
            keys.push_back(key);
        }
        return it->second;
    };
    id_of({rules.start(), 0, first});
    for (std::size_t n = 0; n < keys.size(); ++n) {
        // A copy, because id_of appends to `keys` and may move its storage.
        const Key key = keys[n];
        const std::size_t index = static_cast<std::size_t>(key.index);
        if (!rules.may_bet(key.balance, index)) {
            states.win.push_back(kEnded);
            states.loss.push_back(kEnded);
            std::int64_t value = key.running;
            if (measure == Measure::Drawdown)
                value = std::max<Cents>(rules.start() - key.running, 0);
            states.ended.push_back(value);
            continue;
        }
        const Cents stake = rules.stake(index);
        const Cents after_loss = key.balance - stake;
        const Cents after_win = after_loss + rules.payout(index);
        Cents won_running = key.running, lost_running = key.running;
        // Only a loss is checked for a new low, which suffices as long as a payout is at least its
        // stake.
        if (measure == Measure::Drawdown) lost_running = std::min(key.running, after_loss);
        if (measure == Measure::PeakStake)
            won_running = lost_running = std::max(key.running, stake);
        std::size_t next = index + 1;
        // With a restart after 3 losses the index goes 0, 1, 2 and back to 0.
        if (next >= rules.restart_after()) next = 0;
        // Both found before either is stored: keys may grow under the references.
        const std::uint32_t win = id_of({after_win, 0, won_running});
        const std::uint32_t loss = id_of({after_loss, next, lost_running});
        states.win.push_back(win);
        states.loss.push_back(loss);
        states.ended.push_back(0);
    }
    return states;
}

Spread push(const States& states, Measure measure, const PushLimits& limits,
            const Progress& progress) {
    const std::size_t n = states.win.size();
    std::vector<double> mass(n, 0.0), next(n, 0.0);
    std::vector<std::uint32_t> active{0}, coming;
    // Stamping with the spin lists a state once per spin, however many states lead to it, and
    // needs no clearing between spins; 0 means never listed.
    std::vector<std::uint64_t> queued(n, 0);  // the spin for which a state is listed, plus 1
    std::map<std::int64_t, double> ended;
    mass[0] = 1.0;
    double under_way = 1.0;
    std::uint64_t spin = 0, work = 0, reported = 0;
    while (!active.empty()) {
        // Tested between spins only, so the last spin may carry the work past its limit. Mass that
        // has arrived at a stopping state is booked on the next pass, so breaking off here leaves
        // it counted as under way.
        if (under_way < limits.tolerance || work >= limits.max_work) break;
        coming.clear();
        double moving = 0.0, stopped = 0.0;
        for (const std::uint32_t s : active) {
            const double m = mass[s];
            mass[s] = 0.0;
            if (states.win[s] == kEnded) {
                stopped += m;
                if (measure != Measure::Spins) ended[states.ended[s]] += m;
                continue;
            }
            for (const auto& [to, chance] :
                 {std::pair{states.win[s], kWin}, std::pair{states.loss[s], kLoss}}) {
                if (queued[to] != spin + 1) {
                    queued[to] = spin + 1;
                    coming.push_back(to);
                }
                next[to] += m * chance;
                moving += m * chance;
            }
        }
        // Mass found stopped on pass `spin` has settled that many bets: a start that cannot bet
        // gives 0, a run over after its first spin gives 1.
        if (measure == Measure::Spins && stopped > 0.0)
            ended[static_cast<std::int64_t>(spin)] += stopped;
        work += active.size();
        under_way = moving;
        // Every visited entry of `mass` was zeroed above, so the swap hands the next spin an empty
        // `next`.
        mass.swap(next);
        active.swap(coming);
        ++spin;
        if (progress && work - reported >= kWorkBetweenReports) {
            reported = work;
            // Progress is the share of probability finished: 0.25 under way reports 750 of 1000.
            progress(static_cast<std::uint64_t>((1.0 - std::min(under_way, 1.0)) * kProgressTotal),
                     kProgressTotal);
        }
    }
    Spread spread;
    spread.measure = measure;
    spread.spins = spin;
    spread.states = n;
    spread.under_way = active.empty() ? 0.0 : under_way;
    spread.distribution.assign(ended.begin(), ended.end());
    // The rounding allowance grows with the spins: 100 spins give 308 epsilons, about 6.8e-14.
    const double rounding = (3.0 * static_cast<double>(spin) + 8.0) * DBL_EPSILON;
    spread.error_bound = spread.under_way * (1.0 + 4 * DBL_EPSILON) + rounding;
    if (progress) progress(kProgressTotal, kProgressTotal);
    return spread;
}

template <class Rules>
Spread spread_of(const Rules& rules, Measure measure, const PushLimits& limits,
                 const Progress& progress) {
    // Reported before the states are numbered, since `reach` itself reports nothing.
    if (progress) progress(0, kProgressTotal);
    return push(reach(rules, measure, limits.max_states), measure, limits, progress);
}

}  // namespace

Spread run_spread(const RunConfig& config, Measure measure, const PushLimits& limits,
                  const Progress& progress) {
    return spread_of(LiveRules(config), measure, limits, progress);
}

Spread simulator_spread(const Amounts& amounts, Measure measure, const PushLimits& limits,
                        const Progress& progress) {
    return spread_of(SimulatorRules(amounts), measure, limits, progress);
}

}  // namespace corvane::exact
