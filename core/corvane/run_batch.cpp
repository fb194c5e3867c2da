/*
 * Solves a list of run configurations on several threads and turns the expected failures into
 * results, so one bad configuration does not end the batch. analyse_runs cuts the list into
 * consecutive blocks, and each block calls solve_one in input order, handing one WarmStart along.
 * Every result goes to its configuration's own index, so the blocks never write to the same slot.
 */
#include "corvane/run_batch.h"

#include <algorithm>
#include <new>

namespace corvane::exact {

namespace {

Solved refused(Refusal refusal, std::string reason) {
    Solved solved;
    solved.refusal = refusal;
    solved.reason = std::move(reason);
    return solved;
}

// Only the exception types caught below become refusals; any other leaves through the parallel
// loop.
Solved solve_one(const RunConfig& config, const BatchOptions& options, WarmStart* warm) {
    try {
        if (options.refuse_no_bet) {
            std::string why = no_first_bet(config);
            if (!why.empty()) return refused(Refusal::CannotBet, std::move(why));
        }
        Solved solved;
        solved.figures = analyse_run(config, options.max_states, parallel::stop_points(), warm);
        if (!options.keep_distribution) {
            solved.figures->distribution.clear();
            // clear() keeps the capacity, and the results live until the whole batch ends.
            solved.figures->distribution.shrink_to_fit();
        }
        return solved;
    } catch (const StateSpaceTooLarge& error) {
        return refused(Refusal::StateSpaceTooLarge, error.what());
    } catch (const AmountError& error) {
        return refused(Refusal::Amount, error.what());
    } catch (const ConfigError& error) {
        return refused(Refusal::Config, error.what());
    } catch (const std::bad_alloc&) {
        return refused(Refusal::OutOfMemory, "the chain does not fit in memory");
    }
}

// Other settings may differ between the two runs and the warm start is still kept.
bool same_amounts(const RunConfig& a, const RunConfig& b) {
    return a.amounts.base_unit == b.amounts.base_unit &&
           a.amounts.initial_balance == b.amounts.initial_balance &&
           a.amounts.goal == b.amounts.goal && a.amounts.max_loss == b.amounts.max_loss;
}

}  // namespace

std::string no_first_bet(const RunConfig& config) {
    const LiveRules rules(config);
    if (rules.may_bet(rules.start(), 0)) return {};
    switch (rules.outcome(rules.start(), 0)) {
        case Outcome::TableLimit:
            return "cannot bet: the first stake per number is above the table limit";
        default:
            return "cannot bet: the first bet of 13 stakes is above the loss limit";
    }
}

std::vector<Solved> analyse_runs(const std::vector<RunConfig>& configs, const BatchOptions& options,
                                 const parallel::Report& progress) {
    std::vector<Solved> results(configs.size());
    const std::size_t block = std::max<std::size_t>(options.warm_block, 1);
    // Rounded up so a short last block counts: 10 runs in blocks of 4 give 13 / 4 = 3.
    const std::size_t blocks = (configs.size() + block - 1) / block;
    // progress counts runs, the threads blocks
    const parallel::Report by_runs =
        !progress ? parallel::Report{} : parallel::Report([&](std::uint64_t done, std::uint64_t) {
            // Clamped for a short last block: 3 blocks of 4 would report 12 of 10 runs.
            progress(std::min<std::uint64_t>(done * block, configs.size()), configs.size());
        });
    parallel::for_each_index(
        blocks, options.jobs,
        [&](std::size_t b) {
            WarmStart warm;
            const std::size_t end = std::min(configs.size(), (b + 1) * block);
            for (std::size_t i = b * block; i < end; ++i) {
                // The first run of a block has no predecessor here: configs[i - 1] would belong to
                // another block, or lie before the list.
                if (i > b * block && !same_amounts(configs[i], configs[i - 1])) warm = {};
                results[i] = solve_one(configs[i], options, block > 1 ? &warm : nullptr);
            }
        },
        by_runs);
    return results;
}

}  // namespace corvane::exact
