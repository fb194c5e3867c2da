// The result e-mail's sender: the setting from the environment, else the default.
#include "sender_address.h"

#include "../../common/in_order.h"
#include "../../common/names.h"

namespace corvane::live {

py::object sender_address() {
    py::object get = py::getattr(py::getattr(lookup("os"), "environ"), "get");
    py::object configured = call(get, kSenderAddressVariable);
    if (configured.is_none() || configured.equal(py::str(""))) {
        return py::str(kDefaultSenderAddress);
    }
    return configured;
}

}  // namespace corvane::live
