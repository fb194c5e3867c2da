// The strategy module: imports, the wheel-section table and the functions the host calls.
#include <pybind11/pybind11.h>

#include "../common/names.h"
#include "../common/single_init_module.h"
#include "bindings.h"
#include "corvane/wheel.h"
#include "strategy_state.h"

namespace py = pybind11;

namespace {

py::dict categories_table() {
    py::dict categories;
    for (int centre = 0; centre < corvane::wheel::kPockets; ++centre) {
        py::list section;
        for (int number : corvane::wheel::section_of(centre)) section.append(number);
        categories[py::int_(centre)] = section;
    }
    return categories;
}

// Names are bound one by one as they are imported, so the namespace keeps this order
// and the first import that fails ends the load with its own exception.
void init_strategy_module(py::module_& m) {
    m.attr("Mossgate") = py::module_::import("Mossgate");
    m.attr("time") = py::module_::import("time");
    m.attr("random") = py::module_::import("random");
    m.attr("Live_Graph") = py::module_::import("Live_Graph");
    m.attr("os") = py::module_::import("os");
    m.attr("tk") = py::module_::import("tkinter");
    m.attr("json") = py::module_::import("json");
    py::module_::import("tkinter.messagebox");
    m.attr("messagebox") = py::module_::import("tkinter").attr("messagebox");
    m.attr("datetime") = py::module_::import("datetime").attr("datetime");
    m.attr("categories") = categories_table();

    py::options options;
    options.disable_function_signatures();
    corvane::bind_section_choice(m);
    corvane::bind_options_file(m);
    corvane::bind_live_run(m);
    corvane::bind_estimates(m);
}

}  // namespace

SINGLE_INIT_MODULE(Corvane, corvane::StrategyState, init_strategy_module)
