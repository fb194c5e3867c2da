// The pointer to the module's state: each extension module links its own copy.
#include "module_state.h"

namespace corvane {

ModuleState* loaded_module_state = nullptr;

}  // namespace corvane
