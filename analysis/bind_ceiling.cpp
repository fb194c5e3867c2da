// corvane_exact's ceiling: the best chance of "Won" any staking of the bet reaches, one
// chip or several on every core: Ceiling and solve_ceilings.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvane/ceiling.h"
#include "exact_bindings.h"

namespace corvane::exact_module {

namespace {

// Solves one ceiling per entry of `chips`, all against the same balance, goal, loss limit and
// table limit. Everything that touches Python objects happens first, while the interpreter lock is
// held; only plain C++ values reach the solver. The base unit inside `amounts` is not read here,
// because each chip takes its place.
std::vector<exact::Ceiling> solve_ceilings(const py::object& chips, const AmountArguments& amounts,
                                           const py::object& table_limit, std::uint64_t max_states,
                                           std::size_t jobs, const py::object& progress) {
    std::vector<exact::Amounts> each;
    // One entry is added per chip in the order given, with repeats kept. The binding promises its
    // list in the chips' order, so nothing may be sorted or merged here.
    for (py::handle chip : chips) {
        const double value = chip.cast<double>();
        each.push_back(
            amounts_of({value, amounts.initial_balance, amounts.goal, amounts.max_loss}));
    }
    std::optional<double> limit;
    // None leaves the optional empty, which stands for no limit. A limit of 0 would still be a
    // limit, so the two must not be folded together.
    if (!table_limit.is_none()) limit = table_limit.cast<double>();
    const exact::Progress report = progress_through(progress);
    // Declared last so that it is destroyed first: the lock is held again before `report` goes
    // away and before the caller builds its Python list.
    py::gil_scoped_release released;
    return exact::solve_ceilings(each, limit, max_states, jobs, report);
}

}  // namespace

void bind_ceiling(py::module_& m) {
    py::class_<exact::Ceiling> ceiling(
        m, "Ceiling", "The best chance of \"Won\" any staking of the bet reaches, with its plan.");
    ceiling
        .def_property_readonly(
            "chance", [](const exact::Ceiling& c) { return c.chance; },
            "chance of \"Won\" of the plan found")
        .def_property_readonly(
            "error_bound", [](const exact::Ceiling& c) { return c.error_bound; },
            "proven bound on the error of `chance` as the plan's exact chance")
        .def_property_readonly(
            "upper_bound", [](const exact::Ceiling& c) { return c.upper_bound; },
            "proven bound no plan exceeds")
        .def_property_readonly(
            "policy_cents",
            [](const exact::Ceiling& c) {
                py::typing::List<py::typing::Tuple<exact::Cents, exact::Cents>> rows;
                // Both values stay whole cents, as the property's name says, unlike the money
                // figures elsewhere in the module, which are turned into currency units.
                for (const auto& [balance, stake] : c.policy)
                    rows.append(py::make_tuple(balance, stake));
                return rows;
            },
            "(balance, stake per number) in cents at every balance where a stake fits")
        .def_property_readonly("states", [](const exact::Ceiling& c) { return c.states; })
        .def_property_readonly("sweeps", [](const exact::Ceiling& c) { return c.sweeps; })
        .def_property_readonly("rounds", [](const exact::Ceiling& c) { return c.rounds; })
        .def("__repr__", [](const exact::Ceiling& c) {
            // std::to_string prints six decimals, so a chance of 0.12345678 shows as 0.123457;
            // `chance` itself gives the full double.
            return "<Ceiling chance=" + std::to_string(c.chance) +
                   " states=" + std::to_string(c.states) + ">";
        });

    m.def(
        "solve_ceilings",
        [](const AmountsArgument& chips, double initial_balance, double goal, double max_loss,
           const AmountOrNone& table_limit, std::uint64_t max_states, std::size_t jobs,
           const ProgressArgument& progress) {
            py::typing::List<exact::Ceiling> ceilings;
            // The returned vector lives until the loop ends, so each Ceiling can be moved out of
            // it, policy included, instead of copied. The 0.0 fills the base unit's slot, which
            // solve_ceilings replaces with each chip.
            for (exact::Ceiling& ceiling :
                 solve_ceilings(chips, {0.0, initial_balance, goal, max_loss}, table_limit,
                                max_states, jobs, progress))
                ceilings.append(py::cast(std::move(ceiling)));
            return ceilings;
        },
        py::arg("chips"), py::arg("initial_balance"), py::arg("goal"), py::arg("max_loss"),
        py::kw_only(), py::arg("table_limit") = py::none(),
        py::arg("max_states") = exact::kDefaultMaxStates, py::arg("jobs") = 0,
        py::arg("progress") = py::none(),
        "The ceiling of each chip (a list of Ceiling, in the chips' order), on up to `jobs`\n"
        "threads (0: one per core): the best chance of \"Won\" of any plan staking whole\n"
        "chips per number within the live run's guard and `table_limit` (None: no limit),\n"
        "stopping only at \"Won\" or where no stake fits. Raises AmountError and\n"
        "StateSpaceTooLarge (more balances than `max_states`).");
}

}  // namespace corvane::exact_module
