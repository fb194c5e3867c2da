#include "../bindings.h"

namespace corvane {

void bind_estimates(py::module_ &) {}

}  // namespace corvane
