// corvane_exact's figures of the live run as configured: RunFigures and analyse_run.
#include <string>

#include "exact_bindings.h"

namespace corvane::exact_module {

namespace {

exact::RunFigures analyse_run(const RunArguments& arguments, std::uint64_t max_states,
                              const py::object& progress) {
    const exact::RunConfig config = run_config(arguments);
    const exact::Progress report = progress_through(progress);
    py::gil_scoped_release released;
    return exact::analyse_run(config, max_states, report);
}

}  // namespace

void bind_live_chain(py::module_& m) {
    py::class_<exact::RunFigures> figures(
        m, "RunFigures", "Exact figures of a configured live run; money in currency units.");
    figures
        .def_property_readonly(
            "outcomes", [](const exact::RunFigures& f) { return by_outcome_word(f.outcomes); },
            "chance of each outcome word the live run names at its end")
        .def_property_readonly(
            "probability", [](const exact::RunFigures& f) { return f.outcomes[0]; },
            "chance of \"Won\"")
        .def_property_readonly(
            "below_start", [](const exact::RunFigures& f) { return f.below_start; },
            "chance that the run ends below its starting balance");
    def_money(figures, "expected_final_balance", &exact::RunFigures::expected_final_balance);
    figures
        .def_property_readonly(
            "expected_bets", [](const exact::RunFigures& f) { return f.expected_bets; },
            "expected number of settled spins with a bet")
        .def_property_readonly(
            "distribution", [](const exact::RunFigures& f) { return money_rows(f.distribution); },
            "(final balance, probability) pairs in increasing balance order")
        .def_property_readonly(
            "states", [](const exact::RunFigures& f) { return f.states; },
            "reachable (balance, progression index) states")
        .def_property_readonly(
            "streak_starts", [](const exact::RunFigures& f) { return f.streak_starts; },
            "reachable states at the first multiplier")
        .def_property_readonly(
            "error_bound", [](const exact::RunFigures& f) { return f.error_bound; },
            "proven bound on the error of every probability above")
        .def_property_readonly(
            "method",
            [](const exact::RunFigures& f) {
                return exact::kMethodNames[static_cast<int>(f.method)];
            },
            "how the chain was solved")
        .def_property_readonly("sweeps", [](const exact::RunFigures& f) { return f.sweeps; })
        .def("__repr__", [](const exact::RunFigures& f) {
            return "<RunFigures Won=" + std::to_string(f.outcomes[0]) +
                   " states=" + std::to_string(f.states) + ">";
        });

    m.def(
        "analyse_run",
        [](double base_unit, double initial_balance, double goal, double max_loss,
           const ProgressionArgument& progression, const WholeOrNone& reset,
           const AmountOrNone& table_limit, std::uint64_t max_states,
           const ProgressArgument& progress) {
            const RunArguments run{
                {base_unit, initial_balance, goal, max_loss}, progression, reset, table_limit};
            return analyse_run(run, max_states, progress);
        },
        py::arg("base_unit"), py::arg("initial_balance"), py::arg("goal"), py::arg("max_loss"),
        py::kw_only(), py::arg("progression") = py::none(), py::arg("reset") = py::none(),
        py::arg("table_limit") = py::none(), py::arg("max_states") = exact::kDefaultMaxStates,
        py::arg("progress") = py::none(),
        "Exact figures of the live run as configured: `progression` a list of whole\n"
        "multipliers >= 1 (None: 50 Fibonacci numbers), `reset` the consecutive losses that\n"
        "restart it (None: never), `table_limit` the largest stake per number (None: no\n"
        "limit). Amounts in whole cents. Raises AmountError, ConfigError, StateSpaceTooLarge.");
}

}  // namespace corvane::exact_module
