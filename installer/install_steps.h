// The four insertions that install the strategy into the host's page, in the order they
// run, with the host lines they hang on. The anchors are matched as substrings, so the
// Quennet entry's trailing space and the brennal input's 40-space indent are part of them.
#pragma once

#include <array>
#include <string_view>

#include "corvane/fragments.h"

namespace corvane::installer {

enum class PageFile { kHtml, kScript };

struct InstallStep {
    std::string_view function;  // module-level insertion function that runs it
    PageFile file;
    std::string_view fragment_name;  // module attribute holding the fragment
    std::string_view fragment;
    std::string_view anchor;
};

inline constexpr std::array<InstallStep, 4> kInstallSteps{{
    {"add_code_after_line", PageFile::kHtml, "code1", fragments::code1,
     R"(<option value="Quennet">Quennet</option> )"},
    {"add_code_after_two_lines", PageFile::kHtml, "code2", fragments::code2,
     "                                        "
     R"(<input type="number" id="brennal_center_input" name="brennal_center" placeholder="Tarrow" min="1" max="36">)"},
    {"add_code_after_line", PageFile::kScript, "code3", fragments::code3, "toggleTessitOptions();"},
    {"add_code_after_three_lines", PageFile::kScript, "code4", fragments::code4,
     R"(brennalInput.value = "";)"},
}};

}  // namespace corvane::installer
