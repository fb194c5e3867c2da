from __future__ import annotations
import os as os
import sys as sys
__all__: list[str] = ['add_code_after_line', 'add_code_after_three_lines', 'add_code_after_two_lines', 'base_path', 'code1', 'code2', 'code3', 'code4', 'delete_blocks_from_html_file', 'delete_blocks_from_js_file', 'file_path_html', 'file_path_js', 'os', 'sys']
def add_code_after_line(file_path: object, code_to_add: object, target_line: object) -> None:
    ...
def add_code_after_three_lines(file_path: object, code_to_add: object, target_line: object) -> None:
    ...
def add_code_after_two_lines(file_path: object, code_to_add: object, target_line: object) -> None:
    ...
def delete_blocks_from_html_file(file_path: object, start_markers: object) -> None:
    """
        Removes all blocks of code in an HTML file starting with any marker in start_markers
        until the corresponding closing tag.
    
        :param file_path: Path to the HTML file.
        :param start_markers: List of start markers that signify the beginning of a block to remove.
        
    """
def delete_blocks_from_js_file(file_path: object, start_markers: object) -> None:
    """
        Removes all blocks of code in a file starting with any marker in start_markers until the next closing brace.
    
        :param file_path: Path to the JavaScript file.
        :param start_markers: List of start markers that signify the beginning of a block to remove.
        
    """
base_path: str
code1: str = '\n                                            <option value="Corvane">Corvane</option>\n'
code2: str = '\n                                    <div id="corvane_prog_container" class="hidden">\n                                        <div class="input-row">\n                                          <input type="text" id="corvane_prog" name="corvane_prog" placeholder="Enter progressions (e.g. 2,4,6) || Fibonacci by default">\n                                        </div>\n                                    </div>  \n\n                                    <div id="corvane_options_container" class="hidden">\n                                        <select id="corvane_options" name="corvane_options">\n                                            <option value="" disabled selected>Select an option:</option>\n                                            <option value="FTW Section">FTW Neighbours</option>\n                                            <option value="Fix Section">Choose Fix Neighbours </option>\n                                        </select>\n                                    </div>    \n\n                                    <div id="corvane_center_container" class="hidden">\n                                        <input type="number" id="corvane_center" name="corvane_center" placeholder="Choose Section\'s Center " min="0" max="36">\n                                    </div>\n                                    <div id="corvane_reset_container" class="hidden">\n                                        <input type="number" id="corvane_reset_center" name="corvane_reset" placeholder="Reset after N consecutive losses " min="1">\n'
code3: str = '\ntoggleCorvaneOptions();\n'
code4: str = '\nfunction toggleCorvaneOptions() {\n    var strategyDropdown = document.getElementById(\'option_menu_strategy\');\n    var CVNProgOptions = document.getElementById(\'corvane_prog_container\'); \n    var CVNProg = document.getElementById(\'corvane_prog\'); \n    var CVNOptionsContainer = document.getElementById(\'corvane_options_container\'); \n    var CVNOptions = document.getElementById(\'corvane_options\'); \n    var CVNCenterOptions = document.getElementById(\'corvane_center_container\');\n    var CVNCenter = document.getElementById(\'corvane_center\');\n    var CVNResetOptions = document.getElementById(\'corvane_reset_container\');\n    var CVNReset = document.getElementById(\'corvane_reset_center\');\n\n    // Event listener for strategy selection\n    strategyDropdown.addEventListener(\'change\', function () {\n        if (this.value === \'Corvane\') {\n            CVNProgOptions.classList.remove(\'hidden\'); \n            CVNOptionsContainer.classList.remove(\'hidden\');\n            CVNResetOptions.classList.remove(\'hidden\');\n        } else {\n            CVNProgOptions.classList.add(\'hidden\'); \n            CVNProg.removeAttribute(\'required\'); \n            CVNProg.value = ""; \n            CVNOptionsContainer.classList.add(\'hidden\'); \n            CVNOptions.removeAttribute(\'required\'); \n            CVNOptions.value = "";\n            CVNCenterOptions.classList.add(\'hidden\'); \n            CVNCenter.removeAttribute(\'required\'); \n            CVNCenter.value = "";\n            CVNResetOptions.classList.add(\'hidden\');\n            CVNReset.removeAttribute(\'required\'); \n            CVNReset.value = "";\n        }\n    });\n\n    CVNOptions.addEventListener(\'change\', function () {\n        if (this.value === \'Fix Section\') {\n            CVNCenterOptions.classList.remove(\'hidden\'); \n            CVNCenter.setAttribute(\'required\', \'required\');\n        } else {\n            CVNCenterOptions.classList.add(\'hidden\'); \n            CVNCenter.removeAttribute(\'required\'); \n            CVNCenter.value = "";  \n'
file_path_html: str
file_path_js: str
