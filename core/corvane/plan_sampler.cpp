// Sampled sequences of live runs, block by block, each block on its own seeded wheel.
#include "corvane/plan_sampler.h"

#include <algorithm>
#include <string>
#include <vector>

namespace corvane::exact {

PlanSamples sample_plan(const RunConfig& config, std::int64_t asked, PlanMode mode,
                        std::uint64_t sequences, std::uint64_t seed, const Progress& progress,
                        const Pulse& pulse, std::size_t jobs) {
    const std::uint64_t runs = plan_run_count(config, asked);
    // The product is formed in double because two 64-bit counts multiplied as integers could wrap
    // and slip under the limit.
    if (static_cast<double>(sequences) * static_cast<double>(runs) >
        static_cast<double>(kMostSampledRuns)) {
        throw WorkTooLarge(std::to_string(sequences) + " sampled sequences of " +
                           std::to_string(runs) + " runs play more than the limit of " +
                           std::to_string(kMostSampledRuns) +
                           " runs (about a microsecond each); sample fewer sequences "
                           "(--sample) or plan fewer runs (--runs)");
    }
    const Amounts& amounts = config.amounts;
    const LiveRules check(config);  // a configuration no run can play fails before any draw
    const SectionPlay section;
    const bool carried = mode == PlanMode::CarriedBalance;
    // One slot per block, the division rounded up: 600 sequences at 256 a block give 855 / 256 = 3
    // slots, the last for 88 sequences.
    std::vector<PlanSamples> done(
        static_cast<std::size_t>((sequences + kSequencesPerBlock - 1) / kSequencesPerBlock));
    // Each block writes only its own slot, so the tallies need no lock. Within a block the wheel
    // runs on from one run and sequence to the next, so their order is part of the result for a
    // seed.
    for_each_block(
        sequences, kSequencesPerBlock, seed, jobs,
        [&](std::size_t b, std::uint64_t first, std::uint64_t last, ResultSource& wheel) {
            PlanSamples counted;
            for (std::uint64_t s = first; s < last; ++s) {
                Cents bankroll = amounts.initial_balance;
                std::uint64_t played = 0;
                for (std::uint64_t run = 0; run < runs; ++run) {
                    // A carried balance that cannot cover the loss limit ends the sequence, which
                    // is still tallied below with the balance and runs it reached.
                    if (carried && bankroll < amounts.max_loss) break;
                    RunConfig config_played = config;
                    if (carried) config_played.amounts.initial_balance = bankroll;
                    SampledTable table(config_played, section, wheel);
                    const RunRecord record = table.play().value();  // a wheel never runs out
                    // Adding the run's net result serves both modes. From 10000 cents, runs ending
                    // at 10500 and then 9800 leave 10300 with the same amounts (+500, -200), but
                    // 9800 when carried, since the second run then started at 10500.
                    bankroll += record.final_balance - config_played.amounts.initial_balance;
                    ++played;
                }
                ++counted.final_balances[bankroll];
                ++counted.played[static_cast<std::int64_t>(played)];
            }
            done[b] = std::move(counted);
        },
        progress, pulse);
    PlanSamples samples;
    samples.sequences = sequences;
    for (PlanSamples& block : done) {
        for (const auto& [value, count] : block.final_balances)
            samples.final_balances[value] += count;
        for (const auto& [value, count] : block.played) samples.played[value] += count;
        // Frees each block's tallies once they are merged.
        block = PlanSamples{};
    }
    if (progress) progress(sequences, sequences);
    return samples;
}

}  // namespace corvane::exact
