// The options file that the host writes from its page and each live run reads once.
#include <pybind11/pybind11.h>

#include "../../common/in_order.h"
#include "../../common/names.h"
#include "../bindings.h"
#include "corvane/host_names.h"

namespace corvane {

namespace {

// None for an empty file (which is then never opened), else the decoded JSON document.
py::object read_data_from_file(py::object file_path) {
    py::object stat = py::getattr(lookup("os"), "stat");
    py::object size = call(stat, file_path).attr("st_size");
    if (size.equal(py::int_(0))) return py::none();

    py::object file = call(lookup("open"), file_path, "r");
    py::object data;
    try {
        data = call(py::getattr(lookup("json"), "load"), file);
    } catch (py::error_already_set&) {
        file.attr("close")();
        throw;
    }
    file.attr("close")();
    return data;
}

// The five options in the order the live run unpacks them; absent keys give None. The
// keys are asked in that order too, `data.get` fetched for each, whatever mapping the
// caller passes.
py::tuple process_data(py::object data) {
    namespace form_keys = host_names::form_keys;
    auto get = [&data](const char* key) { return call(py::getattr(data, "get"), key); };
    py::object user_progression = get(form_keys::kProgression);
    py::object user_center = get(form_keys::kCenter);
    py::object user_wait = get(form_keys::kWait);
    py::object user_option = get(form_keys::kSectionMode);
    py::object user_reset = get(form_keys::kReset);
    return py::make_tuple(user_progression, user_center, user_wait, user_option, user_reset);
}

}  // namespace

void bind_options_file(py::module_& m) {
    m.def("read_data_from_file", &read_data_from_file, py::arg("file_path"), py::pos_only(),
          "Decoded options from the options file, or None when the file is empty.");
    m.def("process_data", &process_data, py::arg("data"), py::pos_only(),
          "The options tuple (progression, center, wait, section mode, reset).");
}

}  // namespace corvane
