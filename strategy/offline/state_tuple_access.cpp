// Reading and writing the generator's state as the tuple its getstate and setstate use.
#include "state_tuple_access.h"

namespace corvane::offline {

MersenneTwister StateTupleAccess::read(PyObject* instance) const {
    py::object state = getstate_(py::handle(instance));
    if (!PyTuple_Check(state.ptr()) || PyTuple_GET_SIZE(state.ptr()) != MersenneTwister::kWords + 1)
        throw py::value_error("unexpected state of the random generator");
    MersenneTwister::Words words{};
    for (std::size_t i = 0; i < MersenneTwister::kWords; ++i) {
        const unsigned long word = PyLong_AsUnsignedLong(PyTuple_GET_ITEM(state.ptr(), i));
        if (word == static_cast<unsigned long>(-1) && PyErr_Occurred())
            throw py::error_already_set();
        words[i] = static_cast<std::uint32_t>(word);
    }
    const Py_ssize_t position =
        PyLong_AsSsize_t(PyTuple_GET_ITEM(state.ptr(), MersenneTwister::kWords));
    if (position == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (position < 0 || position > static_cast<Py_ssize_t>(MersenneTwister::kWords))
        throw py::value_error("unexpected position in the random generator's state");
    return MersenneTwister(words, static_cast<std::size_t>(position));
}

void StateTupleAccess::set(PyObject* instance, const MersenneTwister::Words& words,
                           std::size_t position) const {
    auto state = py::reinterpret_steal<py::object>(PyTuple_New(MersenneTwister::kWords + 1));
    if (!state) throw py::error_already_set();
    for (std::size_t i = 0; i <= MersenneTwister::kWords; ++i) {
        PyObject* item = i < MersenneTwister::kWords ? PyLong_FromUnsignedLong(words[i])
                                                     : PyLong_FromSize_t(position);
        if (item == nullptr) throw py::error_already_set();
        PyTuple_SET_ITEM(state.ptr(), i, item);
    }
    setstate_(py::handle(instance), state);
}

void StateTupleAccess::write(PyObject* instance, const MersenneTwister& generator) const {
    set(instance, generator.words(), generator.position());
}

}  // namespace corvane::offline
