// The offline estimates: one simulated run, the success percentage of 1000 runs and the
// best of the host's base units.
//
// When the module's names still lead to the stock random generator and to this module's
// own functions, the runs draw natively from the generator's Mersenne Twister state
// (native_draws.h), which is written back before any Python code can run and at the
// end, so it is observationally the same as drawing through the interpreter, only much
// faster. Otherwise every draw and every call goes through the names as they are bound
// now, so replacements made by the host, by tests or by a signal handler take effect.
#include <pybind11/pybind11.h>

#include <string>

#include "../../common/interpreter_tests.h"
#include "../../common/names.h"
#include "../bindings.h"
#include "../strategy_state.h"
#include "corvane/generator_block.h"
#include "corvane/money.h"
#include "corvane/run_table.h"
#include "corvane/simulated_run.h"
#include "interpreter_generator.h"
#include "native_draws.h"

namespace corvane {

namespace {

using offline::NativeDraws;
using offline::Progression;
using offline::RunAmounts;

constexpr int kRepetition = 1000;

using offline::OfflineState;

OfflineState& offline_state() { return module_state<StrategyState>().offline; }

// An amount as a double, as float arithmetic would take it: a real number (int, float
// or anything with __float__ or __index__), otherwise TypeError. Text is never parsed.
double amount(const py::object& value) {
    const double converted = PyFloat_AsDouble(value.ptr());
    if (converted == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    return converted;
}

RunAmounts run_amounts(const py::object& base_unit, const py::object& initial_balance,
                       const py::object& goal, const py::object& max_loss) {
    RunAmounts amounts{};
    amounts.base_unit = amount(base_unit);
    amounts.initial_balance = amount(initial_balance);
    amounts.goal = amount(goal);
    amounts.max_loss = amount(max_loss);
    // A unit of zero or less (or NaN) never moves the balance towards the goal, so the
    // run would never end: refuse it before any draw.
    if (!(amounts.base_unit > 0)) {
        throw py::value_error("base_unit must be greater than zero, got " +
                              std::string(py::repr(base_unit)) +
                              ": with it a simulated run would never end");
    }
    return amounts;
}

// Plain ints and floats convert without running any code of the caller's, so converting
// them once for 1000 runs is the same as converting them in every run.
bool plain_number(const py::object& value) {
    return PyFloat_CheckExact(value.ptr()) || PyLong_CheckExact(value.ptr());
}

bool compares(py::handle left, py::handle right, int operation) {
    auto outcome =
        py::reinterpret_steal<py::object>(PyObject_RichCompare(left.ptr(), right.ptr(), operation));
    if (!outcome) throw py::error_already_set();
    return truthy(outcome);
}

// Multipliers as the interpreter's integers: any size, with its own conversion errors
// (OverflowError once a multiplier no longer fits a double).
struct InterpreterMultipliers {
    using Value = py::object;
    static constexpr bool kConversionsCannotFail = false;

    static Value one() { return py::int_(1); }
    static Value sum(const Value& a, const Value& b) {
        auto total = py::reinterpret_steal<py::object>(PyNumber_Add(a.ptr(), b.ptr()));
        if (!total) throw py::error_already_set();
        return total;
    }
    static double to_double(const Value& m) {
        const double converted = PyLong_AsDouble(m.ptr());
        if (converted == -1.0 && PyErr_Occurred()) throw py::error_already_set();
        return converted;
    }
    static double times_36_to_double(const Value& m) {
        const py::handle thirty_six = offline_state().thirty_six;
        auto product =
            py::reinterpret_steal<py::object>(PyNumber_Multiply(thirty_six.ptr(), m.ptr()));
        if (!product) throw py::error_already_set();
        return to_double(product);
    }
};

// Draws through `randint` of whatever `random` names now, one look-up per spin. A
// replacement may return anything: a win is 1 <= result <= 13 as the interpreter
// compares it.
bool interpreter_draw() {
    const OfflineState& state = offline_state();
    py::object draw = lookup(state.random).attr(state.randint);
    py::object result = draw(state.zero, state.thirty_six);
    if (PyLong_CheckExact(result.ptr())) {
        int overflow = 0;
        const long long number = PyLong_AsLongLongAndOverflow(result.ptr(), &overflow);
        if (number == -1 && PyErr_Occurred()) throw py::error_already_set();
        return overflow == 0 && number >= 1 && number <= 13;
    }
    return compares(state.one, result, Py_LE) && compares(result, state.thirteen, Py_LE);
}

struct InterpreterSpins {
    bool next_is_win() { return interpreter_draw(); }
    // Every draw runs Python code.
    static bool python_ran() { return true; }
};

// What a series of runs came to. A series stops early, after the run under way, when
// Python code that ran meanwhile (a signal handler, a replaced randint) has rebound the
// simulator the remaining runs would call.
struct RunsPlayed {
    int reached;
    int played;
};

// Asked whenever Python code may have run; nullptr when no later run calls by name.
using StillOurs = bool (*)();

// How many of `runs` runs reach the goal, all sharing one progression.
template <class Spins>
RunsPlayed runs_reaching_goal(const RunAmounts& amounts, int runs, Spins& spins,
                              StillOurs still_ours) {
    auto play = [&](auto& progression) {
        RunsPlayed outcome{0, 0};
        while (outcome.played < runs) {
            outcome.reached += offline::reaches_goal(amounts, progression, spins);
            ++outcome.played;
            if (still_ours != nullptr && spins.python_ran() && !still_ours()) break;
        }
        return outcome;
    };
    if (offline::native_multipliers_suffice(amounts)) {
        Progression<offline::NativeMultipliers> progression(amounts);
        return play(progression);
    }
    Progression<InterpreterMultipliers> progression(amounts);
    return play(progression);
}

// The same with native draws and multipliers, through the loop that calls nothing.
RunsPlayed runs_reaching_goal_by_table(const RunAmounts& amounts, int runs, NativeDraws& draws,
                                       StillOurs still_ours) {
    offline::RunTable table(amounts);
    offline::RunsInProgress progress(runs, table);
    int given_up = 0;  // runs left to the caller
    for (;;) {
        std::size_t drawn = 0;
        const auto stop =
            offline::play_runs(table, progress, draws.flags(), draws.available(), drawn);
        draws.use(drawn);
        switch (stop) {
            case offline::RunsStop::done:
                return RunsPlayed{progress.reached, runs - given_up};
            case offline::RunsStop::need_table:
                table.extend();
                break;
            case offline::RunsStop::need_draws:
                draws.refill();
                if (still_ours != nullptr && draws.python_ran() && !still_ours()) {
                    given_up = progress.runs_left - 1;  // the run under way is finished here
                    progress.runs_left = 1;
                    still_ours = nullptr;
                }
                break;
        }
    }
}

// Plays runs drawing natively from `instance`; the interpreter's generator ends exactly
// where drawing through it would have left it, also when a run fails.
RunsPlayed runs_reaching_goal_natively(PyObject* instance, const RunAmounts& amounts, int runs,
                                       StillOurs still_ours) {
    NativeDraws draws(instance, &interpreter_draw);
    RunsPlayed outcome{};
    try {
        outcome = offline::RunTable::suits(amounts)
                      ? runs_reaching_goal_by_table(amounts, runs, draws, still_ours)
                      : runs_reaching_goal(amounts, runs, draws, still_ours);
    } catch (...) {
        draws.write_back();
        throw;
    }
    draws.write_back();
    return outcome;
}

// Refuses, before any draw, amounts whose runs would never end: a stake that leaves the
// balance unchanged, won or lost (see balance_never_moves).
template <class Multipliers>
void refuse_standstill(const RunAmounts& amounts) {
    Progression<Multipliers> progression(amounts);
    if (!offline::balance_never_moves(amounts, progression)) return;
    const auto text = [](double value) { return std::string(py::repr(py::float_(value))); };
    throw py::value_error("the stake " + text(progression.stake(0)) + " (13 x " +
                          text(amounts.base_unit) + ") leaves the balance " +
                          text(amounts.initial_balance) + " unchanged, won or lost, through " +
                          std::to_string(offline::kLongestStandstill) +
                          " losses in a row: with it a simulated run would never end");
}

RunsPlayed runs_reaching_goal_anyhow(const RunAmounts& amounts, int runs, StillOurs still_ours) {
    if (offline::native_multipliers_suffice(amounts))
        refuse_standstill<offline::NativeMultipliers>(amounts);
    else
        refuse_standstill<InterpreterMultipliers>(amounts);
    if (PyObject* instance = offline::stock_generator_instance())
        return runs_reaching_goal_natively(instance, amounts, runs, still_ours);
    InterpreterSpins spins;
    return runs_reaching_goal(amounts, runs, spins, still_ours);
}

// Whether the module's name still leads to its own simulator. A missing name is not
// reported here, in the middle of a run: the next run's look-up reports it.
bool simulator_still_ours() {
    try {
        const OfflineState& state = offline_state();
        return lookup(state.simulator_name).ptr() == state.loaded_simulator.ptr();
    } catch (py::error_already_set&) {
        return false;
    }
}

py::str simulator(py::object base_unit, py::object initial_balance, py::object goal,
                  py::object max_loss) {
    const RunAmounts amounts = run_amounts(base_unit, initial_balance, goal, max_loss);
    const bool reached = runs_reaching_goal_anyhow(amounts, 1, nullptr).reached == 1;
    const OfflineState& state = offline_state();
    return py::reinterpret_borrow<py::str>(reached ? state.yes : state.no);
}

py::float_ percentage(py::object base_unit, py::object initial_balance, py::object goal,
                      py::object max_loss, py::object /*username*/, py::object already_checked) {
    const OfflineState& state = offline_state();
    if (!truthy(already_checked))
        lookup(state.print)("Please wait while calculating the probability ...");
    int result = 0;
    int first_called_by_name = 0;
    const bool own_simulator = plain_number(base_unit) && plain_number(initial_balance) &&
                               plain_number(goal) && plain_number(max_loss) &&
                               lookup(state.simulator_name).ptr() == state.loaded_simulator.ptr();
    if (own_simulator) {
        const RunsPlayed native =
            runs_reaching_goal_anyhow(run_amounts(base_unit, initial_balance, goal, max_loss),
                                      kRepetition, &simulator_still_ours);
        result = native.reached;
        first_called_by_name = native.played;
    }
    for (int i = first_called_by_name; i < kRepetition; ++i) {
        py::object outcome =
            lookup(state.simulator_name)(base_unit, initial_balance, goal, max_loss);
        result += compares(outcome, state.yes, Py_EQ);
    }
    return py::float_(money::round2((result * 100) / static_cast<double>(kRepetition)));
}

// Chips that no estimate should see: above an amount, or not a positive unit at all.
bool eligible(py::handle candidate, const py::object& initial_balance, const py::object& goal,
              const py::object& max_loss) {
    const py::handle zero = offline_state().zero;
    return compares(candidate, goal, Py_LE) && compares(candidate, initial_balance, Py_LE) &&
           compares(candidate, max_loss, Py_LE) && compares(candidate, zero, Py_GT);
}

py::tuple optimal_base_unit(py::object casino, py::object table, py::object currency,
                            py::object initial_balance, py::object goal, py::object max_loss,
                            py::object username) {
    const OfflineState& state = offline_state();
    lookup(state.print)("Please wait while calculating the optimal base unit ...");
    py::list percentages;
    py::object base_units = host().attr("get_base_units")(casino, table, currency);
    for (py::handle candidate : base_units) {
        if (!eligible(candidate, initial_balance, goal, max_loss)) {
            percentages.append(0.0);
            continue;
        }
        py::object estimate = lookup(state.percentage_name);
        py::object base_unit = py::reinterpret_borrow<py::object>(candidate);
        if (estimate.ptr() == state.loaded_percentage.ptr())
            percentages.append(
                percentage(base_unit, initial_balance, goal, max_loss, username, py::bool_(true)));
        else
            percentages.append(
                estimate(base_unit, initial_balance, goal, max_loss, username, true));
    }
    py::object max_percentage = lookup(state.max)(percentages);
    py::object index = percentages.attr("index")(max_percentage);
    return py::make_tuple(base_units[index], max_percentage);
}

}  // namespace

void bind_estimates(py::module_& m) {
    offline::remember_stock_generator(m);
    m.def("Corvane_Simulator", &simulator, py::arg("base_unit"), py::arg("initial_balance"),
          py::arg("goal"), py::arg("max_loss"),
          "Plays one simulated run against random spins; \"yes\" when it reaches the goal.");
    m.def("Corvane_Percentage", &percentage, py::arg("base_unit"), py::arg("initial_balance"),
          py::arg("goal"), py::arg("max_loss"), py::arg("username"), py::arg("already_checked"),
          "Percentage of 1000 simulated runs that reach the goal.");
    m.def("Corvane_Optimal_Base_Unit", &optimal_base_unit, py::arg("casino"), py::arg("table"),
          py::arg("currency"), py::arg("initial_balance"), py::arg("goal"), py::arg("max_loss"),
          py::arg("username"),
          "The host's base unit with the best success percentage, and that percentage.");
    OfflineState& state = offline_state();
    state.loaded_simulator = m.attr("Corvane_Simulator");
    state.loaded_percentage = m.attr("Corvane_Percentage");
}

}  // namespace corvane

// A private hook for the tests and the benchmark, reached through ctypes and never
// through the module's namespace: 0 only asks, 1 asks for the portable generator path,
// 2 for the vector path (taken only where the machine runs it). Answers the path in
// force: 1 or 2.
extern "C" PYBIND11_EXPORT int corvane_generator_path(int wanted) {
    using corvane::offline::GeneratorPath;
    if (wanted == 1 || wanted == 2)
        corvane::offline::use_generator_path(static_cast<GeneratorPath>(wanted));
    return static_cast<int>(corvane::offline::generator_path());
}

// The same for the way the draws reach the generator's state: 0 only asks, 1 asks for
// the object's own memory (where its layout is known), 2 for its state tuple, as where
// the layout cannot be found. Answers 1 or 2.
extern "C" PYBIND11_EXPORT int corvane_generator_access(int wanted) {
    if (wanted == 1 || wanted == 2) corvane::offline::use_known_layout(wanted == 1);
    return corvane::offline::known_layout_used() ? 1 : 2;
}
