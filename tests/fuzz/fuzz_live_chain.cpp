// The live run's exact chain and its replay on small fuzzed configurations: the chances
// of the four outcome words add up to one within the proven bound, every figure stays in
// its range; the replay plays whole runs on the numbers it is given.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "corvane/live_chain.h"
#include "corvane/live_sampler.h"
#include "fuzz_check.h"

namespace {

using namespace corvane::exact;

// Turns the fuzzer's bytes into one small run configuration, checks the figures that analyse_run
// gives for it, then lets the bytes still left over serve as wheel numbers for replay_runs. Both
// steps draw on the same provider, so the configuration has to be read first: check_replay empties
// what remains. A configuration refused with an amount, config or state-space exception ends the
// input quietly, and a refusal by analyse_run also skips the replay. The constant here is the
// state limit handed to analyse_run.
constexpr std::uint64_t kMostStates = 5'000;

RunConfig config_of(FuzzedDataProvider& input) {
    RunConfig config;
    config.amounts.base_unit = input.ConsumeIntegralInRange<Cents>(1, 50);
    config.amounts.initial_balance = input.ConsumeIntegralInRange<Cents>(0, 5000);
    config.amounts.goal = input.ConsumeIntegralInRange<Cents>(0, 3000);
    config.amounts.max_loss = input.ConsumeIntegralInRange<Cents>(0, 5000);
    const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(1, 8);
    for (std::size_t i = 0; i < length; ++i)
        config.progression.push_back(input.ConsumeIntegralInRange<Multiplier>(1, 30));
    // The progression has at most 8 multipliers, so resets of 9 and 10 lie past its end.
    config.reset = input.ConsumeIntegralInRange<std::int64_t>(0, 10);
    if (input.ConsumeBool())
        config.table_limit =
            static_cast<double>(input.ConsumeIntegralInRange<int>(1, 2000)) / 100.0;
    return config;
}

// A NaN value fails both comparisons, so it is rejected whatever the slack.
bool within(double value, double low, double high, double slack) {
    return value >= low - slack && value <= high + slack;
}

void check_figures(const RunConfig& config, const RunFigures& figures) {
    const double bound = figures.error_bound;
    // Checked before its use as slack below: an infinite bound would let any finite figure pass.
    FUZZ_CHECK(std::isfinite(bound) && bound >= 0 && bound < 1e-6);
    double total = 0;
    for (const double chance : figures.outcomes) {
        FUZZ_CHECK(within(chance, 0, 1, bound));
        total += chance;
    }
    FUZZ_CHECK(std::fabs(total - 1) <= 2 * bound + 1e-12);
    FUZZ_CHECK(within(figures.below_start, 0, 1, bound));
    FUZZ_CHECK(std::isfinite(figures.expected_bets) && figures.expected_bets >= -bound);
    FUZZ_CHECK(figures.states >= figures.streak_starts && figures.streak_starts >= 1);
    double spread = 0;
    for (std::size_t i = 0; i < figures.distribution.size(); ++i) {
        const auto& [balance, chance] = figures.distribution[i];
        FUZZ_CHECK(within(chance, 0, 1, bound));
        // Strictly rising balances rule out duplicates and make the first and last entries the
        // lowest and highest, which the range check of the mean relies on.
        if (i > 0) FUZZ_CHECK(figures.distribution[i - 1].first < balance);
        spread += chance;
    }
    FUZZ_CHECK(std::fabs(spread - 1) <= 2 * bound + 1e-12);
    if (!figures.distribution.empty()) {
        const double low = static_cast<double>(figures.distribution.front().first);
        const double high = static_cast<double>(figures.distribution.back().first);
        // The slack grows with the amounts: for balances from 3000 to 5000 cents it is 1e-6 *
        // 8001, about 0.008 cents.
        FUZZ_CHECK(within(figures.expected_final_balance, low, high,
                          1e-6 * (1 + std::fabs(high) + std::fabs(low))));
    }
    // A run that cannot place its first bet ends where it starts.
    const LiveRules rules(config);
    if (!rules.may_bet(rules.start(), 0))
        FUZZ_CHECK(figures.distribution.size() == 1 &&
                   figures.distribution[0].first == rules.start());
}

void check_replay(const RunConfig& config, FuzzedDataProvider& input) {
    SectionPlay section;
    section.moving = input.ConsumeBool();
    section.center = input.ConsumeIntegralInRange<int>(0, 36);
    section.scan_times = input.ConsumeIntegralInRange<int>(0, 3);
    std::vector<std::int64_t> numbers;
    // Taking one byte per number ends the loop, and the remainder keeps it on the wheel: 255
    // becomes 33.
    while (input.remaining_bytes() > 0)
        numbers.push_back(input.ConsumeIntegral<std::uint8_t>() % 37);
    const std::vector<RunRecord> runs = replay_runs(config, section, numbers);
    std::uint64_t spins = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        FUZZ_CHECK(runs[i].finished || i + 1 == runs.size());
        FUZZ_CHECK(runs[i].spins >= runs[i].bets && runs[i].drawdown >= 0);
        spins += runs[i].spins;
    }
    // Added on the left because subtracting kShownHistory from a shorter list's size would wrap
    // around.
    if (!runs.empty()) FUZZ_CHECK(spins + kShownHistory <= numbers.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const RunConfig config = config_of(input);
    try {
        check_figures(config, analyse_run(config, kMostStates));
        check_replay(config, input);
    } catch (const AmountError&) {
    } catch (const ConfigError&) {
    } catch (const StateSpaceTooLarge&) {
    }
    return 0;
}
