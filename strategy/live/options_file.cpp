// The options file that the host writes from its page and each live run reads once.
#include <pybind11/pybind11.h>

#include "../bindings.h"
#include "../../common/names.h"

namespace corvane {

namespace {

// None for an empty file (which is then never opened), else the decoded JSON document.
py::object read_data_from_file(py::object file_path) {
    py::object size = lookup("os").attr("stat")(file_path).attr("st_size");
    if (size.equal(py::int_(0))) return py::none();

    py::object file = lookup("open")(file_path, "r");
    py::object data;
    try {
        data = lookup("json").attr("load")(file);
    } catch (py::error_already_set &) {
        file.attr("close")();
        throw;
    }
    file.attr("close")();
    return data;
}

// The five options in the order the live run unpacks them; absent keys give None.
py::tuple process_data(py::object data) {
    py::object get = data.attr("get");
    return py::make_tuple(get("corvane_prog"), get("corvane_center"), get("wait"),
                          get("corvane_options"), get("corvane_reset"));
}

}  // namespace

void bind_options_file(py::module_ &m) {
    m.def("read_data_from_file", &read_data_from_file, py::arg("file_path"), py::pos_only(),
          "Decoded options from the options file, or None when the file is empty.");
    m.def("process_data", &process_data, py::arg("data"), py::pos_only(),
          "The options tuple (progression, center, wait, section mode, reset).");
}

}  // namespace corvane
