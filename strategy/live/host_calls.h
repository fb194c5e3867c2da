// Small helpers shared by the live-betting functions: host calls, pauses, rounding and
// the section test, each resolving module-level names when it runs.
#pragma once

#include <pybind11/pybind11.h>

#include <utility>

#include "../../common/interpreter_tests.h"
#include "../../common/names.h"

namespace corvane::live {

namespace py = pybind11;

// Calls `Mossgate.<name>(args...)`, looking the host and the attribute up on every call so
// that a replaced host (the tests' fake, a simulated table) takes effect at once.
template <typename... Args>
py::object call_host(const char *name, Args &&...args) {
    return host().attr(name)(std::forward<Args>(args)...);
}

// The table's limit on the stake per number, asked anew on every call.
inline py::object table_limit(py::handle casino, py::handle table) {
    return call_host("max_bets", casino, table)[py::int_(0)];
}

using corvane::contains;
using corvane::truthy;

// `categories[centre]` holds `number`; a centre without a section raises KeyError.
inline bool section_holds(py::handle categories, py::handle centre, py::handle number) {
    py::object section = categories[centre];
    return contains(section, number);
}

// `time.sleep(seconds)` through whatever `time` is bound to now.
template <typename Seconds>
void pause(Seconds seconds) {
    lookup("time").attr("sleep")(seconds);
}

// Money to two decimals, exactly as the interpreter's round(x, 2) does it.
inline py::object round2(py::handle amount) { return lookup("round")(amount, 2); }

// The casino a live run refuses, and whose section wait reads results differently.
inline bool is_stake_us(py::handle casino) {
    return py::reinterpret_borrow<py::object>(casino).equal(py::str("Stake_us"));
}

}  // namespace corvane::live
