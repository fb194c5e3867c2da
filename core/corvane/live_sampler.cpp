// Sampled and replayed live runs under the live rules, spin by spin on the wheel.
#include "corvane/live_sampler.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>

#include "corvane/parallel.h"
#include "corvane/wheel.h"

namespace corvane::exact {

namespace {

using Membership = std::array<std::array<bool, wheel::kPockets>, wheel::kPockets>;

Membership section_membership() {
    Membership holds{};
    for (int centre = 0; centre < wheel::kPockets; ++centre) {
        for (const int number : wheel::section_of(centre)) holds[centre][number] = true;
    }
    return holds;
}

// The table is built on first use. Initialising a local static is thread-safe, which matters
// because blocks on several threads share it.
const Membership& membership() {
    static const Membership holds = section_membership();
    return holds;
}

// Nothing is range-checked here: both arguments must be 0 to 36. The constructor checks a fixed
// centre, and a moving one is itself a drawn number.
bool hit(int centre, int number) { return membership()[centre][number]; }

constexpr double kMiss = 24.0 / 37.0;

// W(n) = (1 - q^n) / ((1 - q) q^n): expected spins to n misses in a row from none.
double wait_from_none(int misses) {
    // No misses give 0 and one miss gives 37/24, about 1.54 spins. For very long streaks the power
    // underflows to 0 and the quotient becomes infinite, which spins_text puts into words.
    const double miss_streak = std::pow(kMiss, misses);
    return (1.0 - miss_streak) / ((1.0 - kMiss) * miss_streak);
}

// A figure of spins as the refusal words it.
std::string spins_text(double spins) {
    if (!std::isfinite(spins)) return "beyond 1e308";
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", spins);
    return text;
}

}  // namespace

double expected_wait_spins(int misses, int already) {
    // The cap makes the wait 0 when the streak is already long enough.
    return wait_from_none(misses) - wait_from_none(std::min(already, misses));
}

double least_expected_spins(const RunConfig& config, const SectionPlay& section,
                            std::uint64_t runs) {
    const LiveRules rules(config);
    // A run without waits, or one that cannot place its first bet, adds no waiting spins.
    if (section.scan_times <= 0 || !rules.may_bet(rules.start(), 0)) return 0.0;
    // This stands for a moving section, whose wait counts from no misses whatever the history
    // shows.
    double first_wait = expected_wait_spins(section.scan_times);
    if (!section.moving) {
        // The shown history ends in j misses in a row with chance q^j (1 - q), all
        // kShownHistory of them with chance q^kShownHistory; the wait goes on from there.
        first_wait = 0.0;
        double chance = 1.0;
        for (int j = 0; j <= static_cast<int>(kShownHistory); ++j) {
            // The last term takes all the chance that remains, so the weights add up to 1. With
            // scan_times 1 only j = 0 still has to wait: 13/37 times 37/24 is about 0.54 spins.
            const double ends_here =
                j == static_cast<int>(kShownHistory) ? chance : chance * (1 - kMiss);
            first_wait += ends_here * expected_wait_spins(section.scan_times, j);
            chance *= kMiss;
        }
    }
    return first_wait * static_cast<double>(runs);
}

std::optional<int> PulsedResults::next() {
    // The pulse runs before the number is drawn, so if it throws, the source has not advanced.
    if (pulse_ && ++given_ % kSpinsBetweenPulses == 0) pulse_();
    return source_.next();
}

std::optional<int> SeededWheel::next() {
    // Rejection keeps the 37 numbers exactly equally likely.
    constexpr std::uint64_t kPockets = wheel::kPockets;
    // The inner expression is 2^64 mod 37, which is 12. The 12 highest raw values are therefore
    // redrawn, and the 2^64 - 12 values kept divide evenly among the 37 pockets.
    constexpr std::uint64_t kUsable =
        ~std::uint64_t{0} - (~std::uint64_t{0} % kPockets + 1) % kPockets;
    std::uint64_t raw;
    do raw = generator_();
    while (raw > kUsable);
    return static_cast<int>(raw % kPockets);
}

std::optional<int> RecordedResults::next() {
    if (at_ == numbers_.size()) return std::nullopt;
    return numbers_[at_++];
}

SampledTable::SampledTable(const RunConfig& config, const SectionPlay& section,
                           ResultSource& source)
    : rules_(config), section_(section), source_(source) {
    // A moving section's centre needs no check: play replaces it before the first bet, from the
    // wait or, without one, from the latest shown number.
    if (!section.moving && (section.center < 0 || section.center >= wheel::kPockets)) {
        throw ConfigError("the section centre must be a wheel number from 0 to 36");
    }
    if (section.scan_times < 0)
        throw ConfigError("the number of misses to wait for must be 0 or more");
}

// Every number passes through here into the history, whose last entry the waits read as the latest
// result. When the source is empty, `result` stays unset and must not be used.
bool SampledTable::draw(int& result) {
    const std::optional<int> number = source_.next();
    if (!number) return false;
    result = *number;
    history_.push_back(result);
    return true;
}

// Fixed section: the first wait counts the misses among the shown results back to the
// latest hit; every later one starts from the result just settled. Then each new spin
// lengthens the run of misses or, on a hit, ends it.
bool SampledTable::wait_fixed(bool first, RunRecord& record) {
    const int centre = section_.center;
    int misses = 0;
    if (first) {
        // Looking back at most scan_times results keeps `misses` from passing the target, which
        // the loop below tests with != and would otherwise run past. With scan_times 3 and a
        // history ending hit, miss, miss, one more miss ends the wait, while a hit means three
        // more are needed.
        for (std::size_t back = 1;
             back <= static_cast<std::size_t>(section_.scan_times) && back <= history_.size();
             ++back) {
            if (hit(centre, history_[history_.size() - back])) break;
            ++misses;
        }
    } else {
        // After a win the latest result is a hit and the count starts at 0; after a restart it is
        // a miss and already counts as 1, so with scan_times 1 that wait draws nothing.
        misses = hit(centre, history_.back()) ? 0 : 1;
    }
    while (misses != section_.scan_times) {
        int result;
        if (!draw(result)) return false;
        ++record.spins;
        misses = hit(centre, result) ? 0 : misses + 1;
    }
    return true;
}

// Moving section: each new result is tested against the section around the one before;
// the wait ends on the result that completes the run of misses, the next centre.
bool SampledTable::wait_moving(int& center, RunRecord& record) {
    // Needs a history that is not empty, which play ensures by filling it first.
    int latest = history_.back();
    int misses = 0;
    while (misses != section_.scan_times) {
        int result;
        if (!draw(result)) return false;
        ++record.spins;
        misses = hit(latest, result) ? 0 : misses + 1;
        latest = result;
    }
    center = latest;
    return true;
}

std::optional<RunRecord> SampledTable::play() {
    // Filled once per table: later runs on it start from the numbers the earlier ones left.
    while (!shown_ && history_.size() < kShownHistory) {
        int result;
        if (!draw(result)) return std::nullopt;
    }
    shown_ = true;

    RunRecord record;
    Cents balance = rules_.start(), peak = balance;
    std::size_t index = 0;
    // `scan` asks for a wait before the next bet, at the start and after a win or restart;
    // `just_start` holds until the first bet is settled.
    bool scan = true, just_start = true;
    int center = section_.center;
    // The outcome keeps its default here, so it means nothing unless `finished` is true.
    const auto unfinished = [&] {
        record.finished = false;
        record.final_balance = balance;
        return record;
    };
    // The guard comes before the wait, so a run that can no longer bet ends without waiting.
    // `index` stays below restart_after, which is at most the progression's length, so every
    // lookup by index is in range.
    while (rules_.may_bet(balance, index)) {
        if (section_.scan_times > 0 && scan) {
            const bool waited =
                section_.moving ? wait_moving(center, record) : wait_fixed(just_start, record);
            if (!waited) return unfinished();
        }
        if (section_.moving && section_.scan_times == 0 && just_start) center = history_.back();
        int result;
        if (!draw(result)) return unfinished();  // staked in the live run, but never settled
        // With a base unit of 10 cents and multiplier 1 the stake is 130 and the payout 360, so a
        // hit nets 230 and a miss costs 130.
        balance -= rules_.stake(index);
        ++record.spins;
        ++record.bets;
        if (hit(center, result)) {
            balance += rules_.payout(index);
            index = 0;
            scan = true;
        } else {
            ++index;
            scan = false;
        }
        // Moved only after the hit test: the bet was placed around the previous centre.
        if (section_.moving) center = result;
        // The index counts the losses in a row. With a restart after 3, positions 0, 1 and 2 are
        // played and the third loss leads back to 0.
        if (index == rules_.restart_after()) {
            index = 0;
            scan = true;
        }
        just_start = false;
        // The peak is raised first, so a new high counts as a fall of 0. Settled balances 1000,
        // 870, 1100, 970, 840 give a drawdown of 260.
        peak = std::max(peak, balance);
        record.drawdown = std::max(record.drawdown, peak - balance);
    }
    record.final_balance = balance;
    // `index` is that of the bet the guard just refused, which is what the outcome is judged by.
    record.outcome = rules_.outcome(balance, index);
    return record;
}

std::uint64_t block_seed(std::uint64_t seed, std::uint64_t block) {
    const auto mix = [](std::uint64_t z) {
        z += 0x9E3779B97F4A7C15ULL;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    };
    // The mix is one-to-one, so different blocks of one seed get different stream seeds.
    return mix(mix(seed) ^ block);
}

std::int64_t histogram_quantile(const Histogram& counts, double share) {
    std::uint64_t n = 0;
    for (const auto& [value, count] : counts) n += count;
    if (n == 0) return 0;
    // For counts {10: 3, 20: 1}, share 0.5 gives index 2 and the value 10, and share 0.95 gives
    // index 3 and the value 20. The cap keeps share 1 on the last entry.
    const std::uint64_t at =
        std::min(n - 1, static_cast<std::uint64_t>(share * static_cast<double>(n)));
    std::uint64_t seen = 0;
    for (const auto& [value, count] : counts) {
        seen += count;
        if (seen > at) return value;
    }
    return counts.rbegin()->first;
}

namespace {

// Thrown in a block's runs once the caller has been interrupted: the block is abandoned.
struct Abandoned {};

}  // namespace

void for_each_block(std::uint64_t total, std::uint64_t per_block, std::uint64_t seed,
                    std::size_t jobs, const BlockTask& block, const Progress& progress,
                    const Pulse& pulse) {
    std::atomic<bool> interrupted{false};
    const std::thread::id caller = std::this_thread::get_id();
    const Pulse checks = [&] {
        if (interrupted.load()) throw Abandoned{};
        if (pulse && std::this_thread::get_id() == caller) pulse();
    };
    const parallel::Report report = [&](std::uint64_t done, std::uint64_t) {
        try {
            // The last block may be short, so the product can overshoot: 2 blocks of 4096 out of
            // 5000 items report 5000, not 8192.
            if (progress) progress(std::min(total, done * per_block), total);
            if (pulse) pulse();
        } catch (...) {
            // Set before rethrowing, so blocks still drawing on other threads stop at their next
            // pulse instead of playing to their end.
            interrupted.store(true);
            throw;
        }
    };
    // Rounds up, so `per_block` must not be 0: 5000 items in blocks of 4096 make 2 blocks, the
    // second holding items 4096 to 4999.
    const auto blocks = static_cast<std::size_t>((total + per_block - 1) / per_block);
    parallel::for_each_index(
        blocks, jobs,
        [&](std::size_t b) {
            SeededWheel seeded(block_seed(seed, b));
            PulsedResults wheel(seeded, checks);
            const std::uint64_t first = b * per_block;
            block(b, first, std::min(total, first + per_block), wheel);
        },
        report);
}

SampleFigures sample_runs(const RunConfig& config, const SectionPlay& section, std::uint64_t runs,
                          std::uint64_t seed, const Progress& progress, const Pulse& pulse,
                          double most_spins, std::size_t jobs) {
    // This also builds the rules, so a bad configuration throws before any block starts. An
    // infinite estimate exceeds any finite limit and is refused as well.
    const double least = least_expected_spins(config, section, runs);
    if (least > most_spins) {
        throw WorkTooLarge(
            std::to_string(runs) + " runs that wait for " + std::to_string(section.scan_times) +
            " misses in a row take " + spins_text(least) + " spins or more on average (" +
            spins_text(expected_wait_spins(section.scan_times)) +
            " a wait, at least one wait a run), beyond the limit of " + spins_text(most_spins) +
            " spins; wait for fewer misses or sample fewer runs (--runs)");
    }
    if (runs > kMostSampledRuns) {
        throw WorkTooLarge(std::to_string(runs) + " sampled runs are more than the limit of " +
                           std::to_string(kMostSampledRuns) +
                           " (about a microsecond each); sample fewer runs (--runs)");
    }
    // Each block's figures: counts, and sums in the block's own order.
    struct Block {
        std::array<std::uint64_t, 4> outcomes{};
        std::uint64_t below_start = 0, bets = 0, spins = 0;
        double balances = 0;
        Histogram drawdowns, spin_counts;
    };
    // One slot per block, sized in advance, lets each thread write its own element without a lock.
    std::vector<Block> done(static_cast<std::size_t>((runs + kRunsPerBlock - 1) / kRunsPerBlock));
    for_each_block(
        runs, kRunsPerBlock, seed, jobs,
        [&](std::size_t b, std::uint64_t first, std::uint64_t last, ResultSource& wheel) {
            Block figures;
            for (std::uint64_t n = first; n < last; ++n) {
                // A fresh table per run: the runs are independent, each with its own history.
                SampledTable table(config, section, wheel);
                // A SeededWheel does not run out, so play gives a finished record each time and
                // the dereference is sound.
                const RunRecord run = *table.play();
                ++figures.outcomes[static_cast<int>(run.outcome)];
                if (run.final_balance < config.amounts.initial_balance) ++figures.below_start;
                figures.balances += static_cast<double>(run.final_balance);
                figures.bets += run.bets;
                figures.spins += run.spins;
                ++figures.drawdowns[run.drawdown];
                ++figures.spin_counts[static_cast<std::int64_t>(run.spins)];
            }
            done[b] = std::move(figures);
        },
        progress, pulse);
    SampleFigures figures;
    figures.runs = runs;
    double balances = 0, bets = 0, spins = 0;
    Histogram drawdowns, spin_counts;
    // Merged by block number, not by order of completion: floating-point sums depend on their
    // order, and this one keeps them equal on any number of threads.
    for (Block& block : done) {
        for (std::size_t o = 0; o < block.outcomes.size(); ++o)
            figures.outcomes[o] += block.outcomes[o];
        figures.below_start += block.below_start;
        balances += block.balances;
        bets += static_cast<double>(block.bets);
        spins += static_cast<double>(block.spins);
        for (const auto& [value, count] : block.drawdowns) drawdowns[value] += count;
        for (const auto& [value, count] : block.spin_counts) spin_counts[value] += count;
        // Releases the block's histograms as soon as they are merged.
        block = Block{};
    }
    // With no runs the means stay 0 instead of dividing by zero.
    if (runs > 0) {
        const auto n = static_cast<double>(runs);
        figures.mean_final_balance = balances / n;
        figures.mean_bets = bets / n;
        figures.mean_spins = spins / n;
    }
    figures.drawdown_median = histogram_quantile(drawdowns, 0.5);
    figures.drawdown_p95 = histogram_quantile(drawdowns, 0.95);
    figures.spins_median = static_cast<std::uint64_t>(histogram_quantile(spin_counts, 0.5));
    figures.spins_p95 = static_cast<std::uint64_t>(histogram_quantile(spin_counts, 0.95));
    if (progress) progress(runs, runs);
    return figures;
}

std::vector<int> wheel_numbers(const std::vector<std::int64_t>& numbers) {
    std::vector<int> results;
    results.reserve(numbers.size());
    for (const std::int64_t number : numbers) {
        // Compared at 64 bits, before narrowing, so that 2^32 + 5 is refused rather than read as
        // 5.
        if (number < 0 || number >= wheel::kPockets)
            throw ConfigError("a winning number must be 0 to 36");
        results.push_back(static_cast<int>(number));
    }
    return results;
}

std::vector<RunRecord> replay_runs(const RunConfig& config, const SectionPlay& section,
                                   const std::vector<std::int64_t>& numbers, const Pulse& pulse) {
    RecordedResults recorded(wheel_numbers(numbers));
    PulsedResults source(recorded, pulse);
    // One table serves all the runs, so each sees the numbers of those before it as its history.
    // The first 30 numbers only fill that history; with fewer, the result is empty.
    SampledTable table(config, section, source);
    std::vector<RunRecord> runs;
    while (true) {
        const std::optional<RunRecord> run = table.play();
        if (!run) break;
        runs.push_back(*run);
        // Where the numbers end exactly with a finished run, the next play still adds a record:
        // unfinished, with no spins and the starting balance.
        if (!run->finished) break;
        // A run that cannot bet at all would repeat forever on the same numbers.
        if (run->spins == 0) break;
    }
    return runs;
}

}  // namespace corvane::exact
