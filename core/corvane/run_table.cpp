// The per-position table of guards, stakes and payouts, and the spin loop that plays from it.
#include "corvane/run_table.h"

// Kept out of line even under link-time optimisation: inlined into its caller, the
// balance would share registers with the refill and be spilled in the loop.
#if defined(_MSC_VER)
#define CORVANE_OUT_OF_LINE __declspec(noinline)
#else
#define CORVANE_OUT_OF_LINE __attribute__((noinline))
#endif

namespace corvane::offline {

CORVANE_OUT_OF_LINE RunsStop play_runs(const RunTable& table, RunsInProgress& runs,
                                       const std::uint8_t* flags, std::size_t count,
                                       std::size_t& used) {
    const std::int64_t* const guards = table.guard_keys();
    const double* const stakes = table.stakes();
    const double* const additions = table.additions();
    const double target = table.target();
    const std::int64_t target_key = table.target_key();
    const std::size_t built = table.built();
    int runs_left = runs.runs_left;
    int reached = runs.reached;
    double balance = runs.balance;
    std::size_t position = runs.position;
    std::size_t next = 0;
    RunsStop stop;
    for (;;) {
        while (order_key(balance) >= guards[position] && order_key(balance) < target_key) {
            if (next == count) {
                stop = RunsStop::need_draws;
                goto leave;
            }
            const std::size_t won = flags[next++];
            balance = balance - stakes[position];
            // Adding 0.0 after a loss changes no later result: it can only turn a balance
            // of -0.0 into +0.0, which compares the same and, less any stake (never
            // zero), gives the same value.
            balance = balance + additions[2 * position + won];
            position = (position + 1) & (won - 1);  // 0 after a win
        }
        if (position == built) {
            stop = RunsStop::need_table;
            goto leave;
        }
        reached += balance >= target ? 1 : 0;
        if (--runs_left == 0) {
            stop = RunsStop::done;
            goto leave;
        }
        balance = table.initial_balance();
        position = 0;
    }
leave:
    runs.runs_left = runs_left;
    runs.reached = reached;
    runs.balance = balance;
    runs.position = position;
    used = next;
    return stop;
}

}  // namespace corvane::offline
