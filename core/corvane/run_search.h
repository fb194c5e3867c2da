// The search for the best configured live run for the player's amounts: over chips, a
// family of progressions and every reset, each configuration solved exactly (on every
// core) and ranked by an objective, optionally among those whose risk stays within a
// bound. Pure C++: no Python here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvane/run_batch.h"

namespace corvane::exact {

struct NamedProgression {
    std::string family;  // "Fibonacci", "doubling", "flat", "+1 steps" or "own"
    std::vector<Multiplier> multipliers;
};

// The families searched by default: Fibonacci (1, 1, 2, 3, ...), doubling (1, 2, 4, ...),
// +1 steps (1, 2, 3, ...), each cut at every length from 1 to `longest`, and flat (1),
// whose every length plays the same run. A list met twice (every family starts with 1)
// is kept once, under the family that gave it first.
std::vector<NamedProgression> standard_progressions(std::size_t longest);

// The longest cut searched: its +1 steps alone give 100 progressions and 5,050 resets.
inline constexpr std::size_t kLongestSearched = 100;

struct SearchSpace {
    Cents initial_balance = 0, goal = 0, max_loss = 0;
    std::vector<Cents> chips;  // base units, in the host's order
    std::vector<NamedProgression> progressions;
    std::optional<double> table_limit;
    // Only this reset searched, kept as given where a list is no longer (such a list
    // restarts at its end); none: every reset, 1 to each list's length, and never.
    std::optional<std::int64_t> reset;
};

// One configuration of the search: which chip and progression, and the run itself
// (`config.reset` 0: never).
struct Candidate {
    std::size_t chip = 0, progression = 0;
    RunConfig config;
};

// The multipliers a run ever plays: those before its restart (after `reset` losses, or at
// the end of its list), cut after the first that no balance of the run can bet (the run
// stops there, whatever follows). Two runs of one chip that play the same multipliers are
// the same run: a reset of r plays as the first r multipliers without reset, and every
// cut longer than the table limit's reach plays as the shortest of them.
std::vector<Multiplier> played_multipliers(const RunConfig& config);

struct Candidates {
    std::vector<Candidate> searched;
    std::size_t repeated = 0;  // configurations left out as the same run as one searched
};

// Every configuration, chip by chip, progression by progression, resets 1, 2, ... then
// never (or the space's one reset); each run once, as the first configuration that plays
// it.
Candidates candidates(const SearchSpace& space);

enum class Objective : int { Won = 0, Profit = 1 };
inline constexpr std::array<const char*, 2> kObjectiveNames = {"won", "profit"};

struct Criteria {
    Objective objective = Objective::Won;
    std::optional<double> max_below_start;  // chance of ending below the start, at most
    std::optional<double> max_lost;         // chance of "Lost", at most
};

// Whether the figures keep within the criteria's bounds.
bool admitted(const RunFigures& figures, const Criteria& criteria);

// The objective's value for the figures (higher is better): the chance of "Won", or the
// expected final balance (the start is the same for every configuration).
double score(const RunFigures& figures, Objective objective);

// A solve knows each figure only to within its proven bound, and another solve of the
// same run (another method, another residual) may move it anywhere within that bound: the
// ranking takes every score to be known to within its bound, widened to at least this
// chance, so that such a move changes no order. It lies above the bounds the solvers
// leave on any ordinary run (about 1e-12) and far below the figures shown (1e-6).
inline constexpr double kRankingResolution = 1e-10;

// How far the objective's value may lie from the truth, as the ranking takes it: the
// proven bound of the chance of "Won", or of the expected final balance, each widened to
// the resolution (for the balance, the resolution times its largest final balance).
double score_width(const RunFigures& figures, Objective objective);

// The solved configurations that keep within the bounds, best first. Each score stands
// for the interval of its width either side; a configuration never goes before one whose
// interval lies wholly above its own, and of those that no configuration still unranked
// lies wholly above, the first searched goes next. Scores within each other's widths so
// keep the search's order, whatever their last digits.
std::vector<std::size_t> ranking(const std::vector<Solved>& solved, const Criteria& criteria);

struct SearchResult {
    std::vector<Candidate> candidates;
    std::size_t repeated = 0;          // configurations left out as the same run
    std::vector<Solved> solved;        // by candidate
    std::vector<std::size_t> ranking;  // candidate indices, best first
};

// Every candidate solved (refusing those that cannot place their first bet; the final
// balance distributions are not kept) and ranked.
SearchResult search_runs(const SearchSpace& space, const Criteria& criteria,
                         const BatchOptions& options, const parallel::Report& progress = {});

}  // namespace corvane::exact
