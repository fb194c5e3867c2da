// Many configured live runs solved at once, on every core: each configuration's figures,
// or why it was not solved, by index, the same whatever the number of threads. Pure C++:
// no Python here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvane/live_chain.h"
#include "corvane/parallel.h"

namespace corvane::exact {

// Why a configuration of a batch was not solved; one refusal never stops the batch.
enum class Refusal : int {
    None = 0,
    StateSpaceTooLarge = 1,  // more reachable states than the batch allows
    CannotBet = 2,           // the first bet cannot be placed (loss limit or table limit)
    Amount = 3,              // an amount that is not whole cents, or out of range
    Config = 4,              // a progression, reset or table limit the live run cannot play
    OutOfMemory = 5,         // the chain did not fit in memory
};
inline constexpr std::array<const char*, 6> kRefusalNames = {
    "", "state space too large", "cannot bet", "amount", "configuration", "out of memory"};

struct Solved {
    std::optional<RunFigures> figures;  // empty when refused
    Refusal refusal = Refusal::None;
    std::string reason;  // what the refusal says, for the player
};

struct BatchOptions {
    std::uint64_t max_states = kDefaultMaxStates;  // per configuration
    std::size_t jobs = 0;                          // threads; 0: one per hardware thread
    bool refuse_no_bet = false;                    // refuse a run whose first bet cannot be placed
    bool keep_distribution = true;  // false: drop each final-balance distribution (memory)
    // Runs solved one after another in blocks of this many, each solve starting from the
    // visits of the one before it with the same amounts (analyse_run's WarmStart); 1:
    // every run on its own. The blocks are the same whatever the number of jobs, and so
    // are the figures.
    std::size_t warm_block = 1;
};

// Whether the run can place its first bet, and if not, why (empty when it can).
std::string no_first_bet(const RunConfig& config);

// Every configuration solved, `options.jobs` at a time. `progress(done, total)` runs on the
// calling thread only and may throw to stop the batch (parallel::for_each_index's contract).
std::vector<Solved> analyse_runs(const std::vector<RunConfig>& configs,
                                 const BatchOptions& options = {},
                                 const parallel::Report& progress = {});

}  // namespace corvane::exact
