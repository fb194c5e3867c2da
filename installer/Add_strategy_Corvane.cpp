// The installer module: importing it installs the strategy into the host's page files.
#include <pybind11/pybind11.h>

#include <string_view>

#include "../common/in_order.h"
#include "../common/names.h"
#include "../common/os_path.h"
#include "../common/single_init_module.h"
#include "corvane/text_blocks.h"
#include "error_report.h"
#include "install_steps.h"
#include "page_files.h"
#include "page_functions.h"
#include "page_lock.h"

namespace py = pybind11;
namespace installer = corvane::installer;

namespace {

using corvane::call;
using corvane::os_path;
using installer::InstallStep;
using installer::PageFile;

py::str text(std::string_view value) { return py::str(value.data(), value.size()); }

// The module's own folder, unless a frozen bundle says where it unpacked the page. The
// fallback comes first, so a module without __file__ fails even inside a bundle; only a
// missing _MEIPASS selects it.
py::object page_folder(py::module_& m) {
    py::dict globals = m.attr("__dict__");
    if (!globals.contains("__file__")) {
        PyErr_SetString(PyExc_NameError, "name '__file__' is not defined");
        throw py::error_already_set();
    }
    // os.path.dirname(os.path.abspath(__file__)): each function fetched before its argument.
    py::object dirname = os_path(m.attr("os"), "dirname");
    py::object abspath = os_path(m.attr("os"), "abspath");
    py::object module_file = globals["__file__"];
    py::object absolute = call(abspath, module_file);
    py::object fallback = call(dirname, absolute);
    try {
        return m.attr("sys").attr("_MEIPASS");
    } catch (py::error_already_set& error) {
        if (!error.matches(PyExc_AttributeError)) throw;
        return fallback;
    }
}

// A host that restarts imports the installer again in each new process; a fragment whose
// first line is already in its file was installed by an earlier start and is left alone.
// A file that cannot be read is not judged here: the insertion reports it.
bool already_installed(py::handle file_path, std::string_view fragment) {
    try {
        return installer::holds_fragment(installer::read_lines(file_path), fragment);
    } catch (py::error_already_set& error) {
        if (!error.matches(PyExc_Exception)) throw;
        return false;
    }
}

// The check and the insertion of one step; the insertion reports its own errors.
void run_install_step(py::module_& m, const InstallStep& step, const py::object& file_path) {
    py::object insert = m.attr(text(step.function));
    py::object fragment = m.attr(text(step.fragment_name));
    py::object anchor = text(step.anchor);
    if (already_installed(file_path, step.fragment)) return;
    call(insert, file_path, fragment, anchor);
}

// The install steps of one page file run under one hold of its lock, so that installers started
// together patch each fragment once, and a removal running beside (uninstall) never meets
// the file with one of its fragments in and the next one still to come. A lock that cannot
// be had is reported like the insertion's own errors, once for each of the file's steps,
// and the other file's steps run.
void run_install_steps(py::module_& m, PageFile file) {
    py::object file_path = m.attr(file == PageFile::kHtml ? "file_path_html" : "file_path_js");
    try {
        installer::with_page_lock(file_path, [&] {
            for (const InstallStep& step : installer::kInstallSteps) {
                if (step.file == file) run_install_step(m, step, file_path);
            }
        });
    } catch (py::error_already_set& error) {
        if (!error.matches(PyExc_Exception)) throw;
        for (const InstallStep& step : installer::kInstallSteps) {
            if (step.file == file) installer::report_error(error);
        }
    }
}

// os.path.join(base_path, name), with os.path and join fetched anew for each page file, so
// that a module-level `os` replaced between two files is the one used.
py::object page_file_path(py::module_& m, const py::object& base_path, const char* name) {
    py::object join = os_path(m.attr("os"), "join");
    return call(join, base_path, name);
}

void init_installer_module(py::module_& m) {
    m.attr("os") = py::module_::import("os");
    m.attr("sys") = py::module_::import("sys");

    py::options options;
    options.disable_function_signatures();
    installer::bind_insertion_functions(m);
    installer::bind_removal_functions(m);

    m.attr("code1") = text(installer::fragments::code1);
    m.attr("code2") = text(installer::fragments::code2);
    m.attr("code3") = text(installer::fragments::code3);
    m.attr("code4") = text(installer::fragments::code4);

    py::object base_path = page_folder(m);
    m.attr("base_path") = base_path;
    m.attr("file_path_html") = page_file_path(m, base_path, "index.html");
    m.attr("file_path_js") = page_file_path(m, base_path, "scripts.js");

    for (PageFile file : {PageFile::kHtml, PageFile::kScript}) run_install_steps(m, file);
}

}  // namespace

SINGLE_INIT_MODULE(Add_strategy_Corvane, corvane::ModuleState, init_installer_module)
