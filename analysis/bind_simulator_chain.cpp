// corvane_exact's figures of the simulator's run: Figures and analyse.
#include <string>

#include "exact_bindings.h"

namespace corvane::exact_module {

namespace {

exact::Figures analyse(const AmountArguments& amounts, std::uint64_t max_states,
                       const py::object& progress) {
    const exact::Amounts cents = amounts_of(amounts);
    // The chain is solved without the interpreter lock.
    const exact::Progress report = progress_through(progress);
    py::gil_scoped_release released;
    return exact::analyse(cents, max_states, report);
}

}  // namespace

void bind_simulator_chain(py::module_& m) {
    py::class_<exact::Figures> figures(m, "Figures",
                                       "Exact figures of one run; money in currency units.");
    figures
        .def_property_readonly(
            "probability", [](const exact::Figures& f) { return f.probability; },
            "chance that the run ends at or above the target")
        .def_property_readonly(
            "probability_forward", [](const exact::Figures& f) { return f.probability_forward; },
            "the same chance, computed independently by the forward pass")
        .def_property_readonly(
            "error_bound", [](const exact::Figures& f) { return f.error_bound; },
            "a priori bound on the rounding error of either probability");
    def_money(figures, "expected_final_balance", &exact::Figures::expected_final_balance);
    figures
        .def_property_readonly("expected_spins",
                               [](const exact::Figures& f) { return f.expected_spins; })
        .def_property_readonly(
            "distribution", [](const exact::Figures& f) { return money_rows(f.distribution); },
            "(final balance, probability) pairs in increasing balance order")
        .def_property_readonly(
            "states", [](const exact::Figures& f) { return f.states; },
            "reachable (balance, progression index) states")
        .def_property_readonly(
            "streak_starts", [](const exact::Figures& f) { return f.streak_starts; },
            "reachable states at the first multiplier below the target")
        .def("__repr__", [](const exact::Figures& f) {
            return "<Figures probability=" + std::to_string(f.probability) +
                   " states=" + std::to_string(f.states) + ">";
        });

    m.def(
        "analyse",
        [](double base_unit, double initial_balance, double goal, double max_loss,
           std::uint64_t max_states, const ProgressArgument& progress) {
            return analyse({base_unit, initial_balance, goal, max_loss}, max_states, progress);
        },
        py::arg("base_unit"), py::arg("initial_balance"), py::arg("goal"), py::arg("max_loss"),
        py::kw_only(), py::arg("max_states") = exact::kDefaultMaxStates,
        py::arg("progress") = py::none(),
        "Exact figures of the run for the amounts (whole cents). `progress`, when given, is\n"
        "called now and then with (done, total). Raises AmountError for amounts that are\n"
        "not whole cents or a base unit <= 0, StateSpaceTooLarge when more than\n"
        "`max_states` states are reachable.");
}

}  // namespace corvane::exact_module
