// delete_blocks_from_html_file, delete_blocks_from_js_file: the file is always rewritten,
// and every error reaches the caller.
#include <string>

#include "corvane/text_blocks.h"
#include "page_files.h"
#include "page_functions.h"

namespace corvane::installer {

namespace {

constexpr const char* kHtmlDoc = R"(
    Removes all blocks of code in an HTML file starting with any marker in start_markers
    until the corresponding closing tag.

    :param file_path: Path to the HTML file.
    :param start_markers: List of start markers that signify the beginning of a block to remove.
    )";

constexpr const char* kScriptDoc = R"(
    Removes all blocks of code in a file starting with any marker in start_markers until the next closing brace.

    :param file_path: Path to the JavaScript file.
    :param start_markers: List of start markers that signify the beginning of a block to remove.
    )";

// The markers are tried on each line as the caller's `start_markers` yields them, anew for
// every line and only up to the first hit, so a marker's error (one that is not a string)
// and the iteration itself happen where the interpreter's loop would meet them.
void delete_blocks(py::handle file_path, py::handle start_markers, Nesting nesting) {
    const Lines lines = read_lines(file_path);
    const auto marked = [start_markers](const std::string& line) {
        for (py::handle marker : start_markers) {
            if (line.find(substring_operand(marker)) != std::string::npos) return true;
        }
        return false;
    };
    replace_lines(file_path, remove_blocks(lines, marked, nesting));
}

}  // namespace

void bind_removal_functions(py::module_& m) {
    m.def(
        "delete_blocks_from_html_file",
        [](py::object file_path, py::object start_markers) {
            delete_blocks(file_path, start_markers, kHtmlDivs);
        },
        py::arg("file_path"), py::arg("start_markers"), kHtmlDoc);
    m.def(
        "delete_blocks_from_js_file",
        [](py::object file_path, py::object start_markers) {
            delete_blocks(file_path, start_markers, kScriptBraces);
        },
        py::arg("file_path"), py::arg("start_markers"), kScriptDoc);
}

}  // namespace corvane::installer
