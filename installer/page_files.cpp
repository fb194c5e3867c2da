#include "page_files.h"

#include <string>

#include "../common/names.h"

namespace installer {

namespace {

using corvane::lookup;

[[noreturn]] void raise_type_error(const char *format, py::handle object) {
    PyErr_Format(PyExc_TypeError, format, Py_TYPE(object.ptr())->tp_name);
    throw py::error_already_set();
}

// Closes `file` and passes on the error that interrupted its use.
template <typename Body>
auto with_file(py::object file, Body body) {
    try {
        auto result = body(file);
        file.attr("close")();
        return result;
    } catch (...) {
        file.attr("close")();
        throw;
    }
}

}  // namespace

std::string utf8_of(py::handle text) {
    Py_ssize_t size = 0;
    const char *data = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
    if (data == nullptr) throw py::error_already_set();
    return std::string(data, static_cast<std::size_t>(size));
}

std::string writable_text(py::handle text) {
    if (!PyUnicode_Check(text.ptr())) {
        // Let a text file's own write() refuse it, in the interpreter's words.
        py::module_ io = py::module_::import("io");
        io.attr("TextIOWrapper")(io.attr("BytesIO")()).attr("write")(text);
        raise_type_error("write() argument must be str, not %s", text);
    }
    return utf8_of(text);
}

std::string substring_operand(py::handle operand) {
    if (!PyUnicode_Check(operand.ptr())) {
        raise_type_error("'in <string>' requires string as left operand, not %s", operand);
    }
    return utf8_of(operand);
}

Lines read_lines(py::handle file_path) {
    py::object read = with_file(lookup("open")(file_path, "r"),
                                [](py::object &file) { return file.attr("readlines")(); });
    Lines lines;
    for (py::handle line : read) {
        if (!PyUnicode_Check(line.ptr())) raise_type_error("lines must be str, not %s", line);
        lines.push_back(utf8_of(line));
    }
    return lines;
}

void replace_lines(py::handle file_path, const Lines &lines) {
    py::object os = lookup("os");
    py::object os_path = os.attr("path");
    // Through a symbolic link the page itself is replaced, and the link stays.
    py::object target = os_path.attr("realpath")(file_path);
    // Refuse a file that may not be written, as writing it in place would.
    os.attr("close")(os.attr("open")(target, os.attr("O_WRONLY")));
    py::object mode = py::module_::import("stat").attr("S_IMODE")(
        os.attr("stat")(target).attr("st_mode"));

    py::tuple made = py::module_::import("tempfile").attr("mkstemp")(
        py::arg("prefix") = py::str(".{}.").format(os_path.attr("basename")(target)),
        py::arg("suffix") = ".tmp", py::arg("dir") = os_path.attr("dirname")(target));
    os.attr("close")(made[0]);
    py::object temporary = made[1];
    try {
        with_file(lookup("open")(temporary, "w"), [&](py::object &file) {
            py::object write = file.attr("write");
            for (const std::string &line : lines) write(py::str(line));
            return 0;
        });
        os.attr("chmod")(temporary, mode);
        os.attr("replace")(temporary, target);
    } catch (...) {
        try {
            os.attr("unlink")(temporary);
        } catch (py::error_already_set &) {
            // The first failure is the one worth reporting.
        }
        throw;
    }
}

}  // namespace installer
