#include "../bindings.h"

namespace corvane {

void bind_live_run(py::module_ &) {}

}  // namespace corvane
