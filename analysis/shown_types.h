// Argument types that take any Python object, as py::object does, and name in the function's
// signature (and so in the generated stubs) what the argument holds. The functions still
// check each value themselves and raise ConfigError naming what is wrong, so a caller that
// passes something else gets the same error as before, not pybind11's TypeError.
#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/typing.h>

#include <cstdint>

namespace corvane::exact_module {

namespace py = pybind11;

namespace shown_detail {
// Every object passes: the check is the function's own.
inline int any_object(PyObject* /*object*/) { return 1; }
}  // namespace shown_detail

// Any object, shown as the type T names (T a pybind11 or py::typing type, or one below).
template <typename T>
class Shown : public py::object {
    PYBIND11_OBJECT_DEFAULT(Shown, py::object, shown_detail::any_object)
};

// Names only, inside Shown: a sequence of T; a mapping from K to V.
template <typename T>
class SequenceOf : public py::object {
    PYBIND11_OBJECT_DEFAULT(SequenceOf, py::object, shown_detail::any_object)
};
template <typename K, typename V>
class MappingOf : public py::object {
    PYBIND11_OBJECT_DEFAULT(MappingOf, py::object, shown_detail::any_object)
};

// The arguments as the functions take them.
// A progression's multipliers, None for the default one.
using ProgressionArgument = Shown<py::typing::Optional<SequenceOf<py::int_>>>;
// Progressions to search, None for the standard ones.
using ProgressionsArgument = Shown<py::typing::Optional<SequenceOf<SequenceOf<py::int_>>>>;
// A whole number or None: a reset, a number of jobs.
using WholeOrNone = Shown<py::typing::Optional<py::int_>>;
// A whole number: a number of runs.
using WholeArgument = Shown<py::int_>;
// An amount in currency units or None: a table limit.
using AmountOrNone = Shown<py::typing::Optional<double>>;
// Amounts in currency units: chips.
using AmountsArgument = Shown<SequenceOf<py::float_>>;
// Winning numbers of spins in order.
using NumbersArgument = Shown<SequenceOf<py::int_>>;
// One run as a mapping of analyse_run's arguments by name.
using RunMapping = MappingOf<py::str, py::object>;
using RunArgument = Shown<RunMapping>;
// Called with (done, total) as the computation goes on; None for no reports.
using ProgressArgument =
    Shown<py::typing::Optional<py::typing::Callable<py::object(std::uint64_t, std::uint64_t)>>>;

}  // namespace corvane::exact_module

namespace pybind11::detail {

template <typename T>
struct handle_type_name<corvane::exact_module::Shown<T>> {
    static constexpr auto name = make_caster<T>::name;
};

template <typename T>
struct handle_type_name<corvane::exact_module::SequenceOf<T>> {
    static constexpr auto name =
        const_name("collections.abc.Sequence[") + make_caster<T>::name + const_name("]");
};

template <typename K, typename V>
struct handle_type_name<corvane::exact_module::MappingOf<K, V>> {
    static constexpr auto name = const_name("collections.abc.Mapping[") + make_caster<K>::name +
                                 const_name(", ") + make_caster<V>::name + const_name("]");
};

}  // namespace pybind11::detail
