// Reading and rewriting the host's page files through the interpreter, so that its text
// rules apply: the built-in `open` with the default encoding and newline handling.
#pragma once

#include <pybind11/pybind11.h>

#include "corvane/text_blocks.h"

namespace corvane::installer {

namespace py = pybind11;

// The file's lines as `readlines()` gives them, the file closed again on every path.
Lines read_lines(py::handle file_path);

// Writes `lines` to a temporary file beside `file_path` (".<name>.XXXXXXXX.tmp"), puts it on
// the disk (fsync) and then replaces the file with it, keeping its permission bits, so a
// failed write, or a process killed at any moment, leaves the old content whole. The
// temporary file is removed when anything fails.
void replace_lines(py::handle file_path, const Lines& lines);

// The UTF-8 text of a str; the interpreter's UnicodeEncodeError for one it cannot encode.
std::string utf8_of(py::handle text);

// The UTF-8 text of what a text file's write() accepts; for anything else, the TypeError
// that write() itself raises.
std::string writable_text(py::handle text);

// The UTF-8 text of a str operand of a substring test; TypeError worded as the
// interpreter words it for `operand in line` otherwise.
std::string substring_operand(py::handle operand);

}  // namespace corvane::installer
