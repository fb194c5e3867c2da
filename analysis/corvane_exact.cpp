// corvane_exact: the exact figures of the simulator's and the live run, for Python callers.
//
// A module of its own, so the strategy module's namespace stays as the host expects it. Each
// concept binds itself (bind_*.cpp); this only calls them.
#include <pybind11/pybind11.h>

#include "exact_bindings.h"

namespace exact_module = corvane::exact_module;

PYBIND11_MODULE(corvane_exact, m) {
    m.doc() = "Exact success probability and risk figures of a simulated Corvane run.";
    exact_module::bind_errors(m);
    exact_module::bind_constants(m);
    exact_module::bind_simulator_chain(m);
    exact_module::bind_live_chain(m);
    exact_module::bind_sampler(m);
    exact_module::bind_plan(m);
    exact_module::bind_search(m);
    exact_module::bind_ceiling(m);
    exact_module::bind_compare(m);
    exact_module::bind_spread(m);
}
