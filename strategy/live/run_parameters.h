// The host's table and the stakes, which travel together through the whole live run.
//
// The set-up, the cycles and the section choice all pass them on to the host.
#pragma once

#include <pybind11/pybind11.h>

namespace corvane::live {

namespace py = pybind11;

// Which table the run plays, as the host names it. The host's identifiers may be any
// objects: they are passed back to it unchanged and compared only where the run's
// decisions need them (the casino's name), each time anew.
struct HostTable {
    py::object casino, table, currency, version;
};

// The balance the run tracks and the one it started with, two decimals each; the host's
// chip and undo clicks take both.
struct Stakes {
    py::object balance, initial_balance;
};

}  // namespace corvane::live
