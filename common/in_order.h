// The interpreter's evaluation order, kept by the C++ that stands in for Python code.
//
// Python evaluates a call as: the function (a global, or an attribute such as
// Mossgate.max_bets), then each argument from left to right, then the call; an operator's
// left operand before its right one. C++ leaves the order of a call's arguments and of an
// operator's operands unspecified (GCC happens to go right to left and Clang left to right,
// but neither promises it), and pybind11's `obj.attr(name)` and `obj[key]` are lazy: they
// are fetched whenever pybind11 gets to them.
// Wherever Python code can see an evaluation (a host call, a mapping's `get`, a looked-up
// `round`, `int` or `min`, `os.path`, a user's number or sequence), the module therefore
// names it in a local first, in the written order, and fetches the function before its
// arguments. A step then reports the same error first, and a replaced `round` or host sees
// the same calls in the same order, whichever compiler built the module.
//
// `call` below enforces the last part: it takes the function already fetched and only
// arguments that need no more evaluation (named objects, C++ numbers and texts).
#pragma once

#include <pybind11/pybind11.h>

#include <type_traits>
#include <utility>

namespace corvane {

namespace py = pybind11;

// An argument whose Python-visible evaluation is over: a named object, or a plain C++
// value that becomes a Python object without running Python code. pybind11 offers no public
// trait that covers its lazy accessors as well as its objects, so this one trait of its
// detail namespace is used.
template <typename T>
inline constexpr bool kEvaluated =
    std::is_lvalue_reference_v<T> || !py::detail::is_pyobject<std::remove_cvref_t<T>>::value;

// `function(args...)`, the function fetched by the caller before it evaluated the arguments.
template <typename... Args>
py::object call(const py::object& function, Args&&... args) {
    static_assert((kEvaluated<Args> && ...),
                  "name each Python-evaluated argument in a local first, in the written order");
    return function(std::forward<Args>(args)...);
}

}  // namespace corvane
