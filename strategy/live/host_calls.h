// Small helpers shared by the live-betting functions: host calls, pauses, rounding and
// the section test, each resolving module-level names when it runs and keeping the
// interpreter's evaluation order (common/in_order.h).
#pragma once

#include <pybind11/pybind11.h>

#include <utility>

#include "../../common/in_order.h"
#include "../../common/interpreter_tests.h"
#include "../../common/names.h"
#include "corvane/host_names.h"

namespace corvane::live {

namespace py = pybind11;

// `Mossgate.<name>`, fetched now: a host call fetches its function before it evaluates any
// argument, so a missing host function is reported before an argument's own error.
inline py::object host_function(const char* name) { return py::getattr(host(), name); }

// Calls `Mossgate.<name>(args...)` with arguments already evaluated, looking the host and
// the attribute up on every call so that a replaced host (the tests' fake, a simulated
// table) takes effect at once. An argument that still needs evaluating goes through
// host_function and call instead, fetched function first.
template <typename... Args>
py::object call_host(const char* name, Args&&... args) {
    return call(host_function(name), std::forward<Args>(args)...);
}

// The table's limit on the stake per number, asked anew on every call.
inline py::object table_limit(py::handle casino, py::handle table) {
    py::object answer = call_host("max_bets", casino, table);
    return answer[py::int_(0)];
}

using corvane::contains;
using corvane::truthy;

// `number in categories[centre]`; a centre without a section raises KeyError.
inline bool section_holds(py::handle categories, py::handle centre, py::handle number) {
    py::object section = categories[centre];
    return contains(section, number);
}

// `time.sleep(seconds)` through whatever `time` is bound to now.
template <typename Seconds>
void pause(Seconds seconds) {
    py::object sleep = py::getattr(lookup("time"), "sleep");
    call(sleep, seconds);
}

// Money to two decimals by whatever `round` is bound when it runs (the interpreter's own
// unless the module's namespace replaces it); money::round2 is its pure C++ twin. The amount is
// evaluated before the call; Python code cannot tell, since looking `round` up runs none.
inline py::object interpreter_round2(py::handle amount) { return call(lookup("round"), amount, 2); }

// `casino == "Stake_us"`: the casino a live run refuses, and whose section wait reads
// results differently. Compared each time the run needs the answer, never once for all,
// since the host's identifier may be any object and its `==` may answer differently.
inline bool is_stake_us(py::handle casino) {
    return py::reinterpret_borrow<py::object>(casino).equal(py::str(host_names::kRefusedCasino));
}

}  // namespace corvane::live
