// The parts of corvane_exact, one per concept, each binding its own classes and functions;
// corvane_exact.cpp only calls them. Also what they share: the callers' arguments turned into
// the core's, and money in currency units.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "corvane/exact_chain.h"
#include "corvane/live_chain.h"
#include "corvane/live_sampler.h"
#include "shown_types.h"

namespace corvane::exact_module {

namespace py = pybind11;

// Module constants: the defaults, the outcome words, the host's names and form keys.
void bind_constants(py::module_& m);
// The exceptions the computations raise, all ValueErrors.
void bind_errors(py::module_& m);
// The simulator's run: Figures and analyse.
void bind_simulator_chain(py::module_& m);
// The live run as configured: RunFigures and analyse_run.
void bind_live_chain(py::module_& m);
// Sampled and replayed live runs: SampleFigures, sample_runs and replay_runs.
void bind_sampler(py::module_& m);
// A configured run played several times in a row: PlanFigures, plan_runs and sample_plan.
void bind_plan(py::module_& m);
// Batches of configured runs on every core: Solved, analyse_runs, SearchResult, search_runs.
void bind_search(py::module_& m);
// The best staking plan for the amounts: Ceiling and solve_ceilings.
void bind_ceiling(py::module_& m);
// Two runs on the same results: analyse_pair, sample_pairs and replay_pairs.
void bind_compare(py::module_& m);
// The course of a run as distributions: Spread and run_spread.
void bind_spread(py::module_& m);

// A count of cents (or a mean of cents) in currency units.
template <typename Cents>
double in_currency(Cents cents) {
    return static_cast<double>(cents) / 100.0;
}

// A read-only property `name` giving the member, held in cents, in currency units.
template <typename Class, typename Member>
void def_money(py::class_<Class>& cls, const char* name, Member Class::* member) {
    cls.def_property_readonly(name, [member](const Class& f) { return in_currency(f.*member); });
}

// A figure for each of the four outcome words, keyed by the word.
template <typename Figures>
py::typing::Dict<py::str, typename Figures::value_type> by_outcome_word(const Figures& figures) {
    py::typing::Dict<py::str, typename Figures::value_type> by_word;
    for (std::size_t w = 0; w < figures.size(); ++w)
        by_word[py::str(exact::kOutcomeWords[w])] = figures[w];
    return by_word;
}

// (amount, probability) pairs with the amounts in currency units.
using MoneyRows = py::typing::List<py::typing::Tuple<double, double>>;
MoneyRows money_rows(const std::vector<std::pair<exact::Cents, double>>& rows);

// One sampled or replayed run as a dict: outcome (None: unfinished), finished,
// final_balance, drawdown, bets, spins.
py::dict run_row(const exact::RunRecord& run);

// Progress reports through the caller's callable (None: none), with the interpreter lock
// taken back for each; Ctrl-C ends the computation.
exact::Progress progress_through(const py::object& progress);

// Checks for signals with the interpreter lock taken back; Ctrl-C ends the computation.
exact::Pulse signal_checks();

// The threads `jobs` asks for: None, one per core (0); otherwise a whole number of at
// least 1, else ConfigError.
std::size_t thread_count(const py::object& jobs);

// The four amounts as the caller passes them.
struct AmountArguments {
    double base_unit, initial_balance, goal, max_loss;
};

// The live run's configuration as the caller passes it: None for each default.
struct RunArguments {
    AmountArguments amounts;
    py::object progression, reset, table_limit;
};

// The four amounts in cents, checked in the order of the arguments.
exact::Amounts amounts_of(const AmountArguments& amounts);

// The configuration checked and in cents; ConfigError names what is wrong.
exact::RunConfig run_config(const RunArguments& arguments);

// One run given as a mapping with analyse_run's arguments by name, checked and in cents.
exact::RunConfig run_of(const py::handle& run);

// `value` as a whole number; ConfigError, naming `what`, for anything else.
std::int64_t whole_number(py::handle value, const char* what);

}  // namespace corvane::exact_module
