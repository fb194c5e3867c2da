// The strategy's four fragments for the host's page files, byte for byte. Each starts
// and ends with LF, so it begins a new line after a joined anchor line and leaves one
// empty line after a complete one. code2 and code4 end open on purpose: the lines that
// their insertion copies in front of them close them again behind them.
#pragma once

#include <string_view>

namespace corvane::installer::fragments {

// Each literal is one line of the page as it will stand there, however long.
// clang-format off

// Dropdown entry for the host's strategy menu "option_menu_strategy".
inline constexpr std::string_view code1 =
    "\n"
    "                                            <option value=\"Corvane\">Corvane</option>\n";

// The four option fields, hidden at first; ends inside the reset container.
inline constexpr std::string_view code2 =
    "\n"
    "                                    <div id=\"corvane_prog_container\" class=\"hidden\">\n"
    "                                        <div class=\"input-row\">\n"
    "                                          <input type=\"text\" id=\"corvane_prog\" name=\"corvane_prog\" placeholder=\"Enter progressions (e.g. 2,4,6) || Fibonacci by default\">\n"
    "                                        </div>\n"
    "                                    </div>  \n"
    "\n"
    "                                    <div id=\"corvane_options_container\" class=\"hidden\">\n"
    "                                        <select id=\"corvane_options\" name=\"corvane_options\">\n"
    "                                            <option value=\"\" disabled selected>Select an option:</option>\n"
    "                                            <option value=\"FTW Section\">FTW Neighbours</option>\n"
    "                                            <option value=\"Fix Section\">Choose Fix Neighbours </option>\n"
    "                                        </select>\n"
    "                                    </div>    \n"
    "\n"
    "                                    <div id=\"corvane_center_container\" class=\"hidden\">\n"
    "                                        <input type=\"number\" id=\"corvane_center\" name=\"corvane_center\" placeholder=\"Choose Section's Center \" min=\"0\" max=\"36\">\n"
    "                                    </div>\n"
    "                                    <div id=\"corvane_reset_container\" class=\"hidden\">\n"
    "                                        <input type=\"number\" id=\"corvane_reset_center\" name=\"corvane_reset\" placeholder=\"Reset after N consecutive losses \" min=\"1\">\n";

// Top-level call that registers the toggle function's listeners.
inline constexpr std::string_view code3 =
    "\n"
    "toggleCorvaneOptions();\n";

// The toggle function; ends inside the else block of its second listener.
inline constexpr std::string_view code4 =
    "\n"
    "function toggleCorvaneOptions() {\n"
    "    var strategyDropdown = document.getElementById('option_menu_strategy');\n"
    "    var CVNProgOptions = document.getElementById('corvane_prog_container'); \n"
    "    var CVNProg = document.getElementById('corvane_prog'); \n"
    "    var CVNOptionsContainer = document.getElementById('corvane_options_container'); \n"
    "    var CVNOptions = document.getElementById('corvane_options'); \n"
    "    var CVNCenterOptions = document.getElementById('corvane_center_container');\n"
    "    var CVNCenter = document.getElementById('corvane_center');\n"
    "    var CVNResetOptions = document.getElementById('corvane_reset_container');\n"
    "    var CVNReset = document.getElementById('corvane_reset_center');\n"
    "\n"
    "    // Event listener for strategy selection\n"
    "    strategyDropdown.addEventListener('change', function () {\n"
    "        if (this.value === 'Corvane') {\n"
    "            CVNProgOptions.classList.remove('hidden'); \n"
    "            CVNOptionsContainer.classList.remove('hidden');\n"
    "            CVNResetOptions.classList.remove('hidden');\n"
    "        } else {\n"
    "            CVNProgOptions.classList.add('hidden'); \n"
    "            CVNProg.removeAttribute('required'); \n"
    "            CVNProg.value = \"\"; \n"
    "            CVNOptionsContainer.classList.add('hidden'); \n"
    "            CVNOptions.removeAttribute('required'); \n"
    "            CVNOptions.value = \"\";\n"
    "            CVNCenterOptions.classList.add('hidden'); \n"
    "            CVNCenter.removeAttribute('required'); \n"
    "            CVNCenter.value = \"\";\n"
    "            CVNResetOptions.classList.add('hidden');\n"
    "            CVNReset.removeAttribute('required'); \n"
    "            CVNReset.value = \"\";\n"
    "        }\n"
    "    });\n"
    "\n"
    "    CVNOptions.addEventListener('change', function () {\n"
    "        if (this.value === 'Fix Section') {\n"
    "            CVNCenterOptions.classList.remove('hidden'); \n"
    "            CVNCenter.setAttribute('required', 'required');\n"
    "        } else {\n"
    "            CVNCenterOptions.classList.add('hidden'); \n"
    "            CVNCenter.removeAttribute('required'); \n"
    "            CVNCenter.value = \"\";  \n";

// clang-format on
}  // namespace corvane::installer::fragments
