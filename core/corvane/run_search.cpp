#include "corvane/run_search.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <queue>
#include <set>
#include <stdexcept>
#include <utility>

namespace corvane::exact {

namespace {

// Runs of a search solved one after another, each from the visits of the one before: the
// candidates come by chip and list, so neighbours differ by one multiplier or one reset.
constexpr std::size_t kWarmBlock = 8;

// The first `longest` multipliers of each growing family.
std::vector<Multiplier> grown(std::size_t longest, int family) {
    std::vector<Multiplier> values;
    Multiplier before = 0, current = 1;
    for (std::size_t i = 0; i < longest; ++i) {
        values.push_back(current);
        // The last pass computes a value that is never stored, and it must fit too: 62 doublings
        // end at 2^61, and the spare one is 2^62.
        const Multiplier next = family == 0   ? before + current
                                : family == 1 ? 2 * current
                                              : current + 1;
        before = current;
        current = next;
    }
    return values;
}

// How many multipliers of the rules' list a run can ever play, up to and with the first it
// never bets (the whole list when it can bet them all). Index k is only reached by k
// losses in a row from the list's start, and a streak keeps the most money when it starts
// from the highest balance a bet is made from, a cent below the target: the first index
// such a streak cannot bet is bet from no balance, and what follows it never matters.
std::size_t playable_prefix(const LiveRules& rules, const Amounts& amounts) {
    Cents balance = amounts.initial_balance + amounts.goal - 1;
    const std::size_t length = rules.length();
    for (std::size_t k = 0; k < length; ++k) {
        if (!rules.may_bet(balance, k)) return k + 1;
        balance -= rules.stake(k);
    }
    return length;
}

// Every distinct beginning of the lists, numbered: a trie over the multipliers, so that
// two lists' first n multipliers are the same run exactly when they share a number.
class Prefixes {
  public:
    explicit Prefixes(const std::vector<NamedProgression>& lists) : child_(1) {
        for (const NamedProgression& list : lists) {
            std::vector<std::size_t> path{0};  // the empty beginning, then each longer one
            std::size_t node = 0;
            for (const Multiplier m : list.multipliers) {
                const auto [it, fresh] = child_[node].try_emplace(m, child_.size());
                if (fresh) child_.emplace_back();
                node = it->second;
                path.push_back(node);
            }
            paths_.push_back(std::move(path));
        }
    }

    std::size_t count() const { return child_.size(); }
    // The number of the first `length` multipliers of list `list`.
    std::size_t of(std::size_t list, std::size_t length) const { return paths_[list][length]; }

  private:
    std::vector<std::map<Multiplier, std::size_t>> child_;
    std::vector<std::vector<std::size_t>> paths_;
};

}  // namespace

std::vector<NamedProgression> standard_progressions(std::size_t longest) {
    static constexpr std::array<const char*, 3> kGrowing = {"Fibonacci", "doubling", "+1 steps"};
    // The largest cut that keeps every multiplier inside 64 bits for each family.
    static constexpr std::array<std::size_t, 3> kLongest = {90, 62, 1'000'000};
    std::vector<NamedProgression> lists;
    std::set<std::vector<Multiplier>> seen;
    auto add = [&](const char* family, std::vector<Multiplier> multipliers) {
        // The set takes a copy, so the list is still whole when it is moved into the result.
        if (seen.insert(multipliers).second) lists.push_back({family, std::move(multipliers)});
    };
    if (longest == 0) return lists;
    for (int family = 0; family < 3; ++family) {
        const std::vector<Multiplier> full = grown(std::min(longest, kLongest[family]), family);
        for (std::size_t length = 1; length <= full.size(); ++length) {
            // Goes in before Fibonacci's own cut of length 1, so {1} is kept as "flat". With
            // `longest` 3 the result is {1}, {1,1}, {1,1,2}, {1,2}, {1,2,4}, {1,2,3}: the {1,2} of
            // the +1 steps is already there from doubling.
            if (family == 0 && length == 1) add("flat", {1});
            add(kGrowing[family],
                {full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length)});
        }
    }
    return lists;
}

std::vector<Multiplier> played_multipliers(const RunConfig& config) {
    const LiveRules rules(config);
    const std::size_t played =
        std::min(rules.restart_after(), playable_prefix(rules, config.amounts));
    return {config.progression.begin(),
            config.progression.begin() + static_cast<std::ptrdiff_t>(played)};
}

Candidates candidates(const SearchSpace& space) {
    Candidates found;
    const Prefixes prefixes(space.progressions);
    for (std::size_t c = 0; c < space.chips.size(); ++c) {
        std::vector<bool> seen(prefixes.count(), false);  // the runs of this chip searched so far
        for (std::size_t p = 0; p < space.progressions.size(); ++p) {
            RunConfig config{{space.chips[c], space.initial_balance, space.goal, space.max_loss},
                             space.progressions[p].multipliers,
                             0,
                             space.table_limit};
            const auto length = static_cast<std::int64_t>(config.progression.size());
            // The rules once per chip and list: a reset changes only where the run restarts.
            std::optional<std::size_t> playable;
            try {
                playable = playable_prefix(LiveRules(config), config.amounts);
            } catch (const std::invalid_argument&) {  // NOLINT(bugprone-empty-catch)
                // searched all the same: the batch refuses each reset with the reason
            }
            const std::int64_t first = space.reset.value_or(1);
            const std::int64_t last = space.reset.value_or(std::max<std::int64_t>(length, 1));
            for (std::int64_t reset = first; reset <= last; ++reset) {
                config.reset = !space.reset && reset >= length ? 0 : reset;
                if (playable) {
                    const auto restart = static_cast<std::size_t>(
                        config.reset == 0 ? length : std::min(reset, length));
                    const std::size_t run = prefixes.of(p, std::min(restart, *playable));
                    if (seen[run]) {
                        ++found.repeated;
                        continue;
                    }
                    seen[run] = true;
                }
                found.searched.push_back({c, p, config});
            }
        }
    }
    return found;
}

bool admitted(const RunFigures& figures, const Criteria& criteria) {
    // The negated comparison also turns away a NaN; a chance equal to the bound passes.
    if (criteria.max_below_start && !(figures.below_start <= *criteria.max_below_start))
        return false;
    const double lost = figures.outcomes[static_cast<int>(Outcome::Lost)];
    return !criteria.max_lost || lost <= *criteria.max_lost;
}

double score(const RunFigures& figures, Objective objective) {
    return objective == Objective::Won ? figures.outcomes[static_cast<int>(Outcome::Won)]
                                       : figures.expected_final_balance;
}

double score_width(const RunFigures& figures, Objective objective) {
    const double bound = std::max(figures.error_bound, kRankingResolution);
    if (objective == Objective::Won) return bound;
    // mean_bound is error_bound times the largest final balance
    return figures.error_bound > 0 ? figures.mean_bound * (bound / figures.error_bound) : 0.0;
}

std::vector<std::size_t> ranking(const std::vector<Solved>& solved, const Criteria& criteria) {
    struct Interval {
        double low, high;
    };
    std::vector<std::size_t> kept;
    std::vector<Interval> interval(solved.size());
    for (std::size_t i = 0; i < solved.size(); ++i) {
        const auto& figures = solved[i].figures;
        if (!figures || !admitted(*figures, criteria)) continue;
        const double value = score(*figures, criteria.objective);
        const double width = score_width(*figures, criteria.objective);
        interval[i] = {value - width, value + width};
        kept.push_back(i);
    }
    // A configuration may go next once its top reaches the highest bottom of those still
    // unranked; that bottom only falls, so each waits its turn in `ready` once.
    std::vector<std::size_t> by_top = kept;
    std::stable_sort(by_top.begin(), by_top.end(), [&](std::size_t a, std::size_t b) {
        return interval[a].high > interval[b].high;
    });
    const auto lower_bottom = [&](std::size_t a, std::size_t b) {
        return interval[a].low < interval[b].low;
    };
    std::vector<std::size_t> bottoms = kept;  // a heap, highest bottom first
    std::make_heap(bottoms.begin(), bottoms.end(), lower_bottom);
    std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> ready;
    std::vector<bool> ranked(solved.size(), false);
    std::vector<std::size_t> order;
    order.reserve(kept.size());
    std::size_t next = 0;
    while (order.size() < kept.size()) {
        while (ranked[bottoms.front()]) {
            std::pop_heap(bottoms.begin(), bottoms.end(), lower_bottom);
            bottoms.pop_back();
        }
        const double highest_bottom = interval[bottoms.front()].low;
        while (next < by_top.size() && interval[by_top[next]].high >= highest_bottom)
            ready.push(by_top[next++]);
        order.push_back(ready.top());
        ranked[ready.top()] = true;
        ready.pop();
    }
    return order;
}

SearchResult search_runs(const SearchSpace& space, const Criteria& criteria,
                         const BatchOptions& options, const parallel::Report& progress) {
    SearchResult result;
    Candidates found = candidates(space);
    result.candidates = std::move(found.searched);
    result.repeated = found.repeated;
    std::vector<RunConfig> configs;
    configs.reserve(result.candidates.size());
    for (const Candidate& candidate : result.candidates) configs.push_back(candidate.config);
    BatchOptions batch = options;
    batch.refuse_no_bet = true;
    batch.keep_distribution = false;
    batch.warm_block = kWarmBlock;
    result.solved = analyse_runs(configs, batch, progress);
    result.ranking = ranking(result.solved, criteria);
    return result;
}

}  // namespace corvane::exact
