// The joint chain of two configured runs, and both runs on the same sampled or recorded
// spins.
//
// Joint chain. A joint state is (A's balance, A's index, B's balance, B's index); a side
// bets while its rules let it (LiveRules::may_bet) and is stopped once they do not, which
// nothing on the other side can change, so a stopped side is absorbing on its own and a
// state where neither bets is absorbing. The reachable states are found breadth-first,
// each with its out-edges for the four classes of a spin (both hit, only A, only B,
// neither; the chance of a class is its wheel numbers over 37, edges to one state merged).
// Then the start's mass is pushed along the edges: a betting state passes the mass waiting
// on it to its successors, a stopped state keeps what reaches it. The mass is conserved,
// so whatever the order of the pushes, the mass on each stopped state only grows towards
// its chance and all that is missing from any probability is the mass r still waiting on
// betting states. So every probability reported is low by at most r (plus rounding), and
// every mean off by at most r times the widest amount a stopped state holds.
#include "corvane/joint_chain.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include "corvane/parallel.h"
#include "corvane/wheel.h"

namespace corvane::exact {

namespace {

// The sweeps stop once this little mass is still betting.
constexpr double kTolerance = 1e-15;
// ... or after this many, the bound then saying what is left.
constexpr std::uint64_t kMostSweeps = 1'000'000;
constexpr std::uint64_t kProgressTotal = 1000;

struct Side {
    Cents balance;
    std::uint32_t index;
    bool operator==(const Side&) const = default;
};

struct Joint {
    Side a, b;
    bool operator==(const Joint&) const = default;
};

// SplitMix64's finaliser: keys that differ in a few bits spread over the whole table.
std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

struct SideHash {
    std::size_t operator()(const Side& s) const {
        return static_cast<std::size_t>(
            mix(static_cast<std::uint64_t>(s.balance) ^ (std::uint64_t{s.index} << 48)));
    }
};

// The joint states found, by the pair of their sides' numbers: each side's states are few
// (a map of its own numbers them), the pairs many, so the pairs sit in one flat table with
// linear probing, kept at most half full, which walks no chains of nodes.
class JointIndex {
  public:
    static constexpr std::uint32_t kNone = ~std::uint32_t{0};

    // The number of `joint`, given `fresh` (the number a new state gets) when it is new.
    std::pair<std::uint32_t, bool> find_or_add(const Joint& joint, std::uint32_t fresh) {
        const std::uint64_t key = (std::uint64_t{number(a_, joint.a)} << 32) | number(b_, joint.b);
        if (2 * (used_ + 1) > keys_.size()) grow();
        std::size_t at = static_cast<std::size_t>(mix(key)) & (keys_.size() - 1);
        while (values_[at] != kNone) {
            if (keys_[at] == key) return {values_[at], false};
            at = (at + 1) & (keys_.size() - 1);
        }
        keys_[at] = key;
        values_[at] = fresh;
        ++used_;
        return {fresh, true};
    }

  private:
    static std::uint32_t number(std::unordered_map<Side, std::uint32_t, SideHash>& sides,
                                const Side& side) {
        return sides.try_emplace(side, static_cast<std::uint32_t>(sides.size())).first->second;
    }

    void grow() {
        std::vector<std::uint64_t> keys(std::max<std::size_t>(1024, 2 * keys_.size()));
        std::vector<std::uint32_t> values(keys.size(), kNone);
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            if (values_[i] == kNone) continue;
            std::size_t at = static_cast<std::size_t>(mix(keys_[i])) & (keys.size() - 1);
            while (values[at] != kNone) at = (at + 1) & (keys.size() - 1);
            keys[at] = keys_[i];
            values[at] = values_[i];
        }
        keys_.swap(keys);
        values_.swap(values);
    }

    std::unordered_map<Side, std::uint32_t, SideHash> a_, b_;
    std::vector<std::uint64_t> keys_;
    std::vector<std::uint32_t> values_;
    std::size_t used_ = 0;
};

// Where one side goes on a spin that hits (or misses) its section.
Side step(const LiveRules& rules, const Side& side, bool hit) {
    const Cents staked = side.balance - rules.stake(side.index);
    if (hit) return {staked + rules.payout(side.index), 0};
    std::size_t next = side.index + 1;
    if (next == rules.restart_after()) next = 0;
    return {staked, static_cast<std::uint32_t>(next)};
}

bool in_section(int centre, int number) {
    const wheel::Section section = wheel::section_of(centre);
    return std::find(section.begin(), section.end(), number) != section.end();
}

void check_centre(int centre) {
    if (centre < 0 || centre >= wheel::kPockets)
        throw ConfigError("the section centre must be a wheel number from 0 to 36");
}

// Positions of the shared numbers and those drawn so far, read by several cursors.
class SharedResults {
  public:
    explicit SharedResults(ResultSource& origin) : origin_(origin) {}
    std::optional<int> at(std::size_t position) {
        while (drawn_.size() <= position) {
            const std::optional<int> number = origin_.next();
            if (!number) return std::nullopt;
            drawn_.push_back(*number);
        }
        return drawn_[position];
    }
    std::size_t drawn() const { return drawn_.size(); }

  private:
    ResultSource& origin_;
    std::vector<int> drawn_;
};

// One run's view of the shared numbers, from a position of its own.
class Cursor : public ResultSource {
  public:
    Cursor(SharedResults& shared, std::size_t from) : shared_(shared), at_(from) {}
    std::optional<int> next() override {
        const std::optional<int> number = shared_.at(at_);
        if (number) ++at_;
        return number;
    }
    std::size_t position() const { return at_; }

  private:
    SharedResults& shared_;
    std::size_t at_;
};

// A seed of its own for each pair, well spread even for neighbouring indices (SplitMix64).
std::uint64_t pair_seed(std::uint64_t seed, std::uint64_t pair) {
    std::uint64_t z = seed + (pair + 1) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

Cents profit(const RunRecord& run, const RunConfig& config) {
    return run.final_balance - config.amounts.initial_balance;
}

// Pairs counted; two tallies of disjoint pairs add up to the tally of all of them.
struct Tally {
    std::array<std::array<std::uint64_t, 4>, 4> joint{};
    std::uint64_t a_ahead = 0, equal = 0, b_ahead = 0;
    std::map<Cents, std::uint64_t> difference;

    void add(const RunRecord& a, const RunRecord& b, Cents difference_cents) {
        ++joint[static_cast<int>(a.outcome)][static_cast<int>(b.outcome)];
        if (difference_cents > 0)
            ++a_ahead;
        else if (difference_cents < 0)
            ++b_ahead;
        else
            ++equal;
        ++difference[difference_cents];
    }
    void add(const Tally& other) {
        for (int w = 0; w < 4; ++w)
            for (int x = 0; x < 4; ++x) joint[w][x] += other.joint[w][x];
        a_ahead += other.a_ahead;
        equal += other.equal;
        b_ahead += other.b_ahead;
        for (const auto& [d, n] : other.difference) difference[d] += n;
    }
};

constexpr std::uint64_t kPairsPerTask = 4096;

}  // namespace

std::array<int, 4> overlap_classes(int center_a, int center_b) {
    check_centre(center_a);
    check_centre(center_b);
    std::array<int, 4> counts{};
    for (int number = 0; number < wheel::kPockets; ++number) {
        const bool a = in_section(center_a, number), b = in_section(center_b, number);
        ++counts[a && b ? 0 : a ? 1 : b ? 2 : 3];
    }
    return counts;
}

JointFigures analyse_pair(const PairSide& side_a, const PairSide& side_b, std::uint64_t max_states,
                          const Progress& progress) {
    const LiveRules rules_a(side_a.config), rules_b(side_b.config);
    const std::array<int, 4> classes = overlap_classes(side_a.center, side_b.center);
    constexpr std::array<bool, 4> hits_a = {true, true, false, false};
    constexpr std::array<bool, 4> hits_b = {true, false, true, false};
    if (progress) progress(0, kProgressTotal);

    // Breadth-first: every state once, the betting ones with their merged out-edges.
    std::vector<Joint> states{{{rules_a.start(), 0}, {rules_b.start(), 0}}};
    JointIndex found;
    found.find_or_add(states[0], 0);
    std::vector<std::uint32_t> first_edge{0}, edge_to;
    std::vector<double> edge_weight;
    std::vector<bool> betting;
    const auto check = [&] {
        if (states.size() > max_states) {
            throw StateSpaceTooLarge("the two runs reach more than " + std::to_string(max_states) +
                                     " joint states (the limit, --max-states); raise it, choose "
                                     "larger base units or smaller amounts, or sample instead");
        }
    };
    for (std::size_t n = 0; n < states.size(); ++n) {
        const Joint here = states[n];
        const bool bets_a = rules_a.may_bet(here.a.balance, here.a.index);
        const bool bets_b = rules_b.may_bet(here.b.balance, here.b.index);
        betting.push_back(bets_a || bets_b);
        const std::size_t edges_from = edge_to.size();
        if (bets_a || bets_b) {
            for (int c = 0; c < 4; ++c) {
                if (classes[c] == 0) continue;
                const Joint next{bets_a ? step(rules_a, here.a, hits_a[c]) : here.a,
                                 bets_b ? step(rules_b, here.b, hits_b[c]) : here.b};
                const auto [id, fresh] =
                    found.find_or_add(next, static_cast<std::uint32_t>(states.size()));
                if (fresh) {
                    states.push_back(next);
                    check();
                }
                const double chance = classes[c] / 37.0;
                bool merged = false;
                for (std::size_t e = edges_from; e < edge_to.size(); ++e) {
                    if (edge_to[e] == id) {
                        edge_weight[e] += chance;
                        merged = true;
                    }
                }
                if (!merged) {
                    edge_to.push_back(id);
                    edge_weight.push_back(chance);
                }
            }
        }
        first_edge.push_back(static_cast<std::uint32_t>(edge_to.size()));
        if (progress && n % 65536 == 0) progress(kProgressTotal / 10, kProgressTotal);
    }
    found = {};
    const std::size_t size = states.size();
    if (progress) progress(kProgressTotal / 5, kProgressTotal);

    // Sweeps in the order the states were found: each betting state passes on the mass
    // waiting on it, which reaches the states found later within the same sweep, so a
    // sweep carries the mass along every edge that leads forward (most of them: the order
    // is breadth-first) and one step along the others.
    std::vector<double> waiting(size, 0.0), stopped(size, 0.0);
    (betting[0] ? waiting : stopped)[0] = 1.0;
    double left = betting[0] ? 1.0 : 0.0;
    long double passed = 0;  // all the mass passed on, for the rounding allowance
    std::uint64_t sweeps = 0;
    const double first = std::max(left, kTolerance);
    while (left > kTolerance && sweeps < kMostSweeps) {
        for (std::size_t s = 0; s < size; ++s) {
            const double m = waiting[s];
            if (m == 0.0) continue;
            waiting[s] = 0.0;
            passed += m;
            for (std::uint32_t e = first_edge[s]; e < first_edge[s + 1]; ++e) {
                const std::uint32_t t = edge_to[e];
                (betting[t] ? waiting : stopped)[t] += edge_weight[e] * m;
            }
        }
        left = 0.0;
        for (std::size_t s = 0; s < size; ++s) left += waiting[s];
        ++sweeps;
        if (progress) {
            const double done =
                std::log(first / std::max(left, kTolerance)) / std::log(first / kTolerance);
            progress(kProgressTotal / 5 + static_cast<std::uint64_t>(std::clamp(done, 0.0, 1.0) *
                                                                     0.75 * kProgressTotal),
                     kProgressTotal);
        }
    }

    JointFigures figures;
    figures.states = size;
    figures.sweeps = sweeps;
    std::array<std::array<long double, 4>, 4> joint{};
    std::array<long double, 2> balance_mass{};
    long double ahead = 0, level = 0, behind = 0, mean = 0;
    std::map<Cents, long double> difference;
    Cents widest = 0;  // the largest amount (balance or difference) a stopped state holds
    std::size_t absorbing = 0;
    for (std::size_t s = 0; s < size; ++s) {
        if (betting[s]) continue;
        ++absorbing;
        const Joint& end = states[s];
        const Cents d = (end.a.balance - rules_a.start()) - (end.b.balance - rules_b.start());
        widest = std::max({widest, d < 0 ? -d : d, end.a.balance, end.b.balance});
        const long double m = stopped[s];
        if (m == 0) continue;
        const int w = static_cast<int>(rules_a.outcome(end.a.balance, end.a.index));
        const int x = static_cast<int>(rules_b.outcome(end.b.balance, end.b.index));
        joint[w][x] += m;
        balance_mass[0] += m * static_cast<long double>(end.a.balance);
        balance_mass[1] += m * static_cast<long double>(end.b.balance);
        (d > 0 ? ahead : d < 0 ? behind : level) += m;
        mean += m * static_cast<long double>(d);
        difference[d] += m;
    }
    for (int w = 0; w < 4; ++w) {
        for (int x = 0; x < 4; ++x) {
            figures.joint[w][x] = static_cast<double>(joint[w][x]);
            figures.sides[0].outcomes[w] += static_cast<double>(joint[w][x]);
            figures.sides[1].outcomes[x] += static_cast<double>(joint[w][x]);
        }
    }
    for (int side = 0; side < 2; ++side)
        figures.sides[side].expected_final_balance = static_cast<double>(balance_mass[side]);
    figures.a_ahead = static_cast<double>(ahead);
    figures.equal = static_cast<double>(level);
    figures.b_ahead = static_cast<double>(behind);
    figures.mean_difference = static_cast<double>(mean);
    figures.difference.reserve(difference.size());
    for (const auto& [d, m] : difference)
        figures.difference.emplace_back(d, static_cast<double>(m));

    // Each pass of a mass rounds what it sends by a few units of DBL_EPSILON relative to
    // it (a product and a sum per edge, at most four edges); the final sums once more per
    // absorbing state.
    const double rounding = (static_cast<double>(passed) * 8.0 + 16.0) * DBL_EPSILON +
                            static_cast<double>(absorbing) * 2.0 * DBL_EPSILON;
    figures.error_bound = left + rounding;
    figures.mean_bound = figures.error_bound * static_cast<double>(widest);
    if (progress) progress(kProgressTotal, kProgressTotal);
    return figures;
}

PairSample sample_pairs(const RunConfig& a, const SectionPlay& section_a, const RunConfig& b,
                        const SectionPlay& section_b, std::uint64_t pairs, std::uint64_t seed,
                        std::size_t jobs, const Pulse& pulse, double most_spins) {
    const double least = std::max(least_expected_spins(a, section_a, pairs),
                                  least_expected_spins(b, section_b, pairs));
    if (least > most_spins) {
        char figures[96];
        std::snprintf(figures, sizeof figures, "%.3g spins or more, beyond the limit of %.3g",
                      least, most_spins);
        throw WorkTooLarge(std::to_string(pairs) + " pairs of runs wait for misses for " + figures +
                           " spins; wait for fewer misses or sample fewer pairs");
    }
    // The tables check their rules and sections before any thread starts.
    {
        RecordedResults none({});
        SampledTable check_a(a, section_a, none), check_b(b, section_b, none);
    }
    const std::size_t tasks = static_cast<std::size_t>((pairs + kPairsPerTask - 1) / kPairsPerTask);
    std::vector<Tally> tallies(tasks);
    std::vector<long double> sums(tasks, 0), squares(tasks, 0);
    parallel::for_each_index(
        tasks, jobs,
        [&](std::size_t task) {
            const std::uint64_t from = task * kPairsPerTask;
            const std::uint64_t to = std::min(pairs, from + kPairsPerTask);
            for (std::uint64_t pair = from; pair < to; ++pair) {
                SeededWheel wheel(pair_seed(seed, pair));
                SharedResults shared(wheel);
                Cursor cursor_a(shared, 0), cursor_b(shared, 0);
                const RunRecord run_a = *SampledTable(a, section_a, cursor_a).play();
                const RunRecord run_b = *SampledTable(b, section_b, cursor_b).play();
                const Cents d = profit(run_a, a) - profit(run_b, b);
                tallies[task].add(run_a, run_b, d);
                sums[task] += static_cast<long double>(d);
                squares[task] += static_cast<long double>(d) * static_cast<long double>(d);
            }
        },
        [&](std::uint64_t, std::uint64_t) {
            if (pulse) pulse();
        });

    Tally all;
    long double sum = 0, square = 0;
    for (std::size_t task = 0; task < tasks; ++task) {
        all.add(tallies[task]);
        sum += sums[task];
        square += squares[task];
    }
    PairSample sample;
    sample.pairs = pairs;
    sample.joint = all.joint;
    sample.a_ahead = all.a_ahead;
    sample.equal = all.equal;
    sample.b_ahead = all.b_ahead;
    if (pairs > 0) {
        const long double n = static_cast<long double>(pairs);
        const long double mean = sum / n;
        sample.mean_difference = static_cast<double>(mean);
        if (pairs > 1)
            sample.difference_variance =
                static_cast<double>(std::max<long double>(0, (square - n * mean * mean) / (n - 1)));
    }
    sample.difference.assign(all.difference.begin(), all.difference.end());
    return sample;
}

std::vector<std::pair<RunRecord, RunRecord>> replay_pairs(
    const RunConfig& a, const SectionPlay& section_a, const RunConfig& b,
    const SectionPlay& section_b, const std::vector<std::int64_t>& numbers, const Pulse& pulse) {
    RecordedResults recorded(wheel_numbers(numbers));
    PulsedResults source(recorded, pulse);
    SharedResults shared(source);
    std::vector<std::pair<RunRecord, RunRecord>> pairs;
    // Each pair of tables is shown the kShownHistory results before the pair's first spin.
    std::size_t from = 0;
    while (true) {
        Cursor cursor_a(shared, from), cursor_b(shared, from);
        const std::optional<RunRecord> run_a = SampledTable(a, section_a, cursor_a).play();
        const std::optional<RunRecord> run_b = SampledTable(b, section_b, cursor_b).play();
        if (!run_a || !run_b) break;
        pairs.emplace_back(*run_a, *run_b);
        if (!run_a->finished || !run_b->finished) break;
        // Two runs that cannot bet at all would repeat forever on the same numbers.
        const std::size_t later = std::max(cursor_a.position(), cursor_b.position());
        if (later == from + kShownHistory) break;
        from = later - kShownHistory;
    }
    return pairs;
}

}  // namespace corvane::exact
