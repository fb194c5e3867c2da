// The betting cycles of a live run: stake, place, wait for the spin, settle, move on.
#include <pybind11/pybind11.h>

#include <utility>

#include "host_calls.h"
#include "live_run.h"

namespace corvane::live {

namespace {

// The stake on each of the 13 numbers, two decimals.
py::object per_number_stake(const LiveRun& run) {
    return interpreter_round2(run.bet_amount / py::int_(13));
}

// The whole next bet fits above the loss floor, the goal is not reached, and the stake
// per number is within the table's limit (asked anew each time, after the stake is rounded).
bool may_bet_again(const LiveRun& run) {
    const Stakes& stakes = run.stakes;
    const py::object loss_floor = stakes.initial_balance - run.options.max_loss;
    const py::object whole_bet = interpreter_round2(run.bet_amount);
    if (!(stakes.balance >= loss_floor + whole_bet)) return false;
    if (!(stakes.balance < stakes.initial_balance + run.options.goal)) return false;
    const py::object stake = per_number_stake(run);
    const py::object limit = table_limit(run.host.casino, run.host.table);
    return stake <= limit;
}

py::object just_start_flag(const LiveRun& run) { return py::int_(run.just_start ? 1 : 0); }

void choose_section(LiveRun& run) {
    const py::object just_start = just_start_flag(run);
    const HostTable& host = run.host;
    const Stakes& stakes = run.stakes;
    if (run.options.moving_section()) {
        py::object scan = lookup("scan_n_numbers_ftw");
        py::object categories = lookup("categories");
        run.center = call(scan, host.casino, host.table, host.currency, stakes.balance,
                          stakes.initial_balance, host.version, run.options.scan_times, categories,
                          just_start);
    } else {
        py::object scan = lookup("scan_n_numbers");
        py::object categories = lookup("categories");
        call(scan, host.casino, host.table, host.currency, stakes.balance, stakes.initial_balance,
             host.version, run.center, run.options.scan_times, categories, just_start);
    }
}

// `base_unit_1, count = pair`, unpacked as the interpreter unpacks it, errors included.
std::pair<py::object, py::object> unpack_pair(py::handle pair) {
    PyObject* values = PyObject_GetIter(pair.ptr());
    if (values == nullptr) {
        if (PyErr_ExceptionMatches(PyExc_TypeError) && Py_TYPE(pair.ptr())->tp_iter == nullptr &&
            !PySequence_Check(pair.ptr())) {
            PyErr_Format(PyExc_TypeError, "cannot unpack non-iterable %.200s object",
                         Py_TYPE(pair.ptr())->tp_name);
        }
        throw py::error_already_set();
    }
    const auto iterator = py::reinterpret_steal<py::object>(values);
    auto next = [&iterator]() {
        auto value = py::reinterpret_steal<py::object>(PyIter_Next(iterator.ptr()));
        if (!value && PyErr_Occurred()) throw py::error_already_set();
        return value;
    };
    py::object first = next();
    py::object second = first ? next() : py::object();
    if (!second) {
        PyErr_Format(PyExc_ValueError, "not enough values to unpack (expected 2, got %d)",
                     first ? 1 : 0);
        throw py::error_already_set();
    }
    if (next()) {
        PyErr_SetString(PyExc_ValueError, "too many values to unpack (expected 2)");
        throw py::error_already_set();
    }
    return {first, second};
}

void place_chips(const LiveRun& run, const py::object& unit_counts_dict) {
    const HostTable& host = run.host;
    py::object pairs = call(py::getattr(unit_counts_dict, "items"));
    for (py::handle pair : pairs) {
        const auto [base_unit_1, count] = unpack_pair(pair);
        call_host("click_at_base_unit", host.casino, host.table, host.currency, base_unit_1,
                  run.stakes.balance, run.stakes.initial_balance, host.version);
        for (py::handle click : call(lookup("range"), count)) {
            (void)click;
            call_host("click_on_the_wheel", host.casino, host.table, run.center);
            pause(0.01);
        }
    }
}

// Bets are accepted: note the history, refresh the graph, choose the section and place.
void bet(LiveRun& run, const py::object& unit_counts_dict) {
    run.spins.append(py::int_(run.spin + 1));
    run.balances.append(run.stakes.balance);
    if (!run.just_start && run.options.shows_live_stats()) {
        run.show_on_graph(run.spins, run.balances,
                          [&run] { return interpreter_round2(run.bet_amount); });
    }
    const RunOptions& options = run.options;
    if (options.scan_times > py::int_(0) && run.scan) choose_section(run);
    if (options.moving_section() && options.scan_times.equal(py::int_(0)) && run.just_start) {
        run.result = call_host("result_check", run.host.casino, run.host.table, 1);
        run.center = run.result;
    }
    if (contains(call(lookup("range"), 0, 37), run.center)) place_chips(run, unit_counts_dict);
}

void restart_progression(LiveRun& run) {
    run.bet_sequence_index = 0;
    run.reset_counter = 0;
    run.scan = true;
}

// A centre that is not a wheel number (no centre chosen yet in moving-section mode) has no
// section and so no chip on it: the spin is booked as a loss, as the stake already was.
bool won(const LiveRun& run) {
    py::object categories = lookup("categories");
    if (!contains(categories, run.center)) return false;
    return section_holds(categories, run.center, run.result);
}

void settle(LiveRun& run) {
    run.spin += 1;
    run.result = call_host("result_check", run.host.casino, run.host.table, 1);
    if (won(run)) {
        // balance + (36 * multiplier) * round(base_unit, 2), in that order.
        py::object multiplier = run.options.prog[py::int_(run.bet_sequence_index)];
        py::object units_won = py::int_(36) * multiplier;
        py::object unit = interpreter_round2(run.options.base_unit);
        py::object payout = units_won * unit;
        run.stakes.balance = interpreter_round2(run.stakes.balance + payout);
        restart_progression(run);
    } else {
        run.reset_counter += 1;
        run.bet_sequence_index += 1;
        run.scan = false;
    }
    if (run.options.moving_section()) run.center = run.result;
    // A losing streak as long as the progression restarts it, like the reset count does.
    if (py::int_(run.reset_counter).equal(run.options.reset) ||
        py::int_(run.bet_sequence_index) >= call(lookup("len"), run.options.prog)) {
        restart_progression(run);
    }
    // ((13 * multiplier) * base_unit), in that order.
    py::object multiplier = run.options.prog[py::int_(run.bet_sequence_index)];
    py::object units_staked = py::int_(13) * multiplier;
    run.bet_amount = interpreter_round2(units_staked * run.options.base_unit);
}

}  // namespace

void play_cycles(LiveRun& run) {
    const HostTable& host = run.host;
    while (may_bet_again(run)) {
        py::object find_best_combination = host_function("find_best_combination");
        py::object stake = per_number_stake(run);
        py::object unit_counts_dict = call(find_best_combination, host.casino, host.table,
                                           host.currency, stake, host.version);
        if (truthy(call_host("can_I_bet", host.casino, host.table))) bet(run, unit_counts_dict);
        // The tracked balance books the stake in every cycle, chips placed or not.
        run.stakes.balance =
            interpreter_round2(run.stakes.balance - interpreter_round2(run.bet_amount));
        pause(1);
        if (truthy(call_host("bet_time_closed", host.casino, host.table)) &&
            truthy(call_host("can_I_bet", host.casino, host.table))) {
            settle(run);
        }
        run.just_start = false;
    }
}

}  // namespace corvane::live
