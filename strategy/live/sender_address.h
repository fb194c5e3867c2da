// Where the result e-mail says it comes from: the maker's support mailbox, which an
// installation may override through the environment without a new build.
#pragma once

#include <pybind11/pybind11.h>

namespace corvane::live {

namespace py = pybind11;

inline constexpr const char* kSenderAddressVariable = "CORVANE_FROM_ADDR";
inline constexpr const char* kDefaultSenderAddress = "support@corvane.example";

// The value of CORVANE_FROM_ADDR when it is set and not empty, else the default mailbox.
py::object sender_address();

}  // namespace corvane::live
