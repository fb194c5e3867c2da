// Sampled live runs: what the exact chain does not give (the largest fall from a peak,
// the spins spent at the table waiting for misses), and an independent check of its
// outcome chances. Pure C++: no Python here.
//
// A run is played spin by spin with wheel numbers, under the same LiveRules as the chain,
// and with the section and the waits of the live run: a fixed section around a chosen
// centre or a section that follows the winning numbers, and, when asked, a wait for a
// number of consecutive misses at the start and after every win or restart. The waits
// look at the table's shown history first, as the live run's scan does, so every run
// starts with a history of kShownHistory numbers.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

#include "corvane/live_chain.h"

namespace corvane::exact {

inline constexpr std::size_t kShownHistory = 30;  // results a table shows when a run starts

struct SectionPlay {
    bool moving = false;  // the section follows the winning numbers
    int center = 0;       // centre of the fixed section, 0 to 36
    int scan_times = 0;   // consecutive misses to wait for; 0: no wait
};

// Called after every kSpinsBetweenPulses numbers drawn, a few milliseconds of work; it
// may throw to abandon the runs (the bindings check for signals there).
using Pulse = std::function<void()>;
inline constexpr std::uint64_t kSpinsBetweenPulses = std::uint64_t{1} << 16;

// Expected spins of its runs beyond which sample_runs refuses to start.
inline constexpr double kMostSampledSpins = 2e10;
// Runs that one sampling may play (about a microsecond each on one core), and the runs of
// each block: a block draws from its own stream, seeded from the one seed and its number,
// so the figures of a seed are the same on any number of threads.
inline constexpr std::uint64_t kMostSampledRuns = 200'000'000;
inline constexpr std::uint64_t kRunsPerBlock = 4096;

// The seed of block `block`'s stream, mixed from the one seed (splitmix64 twice).
std::uint64_t block_seed(std::uint64_t seed, std::uint64_t block);

// Counts of whole values (cents, spins, runs), memory growing with the distinct values
// alone; medians and quantiles are read off it.
using Histogram = std::map<std::int64_t, std::uint64_t>;

// The value at `share` as the sorted values would give it: the entry at index
// min(n - 1, floor(share n)); 0 for none.
std::int64_t histogram_quantile(const Histogram& counts, double share);

// Runs `block(b, first, last, wheel)` for each block b of `per_block` items out of `total`
// ([first, last) its items) on up to `jobs` threads (0: one per core), its wheel seeded with
// block_seed(seed, b), reporting `progress(done, total)` on the calling thread. The wheel
// pulses after every kSpinsBetweenPulses spins: it throws once the caller has been
// interrupted, and on the calling thread it also calls `pulse` (signal checks).
class ResultSource;
using BlockTask = std::function<void(std::size_t block, std::uint64_t first, std::uint64_t last,
                                     ResultSource& wheel)>;
void for_each_block(std::uint64_t total, std::uint64_t per_block, std::uint64_t seed,
                    std::size_t jobs, const BlockTask& block, const Progress& progress,
                    const Pulse& pulse);

// Sampling that would take longer than its caller allows.
class WorkTooLarge : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Expected spins until `misses` misses in a row, each spin a miss with chance q = 24/37,
// from `already` misses in a row (at most `misses`): W(misses) - W(already), with
// W(n) = (1 - q^n) / ((1 - q) q^n). Infinite where it is beyond doubles.
double expected_wait_spins(int misses, int already = 0);

// A lower bound of the expected spins of `runs` runs of sample_runs: the first wait of
// each run that bets at all, from the misses of the history it is shown.
double least_expected_spins(const RunConfig& config, const SectionPlay& section,
                            std::uint64_t runs);

// Where the winning numbers come from.
class ResultSource {
  public:
    virtual ~ResultSource() = default;
    // The next winning number, or nothing when the source has run out.
    virtual std::optional<int> next() = 0;
};

// Uniform wheel numbers from a seeded 64-bit Mersenne Twister, the same on every platform
// (the standard fixes the generator; the draw below fixes the mapping to 0..36).
class SeededWheel : public ResultSource {
  public:
    explicit SeededWheel(std::uint64_t seed) : generator_(seed) {}
    std::optional<int> next() override;

  private:
    std::mt19937_64 generator_;
};

// The numbers of a recording, in order.
class RecordedResults : public ResultSource {
  public:
    explicit RecordedResults(std::vector<int> numbers) : numbers_(std::move(numbers)) {}
    std::optional<int> next() override;
    std::size_t used() const { return at_; }

  private:
    std::vector<int> numbers_;
    std::size_t at_ = 0;
};

struct RunRecord {
    Outcome outcome = Outcome::Tied;
    bool finished = true;     // false: the source ran out before the run ended
    Cents final_balance = 0;  // tracked balance at the end (or where the source ran out)
    Cents drawdown = 0;       // largest fall of the settled balance from an earlier peak
    std::uint64_t bets = 0;   // settled spins with a bet
    std::uint64_t spins = 0;  // spins the run saw: its bets and the spins it waited
};

// A table that plays run after run on one stream of results, keeping its shown history.
class SampledTable {
  public:
    SampledTable(const RunConfig& config, const SectionPlay& section, ResultSource& source);
    // One run; nothing when the source ran out before the history could be shown.
    std::optional<RunRecord> play();

  private:
    bool draw(int& result);
    bool wait_fixed(bool first, RunRecord& record);
    bool wait_moving(int& center, RunRecord& record);

    LiveRules rules_;
    SectionPlay section_;
    ResultSource& source_;
    std::vector<int> history_;
    bool shown_ = false;
};

struct SampleFigures {
    std::uint64_t runs = 0;
    std::array<std::uint64_t, 4> outcomes{};  // runs per outcome word
    std::uint64_t below_start = 0;
    double mean_final_balance = 0;  // cents
    double mean_bets = 0, mean_spins = 0;
    Cents drawdown_median = 0, drawdown_p95 = 0;
    std::uint64_t spins_median = 0, spins_p95 = 0;
};

// The numbers of another source, with `pulse` called after every kSpinsBetweenPulses.
class PulsedResults : public ResultSource {
  public:
    PulsedResults(ResultSource& source, const Pulse& pulse) : source_(source), pulse_(pulse) {}
    std::optional<int> next() override;

  private:
    ResultSource& source_;
    const Pulse& pulse_;
    std::uint64_t given_ = 0;
};

// `runs` independent runs, in blocks of kRunsPerBlock on up to `jobs` threads (0: one per
// core), the same figures for a seed on any number of them. Memory stays flat whatever the
// count. WorkTooLarge, before any run, when least_expected_spins is above `most_spins` or
// the runs above kMostSampledRuns.
SampleFigures sample_runs(const RunConfig& config, const SectionPlay& section, std::uint64_t runs,
                          std::uint64_t seed, const Progress& progress = {},
                          const Pulse& pulse = {}, double most_spins = kMostSampledSpins,
                          std::size_t jobs = 0);

// The recorded numbers as wheel numbers; ConfigError for one that is not, however large.
std::vector<int> wheel_numbers(const std::vector<std::int64_t>& numbers);

// Run after run on the recorded numbers; the last run is unfinished when they run out.
// ConfigError for a number that is not a wheel number, however large.
std::vector<RunRecord> replay_runs(const RunConfig& config, const SectionPlay& section,
                                   const std::vector<std::int64_t>& numbers,
                                   const Pulse& pulse = {});

}  // namespace corvane::exact
