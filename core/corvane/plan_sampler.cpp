// Sampled sequences of live runs, run after run on one seeded wheel.
#include "corvane/plan_sampler.h"

#include <optional>

namespace corvane::exact {

std::vector<PlanSample> sample_plan(const RunConfig& config, std::int64_t asked, PlanMode mode,
                                    std::uint64_t sequences, std::uint64_t seed,
                                    const Progress& progress) {
    const std::uint64_t runs = plan_run_count(config, asked);
    const Amounts& amounts = config.amounts;
    const LiveRules check(config);  // a configuration no run can play fails before any draw
    // The sequences share this wheel and draw from it in turn, so the spins of one depend on how
    // many the earlier ones used.
    SeededWheel wheel(seed);
    const SectionPlay section;
    const bool carried = mode == PlanMode::CarriedBalance;
    std::vector<PlanSample> samples(sequences);
    for (std::uint64_t s = 0; s < sequences; ++s) {
        PlanSample& sample = samples[s];
        sample.final_balance = amounts.initial_balance;
        for (std::uint64_t run = 0; run < runs; ++run) {
            // A balance equal to the loss limit still plays; below it the sequence ends.
            if (carried && sample.final_balance < amounts.max_loss) break;
            RunConfig played = config;
            if (carried) played.amounts.initial_balance = sample.final_balance;
            SampledTable table(played, section, wheel);
            const RunRecord record = table.play().value();  // a wheel never runs out
            const Cents start = played.amounts.initial_balance;
            // Only the gain or loss is added: with the same amounts, runs from 10000 ending at
            // 12000 and 9000 give 10000 + 2000 - 1000 = 11000. Carried over, start equals the
            // balance so far, so the sum is the run's own final balance.
            sample.final_balance += record.final_balance - start;
            ++sample.played;
        }
        if (progress && (s + 1) % 1000 == 0) progress(s + 1, sequences);
    }
    if (progress) progress(sequences, sequences);
    return samples;
}

}  // namespace corvane::exact
