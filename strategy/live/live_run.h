// One live run of the strategy: its state and the three phases that advance it.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>

#include "host_calls.h"
#include "run_parameters.h"

namespace corvane::live {

namespace py = pybind11;

// What the caller asked for besides the table: the amounts as given (set_up rounds them),
// the options list or 0 for the options file, the result e-mail's address and whether to
// show the live-statistics window.
struct RunRequest {
    py::object base_unit, initial_balance, goal, max_loss, number, to_addr, live_stats;
};

// What the run plays, fixed at set-up. Amounts and multipliers stay Python objects so
// that every sum, product and rounding is the interpreter's own arithmetic (multipliers
// may exceed 64 bits when the caller passes them).
struct RunOptions {
    py::object base_unit, to_addr;  // passed through to the host unchanged
    py::object live_stats;          // asked for its truth at each point the run tests it
    py::object prog;                // the multipliers
    py::object original_choice;     // "FTW Section" for the whole run in moving-section mode
    py::object scan_times;          // consecutive misses to wait for; 0 = no waiting
    py::object reset;               // consecutive losses that restart the progression
    py::object max_loss, goal;      // two decimals

    // Asked anew each time: the caller's objects are compared at each point the run tests
    // them, never once at set-up, since their `==` and truth may be Python code.
    bool moving_section() const {
        return original_choice.equal(py::str(host_names::kMovingSection));
    }
    bool shows_live_stats() const { return truthy(live_stats); }
};

// Everything one call of Corvane_Strategy works with: the table, the options, the stakes
// and the run's progress.
struct LiveRun {
    HostTable host;
    RunOptions options;
    Stakes stakes;

    py::object center;      // a wheel number, or "FTW Section" before a centre is chosen
    py::object start;       // time.time() at set-up
    py::object bet_amount;  // total stake of the next bet over the 13 numbers, two decimals
    Py_ssize_t bet_sequence_index = 0;
    Py_ssize_t reset_counter = 0;
    bool just_start = true;  // during the first cycle only; the section choice gets it as 1 or 0
    bool scan = true;        // the next cycle asks for a section first
    Py_ssize_t spin = 1;     // settled spins + 1
    py::list spins, balances;
    py::object live_graph = py::none();
    py::object result = py::none();  // latest winning number, then the outcome word

    // Shows the history on the live-statistics window and lets it process its events.
    // `stake_shown()` gives the current stake; it runs after update_graph has been fetched,
    // as the argument of a Python call would.
    template <typename StakeShown>
    void show_on_graph(py::handle shown_spins, py::handle shown_balances,
                       StakeShown&& stake_shown) const {
        py::object update_graph = py::getattr(live_graph, "update_graph");
        py::object stake = stake_shown();
        call(update_graph, host_names::kStrategyName, shown_spins, shown_balances, stake);
        call(py::getattr(live_graph, "keep_alive"));
    }
};

// Refusal, options, state, table preparation and the live-statistics window. For the casino
// the strategy refuses the process ends here (nothing is returned should os._exit come back).
std::optional<LiveRun> set_up(const HostTable& host, const RunRequest& request);

// Betting cycles until the loss floor, the goal or the table limit stops the run.
void play_cycles(LiveRun& run);

// Outcome, records, the result e-mail and the live-statistics window's own loop.
void finish(LiveRun& run);

}  // namespace corvane::live
