// The simulator's exact chain on small fuzzed amounts: its two ways to the chance of the
// target agree within the rounding bound, and the final balances' chances add up to one.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>

#include "corvane/exact_chain.h"
#include "fuzz_check.h"

namespace {

using namespace corvane::exact;

constexpr std::uint64_t kMostStates = 50'000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    Amounts amounts{};
    amounts.base_unit = input.ConsumeIntegralInRange<Cents>(-1, 50);
    amounts.initial_balance = input.ConsumeIntegralInRange<Cents>(0, 5000);
    amounts.goal = input.ConsumeIntegralInRange<Cents>(-10, 3000);
    amounts.max_loss = input.ConsumeIntegralInRange<Cents>(-10, 5000);
    Figures figures;
    try {
        figures = analyse(amounts, kMostStates);
    } catch (const AmountError&) {
        FUZZ_CHECK(amounts.base_unit <= 0);
        return 0;
    } catch (const StateSpaceTooLarge&) {
        return 0;
    }
    const double bound = figures.error_bound;
    FUZZ_CHECK(std::isfinite(bound) && bound >= 0 && bound < 1e-9);
    FUZZ_CHECK(figures.probability >= -bound && figures.probability <= 1 + bound);
    FUZZ_CHECK(std::fabs(figures.probability - figures.probability_forward) <= 2 * bound);
    double total = 0, reached = 0;
    const Cents target = amounts.initial_balance + amounts.goal;
    for (const auto& [balance, chance] : figures.distribution) {
        FUZZ_CHECK(chance >= -bound && chance <= 1 + bound);
        total += chance;
        if (balance >= target) reached += chance;
    }
    FUZZ_CHECK(std::fabs(total - 1) <= 2 * bound + 1e-12);
    FUZZ_CHECK(std::fabs(reached - figures.probability) <= 2 * bound + 1e-12);
    FUZZ_CHECK(figures.states >= figures.streak_starts);
    FUZZ_CHECK(std::isfinite(figures.expected_spins) && figures.expected_spins >= 0);
    return 0;
}
