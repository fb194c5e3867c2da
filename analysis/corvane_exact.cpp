// corvane_exact: the exact figures of a simulated run, for Python callers. A module of
// its own, so the strategy module's namespace stays as the host expects it.
#include <pybind11/pybind11.h>

#include "exact_chain.h"

namespace py = pybind11;
namespace exact = corvane::exact;

namespace {

constexpr double kCent = 100.0;

exact::Figures analyse(double base_unit, double initial_balance, double goal, double max_loss,
                       std::uint64_t max_states, const py::object &progress) {
    const exact::Amounts amounts{exact::to_cents(base_unit, "base_unit"),
                                 exact::to_cents(initial_balance, "initial_balance"),
                                 exact::to_cents(goal, "goal"), exact::to_cents(max_loss, "max_loss")};
    // The chain is solved without the interpreter lock; progress reports take it back,
    // pass the figures to the caller's callable and let Ctrl-C end the computation.
    const exact::Progress report = [&progress](std::uint64_t done, std::uint64_t total) {
        py::gil_scoped_acquire gil;
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        if (!progress.is_none()) progress(done, total);
    };
    py::gil_scoped_release released;
    return exact::analyse(amounts, max_states, report);
}

}  // namespace

PYBIND11_MODULE(corvane_exact, m) {
    m.doc() = "Exact success probability and risk figures of a simulated Corvane run.";
    m.attr("DEFAULT_MAX_STATES") = exact::kDefaultMaxStates;

    py::register_exception<exact::AmountError>(m, "AmountError", PyExc_ValueError);
    py::register_exception<exact::StateSpaceTooLarge>(m, "StateSpaceTooLarge", PyExc_ValueError);

    py::class_<exact::Figures>(m, "Figures", "Exact figures of one run; money in currency units.")
        .def_property_readonly("probability", [](const exact::Figures &f) { return f.probability; },
                               "chance that the run ends at or above the target")
        .def_property_readonly("probability_forward",
                               [](const exact::Figures &f) { return f.probability_forward; },
                               "the same chance, computed independently by the forward pass")
        .def_property_readonly("error_bound", [](const exact::Figures &f) { return f.error_bound; },
                               "a priori bound on the rounding error of either probability")
        .def_property_readonly("expected_final_balance",
                               [](const exact::Figures &f) { return f.expected_final_balance / kCent; })
        .def_property_readonly("expected_spins", [](const exact::Figures &f) { return f.expected_spins; })
        .def_property_readonly(
            "distribution",
            [](const exact::Figures &f) {
                py::list rows;
                for (const auto &[cents, chance] : f.distribution)
                    rows.append(py::make_tuple(static_cast<double>(cents) / kCent, chance));
                return rows;
            },
            "(final balance, probability) pairs in increasing balance order")
        .def_property_readonly("states", [](const exact::Figures &f) { return f.states; },
                               "reachable (balance, progression index) states")
        .def_property_readonly("streak_starts", [](const exact::Figures &f) { return f.streak_starts; },
                               "reachable states at the first multiplier below the target")
        .def("__repr__", [](const exact::Figures &f) {
            return "<Figures probability=" + std::to_string(f.probability) +
                   " states=" + std::to_string(f.states) + ">";
        });

    m.def("analyse", &analyse, py::arg("base_unit"), py::arg("initial_balance"), py::arg("goal"),
          py::arg("max_loss"), py::kw_only(), py::arg("max_states") = exact::kDefaultMaxStates,
          py::arg("progress") = py::none(),
          "Exact figures of the run for the amounts (whole cents). `progress`, when given, is\n"
          "called now and then with (done, total). Raises AmountError for amounts that are\n"
          "not whole cents or a base unit <= 0, StateSpaceTooLarge when more than\n"
          "`max_states` states are reachable.");
}
