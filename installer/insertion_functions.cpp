// add_code_after_line, add_code_after_two_lines, add_code_after_three_lines: they never
// raise; the outcome is one printed line, or nothing when the block went in.
#include <optional>
#include <string>

#include "../common/in_order.h"
#include "../common/names.h"
#include "corvane/text_blocks.h"
#include "error_report.h"
#include "page_files.h"
#include "page_functions.h"

namespace corvane::installer {

namespace {

void insert_block(py::object file_path, py::object code_to_add, py::object target_line,
                  AfterAnchor mode) {
    try {
        const Lines lines = read_lines(file_path);
        // The anchor is first tested against a line: a file without lines never tests it,
        // whatever it is, and reports it as not found.
        const std::string anchor = lines.empty() ? std::string() : substring_operand(target_line);
        // A block that cannot be written only matters once its anchor is found: until then
        // the outcome is the not-found message, as when the block is fine.
        std::optional<py::error_already_set> unwritable;
        std::string block;
        try {
            block = writable_text(code_to_add);
        } catch (py::error_already_set& error) {
            unwritable = std::move(error);
        }

        const auto patched = insert_after_anchor(lines, block, anchor, mode);
        if (!patched) {
            py::object print = lookup("print");
            py::object message =
                py::str("Target line '{}' not found in file. Code not added.").format(target_line);
            call(print, message);
            return;
        }
        if (unwritable) throw *unwritable;
        replace_lines(file_path, *patched);
    } catch (py::error_already_set& error) {
        // Interrupts and exits are not the caller's file trouble: let them through.
        if (!error.matches(PyExc_Exception)) throw;
        report_error(error);
    }
}

template <AfterAnchor mode>
void insert_with(py::object file_path, py::object code_to_add, py::object target_line) {
    insert_block(std::move(file_path), std::move(code_to_add), std::move(target_line), mode);
}

}  // namespace

void bind_insertion_functions(py::module_& m) {
    m.def("add_code_after_line", &insert_with<AfterAnchor::kJoinAnchorLine>, py::arg("file_path"),
          py::arg("code_to_add"), py::arg("target_line"));
    m.def("add_code_after_two_lines", &insert_with<AfterAnchor::kCopyNextLine>,
          py::arg("file_path"), py::arg("code_to_add"), py::arg("target_line"));
    m.def("add_code_after_three_lines", &insert_with<AfterAnchor::kCopyNextThreeLines>,
          py::arg("file_path"), py::arg("code_to_add"), py::arg("target_line"));
}

}  // namespace corvane::installer
