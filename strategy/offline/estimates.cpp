// The offline estimates: one simulated run, the success percentage of 1000 runs and the
// best of the host's base units.
//
// When the module's names still lead to the stock random generator and to this module's
// own functions, the runs draw natively from the generator's Mersenne Twister state and
// write it back afterwards, which is observationally the same as drawing through the
// interpreter, only much faster. Otherwise every draw and every call goes through the
// names as they are bound now, so replacements made by the host or by tests take effect.
#include <pybind11/pybind11.h>

#include <string>

#include "../bindings.h"
#include "../money.h"
#include "../../common/interpreter_tests.h"
#include "../../common/names.h"
#include "interpreter_generator.h"
#include "roulette_draws.h"
#include "simulated_run.h"

namespace corvane {

namespace {

using offline::MersenneTwister;
using offline::Progression;
using offline::RunAmounts;

constexpr int kRepetition = 1000;

// For constants and functions kept for the process's lifetime: never released, so
// nothing touches the interpreter after it has shut down.
py::handle kept(py::object object) { return object.release(); }

// This module's own functions as bound at load (strong references, never released).
PyObject *loaded_simulator = nullptr;
PyObject *loaded_percentage = nullptr;

// An amount as a double, as float arithmetic would take it: a real number (int, float
// or anything with __float__ or __index__), otherwise TypeError. Text is never parsed.
double amount(const py::object &value) {
    const double converted = PyFloat_AsDouble(value.ptr());
    if (converted == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    return converted;
}

RunAmounts run_amounts(const py::object &base_unit, const py::object &initial_balance,
                       const py::object &goal, const py::object &max_loss) {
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
bool plain_number(const py::object &value) {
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
    static Value sum(const Value &a, const Value &b) {
        auto total = py::reinterpret_steal<py::object>(PyNumber_Add(a.ptr(), b.ptr()));
        if (!total) throw py::error_already_set();
        return total;
    }
    static double to_double(const Value &m) {
        const double converted = PyLong_AsDouble(m.ptr());
        if (converted == -1.0 && PyErr_Occurred()) throw py::error_already_set();
        return converted;
    }
    static double times_36_to_double(const Value &m) {
        static const py::handle thirty_six = kept(py::int_(36));
        auto product = py::reinterpret_steal<py::object>(PyNumber_Multiply(thirty_six.ptr(), m.ptr()));
        if (!product) throw py::error_already_set();
        return to_double(product);
    }
};

// Draws through `randint` of whatever `random` names now, one look-up per spin. A
// replacement may return anything: a win is 1 <= result <= 13 as the interpreter
// compares it.
struct InterpreterSpins {
    bool next_is_win() {
        static const py::handle low = kept(py::int_(0)), high = kept(py::int_(36)),
                                first = kept(py::int_(1)), last = kept(py::int_(13));
        py::object result = lookup("random").attr("randint")(low, high);
        if (PyLong_CheckExact(result.ptr())) {
            int overflow = 0;
            const long long number = PyLong_AsLongLongAndOverflow(result.ptr(), &overflow);
            if (number == -1 && PyErr_Occurred()) throw py::error_already_set();
            return overflow == 0 && number >= 1 && number <= 13;
        }
        return compares(first, result, Py_LE) && compares(result, last, Py_LE);
    }
};

// How many of `runs` runs reach the goal, all sharing one progression.
template <class Spins>
int runs_reaching_goal(const RunAmounts &amounts, int runs, Spins &spins) {
    auto play = [&](auto &progression) {
        int reached = 0;
        for (int run = 0; run < runs; ++run) reached += offline::reaches_goal(amounts, progression, spins);
        return reached;
    };
    if (offline::native_multipliers_suffice(amounts)) {
        Progression<offline::NativeMultipliers> progression(amounts);
        return play(progression);
    }
    Progression<InterpreterMultipliers> progression(amounts);
    return play(progression);
}

// Native draws that let a pending signal (Ctrl-C) act every so many spins, as it would
// between the interpreter's own draws; a handler's exception ends the estimate. A
// handler is Python code: it must find the generator where the draws so far have left
// it, and whatever it does to it (a reseed, say) must hold for the draws after it.
class InterruptibleDraws {
public:
    InterruptibleDraws(PyObject *instance, MersenneTwister &generator)
        : instance_(instance), generator_(generator), draws_(generator) {}

    bool next_is_win() {
        if (--until_check_ == 0) {
            until_check_ = kSpinsBetweenChecks;
            let_signals_act();
        }
        return draws_.next_is_win();
    }

    // Leaves the interpreter's generator exactly where drawing through it would have.
    // Nothing to do while the object holds the state (a handler's exception leaves it so).
    void write_back() {
        if (state_in_object_) return;
        draws_.settle();
        offline::write_generator(instance_, generator_);
    }

private:
    void let_signals_act() {
        write_back();
        draws_.discard();
        state_in_object_ = true;
        if (PyErr_CheckSignals() < 0) throw py::error_already_set();
        generator_ = offline::read_generator(instance_);
        state_in_object_ = false;
    }

    static constexpr unsigned kSpinsBetweenChecks = 1u << 16;
    PyObject *instance_;
    MersenneTwister &generator_;
    offline::RouletteDraws draws_;
    unsigned until_check_ = kSpinsBetweenChecks;
    bool state_in_object_ = false;
};

// Plays `runs` runs drawing natively from `instance`, whose state is read at the start
// and after every signal check and written back before it and at the end, also when a
// run fails, so the interpreter's generator ends exactly where drawing through it would
// have left it.
int runs_reaching_goal_natively(PyObject *instance, const RunAmounts &amounts, int runs) {
    MersenneTwister generator = offline::read_generator(instance);
    InterruptibleDraws spins(instance, generator);
    int reached = 0;
    try {
        reached = runs_reaching_goal(amounts, runs, spins);
    } catch (...) {
        spins.write_back();
        throw;
    }
    spins.write_back();
    return reached;
}

int runs_reaching_goal_anyhow(const RunAmounts &amounts, int runs) {
    if (PyObject *instance = offline::stock_generator_instance())
        return runs_reaching_goal_natively(instance, amounts, runs);
    InterpreterSpins spins;
    return runs_reaching_goal(amounts, runs, spins);
}

py::str simulator(py::object base_unit, py::object initial_balance, py::object goal,
                  py::object max_loss) {
    const RunAmounts amounts = run_amounts(base_unit, initial_balance, goal, max_loss);
    return py::str(runs_reaching_goal_anyhow(amounts, 1) == 1 ? "yes" : "no");
}

py::float_ percentage(py::object base_unit, py::object initial_balance, py::object goal,
                      py::object max_loss, py::object /*username*/, py::object already_checked) {
    if (!truthy(already_checked))
        lookup("print")("Please wait while calculating the probability ...");
    int result = 0;
    const bool own_simulator = plain_number(base_unit) && plain_number(initial_balance) &&
                               plain_number(goal) && plain_number(max_loss) &&
                               lookup("Corvane_Simulator").ptr() == loaded_simulator;
    if (own_simulator) {
        result = runs_reaching_goal_anyhow(
            run_amounts(base_unit, initial_balance, goal, max_loss), kRepetition);
    } else {
        static const py::handle yes = kept(py::str("yes"));
        for (int i = 0; i < kRepetition; ++i) {
            py::object outcome = lookup("Corvane_Simulator")(base_unit, initial_balance, goal, max_loss);
            result += compares(outcome, yes, Py_EQ);
        }
    }
    return py::float_(money::round2((result * 100) / static_cast<double>(kRepetition)));
}

// Chips that no estimate should see: above an amount, or not a positive unit at all.
bool eligible(py::handle candidate, const py::object &initial_balance, const py::object &goal,
              const py::object &max_loss) {
    static const py::handle zero = kept(py::int_(0));
    return compares(candidate, goal, Py_LE) && compares(candidate, initial_balance, Py_LE) &&
           compares(candidate, max_loss, Py_LE) && compares(candidate, zero, Py_GT);
}

py::tuple optimal_base_unit(py::object casino, py::object table, py::object currency,
                            py::object initial_balance, py::object goal, py::object max_loss,
                            py::object username) {
    lookup("print")("Please wait while calculating the optimal base unit ...");
    py::list percentages;
    py::object base_units = host().attr("get_base_units")(casino, table, currency);
    for (py::handle candidate : base_units) {
        if (!eligible(candidate, initial_balance, goal, max_loss)) {
            percentages.append(0.0);
            continue;
        }
        py::object estimate = lookup("Corvane_Percentage");
        py::object base_unit = py::reinterpret_borrow<py::object>(candidate);
        if (estimate.ptr() == loaded_percentage)
            percentages.append(percentage(base_unit, initial_balance, goal, max_loss, username,
                                          py::bool_(true)));
        else
            percentages.append(estimate(base_unit, initial_balance, goal, max_loss, username, true));
    }
    py::object max_percentage = lookup("max")(percentages);
    py::object index = percentages.attr("index")(max_percentage);
    return py::make_tuple(base_units[index], max_percentage);
}

}  // namespace

void bind_estimates(py::module_ &m) {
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
    loaded_simulator = kept(m.attr("Corvane_Simulator")).ptr();
    loaded_percentage = kept(m.attr("Corvane_Percentage")).ptr();
}

}  // namespace corvane
