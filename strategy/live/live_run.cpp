// Corvane_Strategy: one live run at a casino table, from set-up to report.
#include "live_run.h"

#include <pybind11/pybind11.h>

#include "../bindings.h"

namespace corvane {

namespace {

py::object corvane_strategy(py::object casino, py::object table, py::object currency,
                            py::object base_unit, py::object initial_balance, py::object goal,
                            py::object max_loss, py::object number, py::object to_addr,
                            py::object version, py::object live_stats) {
    const live::HostTable host{casino, table, currency, version};
    // These fields are filled by position and are all Python objects, so a swapped pair, such as
    // goal and max_loss, would still compile; keep the order of RunRequest.
    const live::RunRequest request{base_unit, initial_balance, goal,      max_loss,
                                   number,    to_addr,         live_stats};
    std::optional<live::LiveRun> run = live::set_up(host, request);
    // Empty only when the casino was refused and a replaced os._exit returned; going on would
    // dereference an empty optional.
    if (!run) return py::none();
    live::play_cycles(*run);
    // Runs even when no cycle was played, but a Python error in set-up or a cycle skips it, so
    // nothing is saved or e-mailed.
    live::finish(*run);
    return py::none();
}

}  // namespace

void bind_live_run(py::module_& m) {
    // The text spells out the signature because the module's init turns off pybind11's generated
    // ones.
    m.def("Corvane_Strategy", &corvane_strategy, py::arg("casino"), py::arg("table"),
          py::arg("currency"), py::arg("base_unit"), py::arg("initial_balance"), py::arg("goal"),
          py::arg("max_loss"), py::arg("number"), py::arg("to_addr"), py::arg("version"),
          py::arg("liveStats"),
          "Corvane_Strategy(casino, table, currency, base_unit, initial_balance, goal, max_loss, "
          "number, to_addr, version, liveStats)\n\n"
          "Plays one live run at the table until the goal, the loss limit or the table limit; "
          "number is 0 to read the options file, or [progression, center, scan_times, "
          "section mode, reset].");
}

}  // namespace corvane
