// One binder per concept; Corvane.cpp calls them in the order the host sees the names.
#pragma once

#include <pybind11/pybind11.h>

namespace corvane {

namespace py = pybind11;

void bind_section_choice(py::module_& m);  // scan_n_numbers, scan_n_numbers_ftw
void bind_options_file(py::module_& m);    // read_data_from_file, process_data
void bind_live_run(py::module_& m);        // Corvane_Strategy
void bind_estimates(py::module_& m);       // Corvane_Simulator, _Percentage, _Optimal_Base_Unit

}  // namespace corvane
