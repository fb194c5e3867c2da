#include "sender_address.h"

#include "../../common/names.h"

namespace corvane::live {

py::object sender_address() {
    py::object configured = lookup("os").attr("environ").attr("get")(kSenderAddressVariable);
    if (configured.is_none() || configured.equal(py::str(""))) {
        return py::str(kDefaultSenderAddress);
    }
    return configured;
}

}  // namespace corvane::live
