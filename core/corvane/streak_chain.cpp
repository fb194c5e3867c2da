#include "corvane/streak_chain.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace corvane::exact::streaks {

namespace {

constexpr double kWin = 13.0 / 37.0;
constexpr double kLoss = 24.0 / 37.0;

// The streak of losses from an index-0 state: what each of its ends leads to.
struct StreakTable {
    std::vector<Cents> lost_before;            // L_k: stakes of spins 0..k-1
    std::vector<double> reach;                 // q^k
    std::vector<double> spins_upto;            // 1 + q + ... + q^{k-1}
    std::vector<LiveRules::BetWindow> window;  // where the bet at spin k may be made

    explicit StreakTable(const LiveRules& rules) {
        Cents staked = 0;
        double power = 1.0, spins = 0.0;
        for (std::size_t k = 0; k <= rules.restart_after(); ++k) {
            lost_before.push_back(staked);
            reach.push_back(power);
            spins_upto.push_back(spins);
            if (k == rules.restart_after()) break;
            staked = std::min(staked + rules.stake(k), kHugeStake);
            spins += power;
            power *= kLoss;
        }
        window.reserve(rules.restart_after());
        for (std::size_t k = 0; k < rules.restart_after(); ++k)
            window.push_back(rules.bet_window(k));
    }
};

// One index-0 state's streak, walked by the rules.
struct Walk {
    std::size_t played = 0;  // spins the streak may play
    bool restarted = false;  // all of them lost and the progression restarted
};

template <class OnWin>
Walk walk_streak(const LiveRules& rules, const StreakTable& table, Cents balance, OnWin&& on_win) {
    Walk walk;
    const std::size_t longest = rules.restart_after();
    while (walk.played < longest) {
        const std::size_t k = walk.played;
        const Cents here = balance - table.lost_before[k];
        const LiveRules::BetWindow& window = table.window[k];
        if (here < window.lowest || here >= window.highest) return walk;
        on_win(k, here - rules.stake(k) + rules.payout(k), table.reach[k] * kWin);
        ++walk.played;
    }
    walk.restarted = true;
    return walk;
}

std::uint64_t in_streak_states(const Walk& walk) {
    if (walk.played == 0) return 0;
    return walk.restarted ? walk.played - 1 : walk.played;
}

void check_bound(std::uint64_t states, std::uint64_t max_states) {
    if (states > max_states) {
        throw StateSpaceTooLarge("the run reaches more than " + std::to_string(max_states) +
                                 " states (the limit); choose a larger base unit, smaller "
                                 "amounts or a higher --max-states");
    }
}

// Numbers the balances in the order they are found and lists them in increasing order.
// Every landing moves a balance by one of the streak's offsets, so every balance lies on
// the lattice start + g Z (g the offsets' greatest common divisor), and within the span
// that the bet windows leave to the landings. Where that span holds few enough lattice
// points, a slot for each numbers the balances without hashing and lists them in order
// without sorting; elsewhere a hash map and a sort do.
class BalanceIndex {
  public:
    BalanceIndex(const LiveRules& rules, const StreakTable& table) : start_(rules.start()) {
        Cents lowest = start_, highest = start_;
        const auto cover = [&](const LiveRules::BetWindow& window, Cents low_move,
                               Cents high_move) {
            if (window.lowest >= window.highest) return;
            lowest = std::min(lowest, window.lowest + low_move);
            highest = std::max(highest, window.highest - 1 + high_move);
        };
        const std::size_t restart = rules.restart_after();
        for (std::size_t k = 0; k < restart; ++k) {
            const Cents move = rules.payout(k) - rules.stake(k);
            win_move_.push_back(move - table.lost_before[k]);
            step_ = std::gcd(step_, win_move_.back());
            cover(table.window[k], move, move);
        }
        restart_move_ = restart > 0 ? -table.lost_before[restart] : 0;
        if (restart > 0) {
            // a restart lands at most the last stake below the last bet (less where the
            // stakes saturate)
            step_ = std::gcd(step_, table.lost_before[restart]);
            cover(table.window[restart - 1], -rules.stake(restart - 1), 0);
        }
        if (step_ == 0) step_ = 1;
        const double slots = (static_cast<double>(highest) - static_cast<double>(lowest)) /
                                 static_cast<double>(step_) +
                             1.0;
        if (slots > kMostSlots) return;
        // the moves in lattice points, so that a landing's slot needs no division
        for (Cents& move : win_move_) move /= step_;
        restart_move_ /= step_;
        below_ = (start_ - lowest) / step_;
        slot_.assign(static_cast<std::size_t>(below_ + (highest - start_) / step_ + 1), 0);
    }

    // How many balances there can be at most where slots are used (0 elsewhere).
    std::size_t slots() const { return slot_.size(); }

    // Where `balance` is kept (0 where the slots are not used).
    Cents slot_of(Cents balance) const {
        return slot_.empty() ? 0 : below_ + (balance - start_) / step_;
    }
    // Where the landing of a win at spin k, or of a restart, from `slot` is kept.
    Cents after_win(Cents slot, std::size_t k) const { return slot + win_move_[k]; }
    Cents after_restart(Cents slot) const { return slot + restart_move_; }

    // The number of `balance`, kept at `slot`: `fresh` (and a new balance) when it was not
    // found before.
    std::uint32_t number(Cents balance, Cents slot, std::uint32_t fresh) {
        if (slot_.empty()) return found_.try_emplace(balance, fresh).first->second;
        if (slot < 0 || static_cast<std::size_t>(slot) >= slot_.size())
            throw std::logic_error("a balance lands outside the span of the bets");
        std::uint32_t& held = slot_[static_cast<std::size_t>(slot)];
        if (held == 0) held = fresh + 1;
        return held - 1;
    }

    // The numbers of the balances `order` lists by number, in increasing balance order.
    std::vector<std::uint32_t> in_order(const std::vector<Cents>& order) const {
        std::vector<std::uint32_t> sorted;
        sorted.reserve(order.size());
        if (slot_.empty()) {
            sorted.resize(order.size());
            std::iota(sorted.begin(), sorted.end(), 0u);
            std::sort(sorted.begin(), sorted.end(),
                      [&](std::uint32_t a, std::uint32_t b) { return order[a] < order[b]; });
            return sorted;
        }
        for (const std::uint32_t held : slot_) {
            if (held != 0) sorted.push_back(held - 1);
        }
        return sorted;
    }

  private:
    static constexpr double kMostSlots = 1 << 21;  // 8 MB of slots

    Cents start_, step_ = 0;
    Cents below_ = 0;                  // lattice points below the start in the span
    std::vector<Cents> win_move_;      // what a win at each spin adds to the balance
    Cents restart_move_ = 0;           // and a restart (in lattice points with slots)
    std::vector<std::uint32_t> slot_;  // number + 1 of each lattice point's balance, or 0
    std::unordered_map<Cents, std::uint32_t> found_;
};

// The index-0 states reachable from the start, in the order they were found (the start
// first), each with its streak and its out-edges by that order, and their numbers in
// increasing balance order.
struct Reached {
    std::vector<Cents> order;                  // balance of each state found
    std::vector<std::uint32_t> first_edge{0};  // edges of state n: first_edge[n] .. [n + 1]
    std::vector<std::uint32_t> edge_to;
    std::vector<double> edge_weight;
    std::vector<Walk> walks;
    std::uint64_t states = 0;  // index-0 and in-streak states together
    std::vector<std::uint32_t> sorted;
};

constexpr std::size_t kEdgesReserved = 8;

// Breadth-first search from the start: every streak walked once, each landing an edge.
Reached explore(const LiveRules& rules, const StreakTable& table, std::uint64_t max_states,
                const Progress& progress) {
    Reached reached;
    BalanceIndex index(rules, table);
    // room for every state the span can hold and a few edges each, so that the lists
    // rarely move while they grow
    const std::size_t room = std::min<std::size_t>(index.slots(), max_states);
    reached.order.reserve(room);
    reached.walks.reserve(room);
    reached.first_edge.reserve(room + 1);
    reached.edge_to.reserve(kEdgesReserved * room);
    reached.edge_weight.reserve(kEdgesReserved * room);
    const auto id_of = [&](Cents balance, Cents slot) {
        const auto fresh = static_cast<std::uint32_t>(reached.order.size());
        const std::uint32_t id = index.number(balance, slot, fresh);
        if (id == fresh) reached.order.push_back(balance);
        return id;
    };
    id_of(rules.start(), index.slot_of(rules.start()));
    for (std::size_t n = 0; n < reached.order.size(); ++n) {
        const Cents balance = reached.order[n];
        const Cents slot = index.slot_of(balance);
        const auto on_win = [&](std::size_t k, Cents landed, double chance) {
            reached.edge_to.push_back(id_of(landed, index.after_win(slot, k)));
            reached.edge_weight.push_back(chance);
        };
        const Walk walk = walk_streak(rules, table, balance, on_win);
        if (walk.restarted) {
            reached.edge_to.push_back(
                id_of(balance - table.lost_before[walk.played], index.after_restart(slot)));
            reached.edge_weight.push_back(table.reach[walk.played]);
        }
        reached.first_edge.push_back(static_cast<std::uint32_t>(reached.edge_to.size()));
        reached.walks.push_back(walk);
        reached.states += 1 + in_streak_states(walk);
        check_bound(reached.states, max_states);
        if (progress && n % 8192 == 0) progress(kProgressTotal / 10, kProgressTotal);
    }
    reached.sorted = index.in_order(reached.order);
    return reached;
}

// The states found, renumbered in increasing balance order, as compressed rows.
Chain in_balance_order(const Reached& reached, const StreakTable& table) {
    const std::vector<Cents>& order = reached.order;
    const std::size_t size = order.size();
    const std::vector<std::uint32_t>& sorted = reached.sorted;
    std::vector<std::uint32_t> position(size);
    for (std::uint32_t p = 0; p < size; ++p) position[sorted[p]] = p;

    Chain chain;
    chain.states = reached.states;
    chain.start = position[0];
    chain.balance.resize(size);
    chain.self.assign(size, 0.0);
    chain.spins.resize(size);
    chain.stop_balance.assign(size, 0);
    chain.stop_index.assign(size, 0);
    chain.stop_weight.assign(size, 0.0);
    chain.played.resize(size);
    chain.row.reserve(size + 1);
    chain.row.push_back(0);
    chain.to.reserve(reached.edge_to.size());  // all but the edges back into their source
    chain.weight.reserve(reached.edge_to.size());
    for (std::uint32_t p = 0; p < size; ++p) {
        const std::uint32_t id = sorted[p];
        const Walk& walk = reached.walks[id];
        chain.balance[p] = order[id];
        chain.spins[p] = table.spins_upto[walk.played];
        chain.played[p] = static_cast<std::uint32_t>(walk.played);
        chain.longest = std::max(chain.longest, walk.played);
        if (!walk.restarted) {
            chain.stop_balance[p] = order[id] - table.lost_before[walk.played];
            chain.stop_index[p] = static_cast<std::uint32_t>(walk.played);
            chain.stop_weight[p] = table.reach[walk.played];
        }
        for (std::uint32_t e = reached.first_edge[id]; e < reached.first_edge[id + 1]; ++e) {
            const std::uint32_t target = position[reached.edge_to[e]];
            if (target == p) {
                chain.self[p] += reached.edge_weight[e];
                continue;
            }
            if (target < p) chain.triangular = false;
            chain.to.push_back(target);
            chain.weight.push_back(reached.edge_weight[e]);
        }
        chain.row.push_back(static_cast<std::uint32_t>(chain.to.size()));
    }
    return chain;
}

}  // namespace

Chain build_chain(const LiveRules& rules, std::uint64_t max_states, const Progress& progress) {
    const StreakTable table(rules);
    Chain chain = in_balance_order(explore(rules, table, max_states, progress), table);
    // The same weights as walk_streak gives each edge; spins no streak plays are left out.
    for (std::size_t k = 0; k < chain.longest; ++k) {
        chain.win_offset.push_back(rules.payout(k) - rules.stake(k) - table.lost_before[k]);
        chain.win_weight.push_back(table.reach[k] * kWin);
    }
    const std::size_t restart = rules.restart_after();
    chain.restart_after = restart;
    chain.restart_offset = -table.lost_before[restart];
    chain.restart_weight = table.reach[restart];
    return chain;
}

// e_start + P^T v - v, its 1-norm.
double residual_norm(const Chain& chain, const std::vector<double>& visits) {
    std::vector<double> flow(chain.size(), 0.0);
    flow[chain.start] = 1.0;
    for (std::size_t s = 0; s < chain.size(); ++s) {
        flow[s] += chain.self[s] * visits[s];
        for (std::uint32_t e = chain.row[s]; e < chain.row[s + 1]; ++e)
            flow[chain.to[e]] += chain.weight[e] * visits[s];
    }
    double norm = 0.0;
    for (std::size_t s = 0; s < chain.size(); ++s) norm += std::fabs(flow[s] - visits[s]);
    return norm;
}

double rounding_allowance(const Chain& chain, double visits_total) {
    std::size_t widest = 0;
    for (std::size_t s = 0; s < chain.size(); ++s)
        widest = std::max<std::size_t>(widest, chain.row[s + 1] - chain.row[s]);
    return static_cast<double>(chain.longest + widest + 4) * DBL_EPSILON *
           (1.0 + 2.0 * visits_total);
}

}  // namespace corvane::exact::streaks
