#include "money.h"

#include <charconv>
#include <system_error>

namespace corvane::money {

double round2_via_text(double x) {
    // Only reached for |x| above about 9e13, so the fixed text is short.
    char text[400];
    const auto written = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, 2);
    double rounded = x;
    if (written.ec == std::errc{}) std::from_chars(text, written.ptr, rounded);
    return rounded;
}

}  // namespace corvane::money
