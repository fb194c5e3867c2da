/*
 * Turns a search space into configured runs, has them solved as one batch and ranks the results.
 * search_runs drives it: candidates expands chips, progressions and resets, dropping a run whose
 * played_multipliers were already seen for that chip, and ranking then filters with admitted and
 * sorts by score. A configuration is known by its index alone from there on, so candidates, solved
 * entries and ranking must keep the same numbering.
 */
#include "corvane/run_search.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <utility>

namespace corvane::exact {

namespace {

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
    // The highest balance a bet is made from lies a cent below the target; a stake that
    // cannot be placed there cannot be placed from any balance.
    const Cents highest = config.amounts.initial_balance + config.amounts.goal - 1;
    std::size_t played = rules.restart_after();
    for (std::size_t k = 0; k + 1 < played; ++k) {
        // The refused multiplier stays in the list: 1, 2, 4, 8 refused at 4 gives 1, 2, 4. Cut to
        // 1, 2 it would pass for a run that restarts after two losses, where this one stops.
        // Shrinking `played` also ends the loop.
        if (!rules.may_bet(highest, k)) played = k + 1;
    }
    return {config.progression.begin(),
            config.progression.begin() + static_cast<std::ptrdiff_t>(played)};
}

Candidates candidates(const SearchSpace& space) {
    Candidates found;
    for (std::size_t c = 0; c < space.chips.size(); ++c) {
        std::set<std::vector<Multiplier>> seen;  // the runs of this chip searched so far
        for (std::size_t p = 0; p < space.progressions.size(); ++p) {
            RunConfig config{{space.chips[c], space.initial_balance, space.goal, space.max_loss},
                             space.progressions[p].multipliers,
                             0,
                             space.table_limit};
            const auto length = static_cast<std::int64_t>(config.progression.size());
            // An empty progression still gets one pass, with reset 0, so it yields a candidate.
            for (std::int64_t reset = 1; reset <= std::max<std::int64_t>(length, 1); ++reset) {
                // A reset at the full length is written as never: three multipliers give resets 1,
                // 2 and 0.
                config.reset = reset >= length ? 0 : reset;
                try {
                    if (!seen.insert(played_multipliers(config)).second) {
                        ++found.repeated;
                        continue;
                    }
                } catch (const std::invalid_argument&) {
                    // searched all the same: the batch refuses it with the reason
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

std::vector<std::size_t> ranking(const std::vector<Solved>& solved, const Criteria& criteria) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < solved.size(); ++i) {
        // Unsolved entries have no figures and are dropped here, which lets the sort below
        // dereference freely.
        if (solved[i].figures && admitted(*solved[i].figures, criteria)) order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return score(*solved[a].figures, criteria.objective) >
               score(*solved[b].figures, criteria.objective);
    });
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
    // Ranking reads only outcome chances and the expected balance, so the distributions would just
    // take memory.
    batch.keep_distribution = false;
    result.solved = analyse_runs(configs, batch, progress);
    result.ranking = ranking(result.solved, criteria);
    return result;
}

}  // namespace corvane::exact
