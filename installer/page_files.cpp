// Reading and rewriting the page files through the interpreter's open, os and time.
#include "page_files.h"

#include <string>

#include "../common/in_order.h"
#include "../common/names.h"
#include "../common/os_path.h"

namespace corvane::installer {

namespace {

[[noreturn]] void raise_type_error(const char* format, py::handle object) {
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
    const char* data = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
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
                                [](py::object& file) { return file.attr("readlines")(); });
    Lines lines;
    for (py::handle line : read) {
        if (!PyUnicode_Check(line.ptr())) raise_type_error("lines must be str, not %s", line);
        lines.push_back(utf8_of(line));
    }
    return lines;
}

namespace {

// A page that another process holds open (an editor, a virus scanner, the host itself on
// Windows) cannot be replaced until it lets go; a short wait usually sees it free.
constexpr double kReplaceRetrySeconds = 2.0;
constexpr double kReplaceRetryPauseSeconds = 0.05;

// `os.replace(source, target)`, tried again on PermissionError (Windows' answer for a file
// held open elsewhere) until the bound has passed; then that error goes to the caller. The
// clock and the pause are the interpreter's `time`, as imported when this runs.
void replace_retrying(const py::object& os, py::handle source, py::handle target) {
    py::object time = py::module_::import("time");
    py::object deadline;
    for (;;) {
        try {
            py::object replace = py::getattr(os, "replace");
            call(replace, source, target);
            return;
        } catch (py::error_already_set& error) {
            if (!error.matches(PyExc_PermissionError)) throw;
            py::object now = call(py::getattr(time, "monotonic"));
            if (!deadline) deadline = now + py::float_(kReplaceRetrySeconds);
            if (now >= deadline) throw;
        }
        call(py::getattr(time, "sleep"), kReplaceRetryPauseSeconds);
    }
}

// Gives `temporary` the owner and group of the page it replaces, as far as this process
// may: only a privileged one can give a file away, an ordinary one may still keep its
// group. Windows has no owners to copy here.
void keep_owner(const py::object& os, py::handle temporary, const py::object& page_status) {
    if (!py::hasattr(os, "chown")) return;
    py::object uid = page_status.attr("st_uid");
    py::object gid = page_status.attr("st_gid");
    py::object made = call(py::getattr(os, "stat"), temporary);
    py::object made_uid = made.attr("st_uid");
    py::object made_gid = made.attr("st_gid");
    if (made_uid.equal(uid) && made_gid.equal(gid)) return;
    try {
        call(py::getattr(os, "chown"), temporary, uid, gid);
    } catch (py::error_already_set& error) {
        if (!error.matches(PyExc_PermissionError)) throw;
        try {
            call(py::getattr(os, "chown"), temporary, -1, gid);
        } catch (py::error_already_set& group_error) {
            if (!group_error.matches(PyExc_PermissionError)) throw;
        }
    }
}

}  // namespace

void replace_lines(py::handle file_path, const Lines& lines) {
    py::object os = lookup("os");
    // Through a symbolic link the page itself is replaced, and the link stays.
    py::object target = call(os_path(os, "realpath"), file_path);
    // Refuse a file that may not be written, as writing it in place would.
    py::object open = py::getattr(os, "open");
    py::object write_only = os.attr("O_WRONLY");
    py::object probe = call(open, target, write_only);
    call(py::getattr(os, "close"), probe);
    py::object page_status = call(py::getattr(os, "stat"), target);
    py::object page_mode = page_status.attr("st_mode");
    py::object mode = call(py::module_::import("stat").attr("S_IMODE"), page_mode);

    // The temporary file's name, then its folder: the page's own.
    py::object mkstemp = py::module_::import("tempfile").attr("mkstemp");
    py::object page_name = call(os_path(os, "basename"), target);
    py::object prefix = py::str(".{}.").format(page_name);
    py::object folder = call(os_path(os, "dirname"), target);
    py::tuple made = call(mkstemp, py::arg("prefix") = prefix, py::arg("suffix") = ".tmp",
                          py::arg("dir") = folder);
    py::object handle = made[0];
    py::object temporary = made[1];
    call(py::getattr(os, "close"), handle);
    try {
        with_file(call(lookup("open"), temporary, "w"), [&](py::object& file) {
            py::object write = file.attr("write");
            for (const std::string& line : lines) write(py::str(line));
            // On the disk before it takes the page's name, so that a crash leaves the old
            // page or the new one, never an empty file under the page's name.
            file.attr("flush")();
            py::object fsync = py::getattr(os, "fsync");
            py::object descriptor = file.attr("fileno")();
            call(fsync, descriptor);
            return 0;
        });
        keep_owner(os, temporary, page_status);
        call(py::getattr(os, "chmod"), temporary, mode);
        replace_retrying(os, temporary, target);
    } catch (...) {
        try {
            call(py::getattr(os, "unlink"), temporary);
        } catch (py::error_already_set&) {  // NOLINT(bugprone-empty-catch)
            // The first failure is the one worth reporting.
        }
        throw;
    }
}

}  // namespace corvane::installer
