#include "../bindings.h"

namespace corvane {

void bind_section_choice(py::module_ &) {}

}  // namespace corvane
