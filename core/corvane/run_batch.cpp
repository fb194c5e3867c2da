#include "corvane/run_batch.h"

#include <new>

namespace corvane::exact {

namespace {

Solved refused(Refusal refusal, std::string reason) {
    Solved solved;
    solved.refusal = refusal;
    solved.reason = std::move(reason);
    return solved;
}

Solved solve_one(const RunConfig& config, const BatchOptions& options) {
    try {
        if (options.refuse_no_bet) {
            std::string why = no_first_bet(config);
            if (!why.empty()) return refused(Refusal::CannotBet, std::move(why));
        }
        Solved solved;
        solved.figures = analyse_run(config, options.max_states, parallel::stop_points());
        if (!options.keep_distribution) {
            solved.figures->distribution.clear();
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
    parallel::for_each_index(
        configs.size(), options.jobs,
        [&](std::size_t i) { results[i] = solve_one(configs[i], options); }, progress);
    return results;
}

}  // namespace corvane::exact
