# Set-up and everyday commands. Each target creates or reuses the Python 3.12 venv in
# .venv, installs what it needs there, builds the extension modules and runs.
VENV := .venv
PY := $(VENV)/bin/python
BUILD_DEPS := "scikit-build-core>=0.11" "pybind11>=3.0,<4"
# Every build made here treats compiler warnings as errors (off by default: cmake/StrictWarnings.cmake).
STRICT := -C cmake.define.CORVANE_WARNINGS_AS_ERRORS=ON
# A second build of the modules goes into a folder of its own, put first on PYTHONPATH.
PIP_TARGET_BUILD := $(PY) -m pip install -q --no-build-isolation --no-deps --upgrade $(STRICT)

.PHONY: demo test install bench eigen-bench mutate clean test-clang test-cp1252 sanitize native-test native-test-windows lint format docs-check fuzz types stubs stubs-check tidy

$(PY):
	@python312=$$(tools/python312) && "$$python312" -m venv $(VENV)

$(VENV)/.build-deps: $(PY)
	$(PY) -m pip install -q --upgrade pip
	$(PY) -m pip install -q $(BUILD_DEPS) $$(tools/provide build-deps)
	@touch $@

# The layout tools come too, so that the pre-commit hooks run in any venv the set-up made.
install: $(VENV)/.build-deps $(VENV)/.lint-tools
	$(PY) -m pip install -q --no-build-isolation $(STRICT) ".[tools,test]"

demo: install
	@tools/provide browser
	$(PY) -m corvane_tools demo

test: install
	@tools/provide browser
	$(PY) -m pytest

# The shell blocks of the README and docs/ marked runnable, each in a temporary folder.
docs-check: install
	$(PY) tools/check_docs.py

bench: install
	$(PY) bench/run_all.py

# Our chain solver against Eigen's sparse solvers on the bench grid's chains (every 50th),
# one thread; needs Debian's libeigen3-dev, and is no part of the modules' build.
EIGEN_STRIDE ?= 50
eigen-bench:
	cmake -S bench/eigen -B build/eigen-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build/eigen-bench --parallel
	build/eigen-bench/eigen_chain $(EIGEN_STRIDE)

# Mutation testing of the run value, its option group, the stand-in runner and its records
# (the files and tests are named under [tool.mutmut] in pyproject.toml); ends with the
# mutants that no test kills and the figure killed of total (a time-out counts as killed).
mutate: install
	$(PY) -m pip install -q -r tools/mutate.txt
	rm -rf mutants
	$(VENV)/bin/mutmut run --max-children 4
	@echo "Mutants that no test kills (mutmut show NAME prints the change):"
	@$(VENV)/bin/mutmut results
	@$(VENV)/bin/mutmut export-cicd-stats >/dev/null
	@$(PY) -c 'import json; s = json.load(open("mutants/mutmut-cicd-stats.json")); \
	    print(f"killed {s["killed"] + s["timeout"]} of {s["total"]} mutants ({s["timeout"]} by a time-out); " \
	          f"{s["survived"]} survived, {s["no_tests"]} reached by no test")'

# The suite against the modules built with Clang. The order of a call's arguments is
# unspecified; GCC happens to evaluate them right to left and Clang left to right, so an
# evaluation order that Python code can see, left to the compiler, fails in one of the runs.
test-clang: install
	CXX=clang++ $(PIP_TARGET_BUILD) --target build/clang/site -C build-dir=build/clang/cmake .
	PYTHONPATH=$(CURDIR)/build/clang/site $(PY) tools/modules_from.py build/clang/site
	PYTHONPATH=$(CURDIR)/build/clang/site $(PY) -m pytest

# The suite with cp1252 as the interpreter's default text encoding, as on a Western-European
# Windows, where the page files and the options file are read and written that way. The
# locale is built into build/locale, so nothing of the machine changes.
test-cp1252: install
	mkdir -p build/locale && localedef -i en_US -f CP1252 build/locale/en_US.CP1252
	LOCPATH=$(CURDIR)/build/locale LC_ALL=en_US.CP1252 $(PY) -c \
	    'import locale, sys; sys.exit(locale.getpreferredencoding(False) != "CP1252")'
	LOCPATH=$(CURDIR)/build/locale LC_ALL=en_US.CP1252 $(PY) -m pytest

# The suite against the modules built with AddressSanitizer and UndefinedBehaviorSanitizer
# (with GCC, whose runtime tools/sanitized_suite preloads); any report fails it.
SANITIZE_FLAGS := -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
sanitize: install
	CXX=g++ $(PIP_TARGET_BUILD) --target build/sanitize/site -C build-dir=build/sanitize/cmake \
	    -C cmake.build-type=RelWithDebInfo \
	    -C "cmake.define.CMAKE_CXX_FLAGS=$(SANITIZE_FLAGS)" \
	    -C "cmake.define.CMAKE_MODULE_LINKER_FLAGS=$(SANITIZE_FLAGS)" .
	PYTHONPATH=$(CURDIR)/build/sanitize/site $(PY) tools/modules_from.py build/sanitize/site
	tools/sanitized_suite $(PY) build/sanitize/site build/sanitize/reports

# The Python-free core (tests/native) with GCC and Clang.
native-test:
	for compiler in g++ clang++; do \
	    CXX=$$compiler cmake -S tests/native -B build/native-$$compiler -DCMAKE_BUILD_TYPE=Release \
	        -DCORVANE_WARNINGS_AS_ERRORS=ON >/dev/null && \
	    cmake --build build/native-$$compiler --parallel && \
	    ctest --test-dir build/native-$$compiler --output-on-failure || exit 1; \
	done

# The same, cross-built with mingw-w64 for 64-bit Windows and run under Wine in a
# throwaway prefix (Wine's first start there takes a few seconds).
native-test-windows:
	cmake -S tests/native -B build/native-windows -DCMAKE_BUILD_TYPE=Release -DCORVANE_WARNINGS_AS_ERRORS=ON \
	    --toolchain $(CURDIR)/tests/native/mingw-w64.cmake >/dev/null
	cmake --build build/native-windows --parallel
	prefix=$$(mktemp -d) && export WINEPREFIX=$$prefix WINEDEBUG=-all && \
	    ctest --test-dir build/native-windows --output-on-failure; status=$$?; \
	    wineserver -k 2>/dev/null; rm -rf "$$prefix"; exit $$status

# libFuzzer targets of the Python-free core (tests/fuzz), built with Clang, AddressSanitizer
# and UndefinedBehaviorSanitizer, each run for FUZZ_SECONDS from the seeds kept in
# tests/fuzz/corpus/ (read only; what a run finds goes into a temporary folder).
FUZZ_SECONDS ?= 30
FUZZ_TARGETS := text_blocks round2 live_chain exact_chain
fuzz:
	CXX=clang++ cmake -S tests/fuzz -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCORVANE_WARNINGS_AS_ERRORS=ON >/dev/null
	cmake --build build/fuzz --parallel
	tools/run_fuzz build/fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# The layout tools at the releases pinned in tools/lint.txt, from PyPI into the venv.
LINT_BIN := $(VENV)/bin
CXX_SOURCES = $$(git ls-files '*.cpp' '*.h')
$(VENV)/.lint-tools: tools/lint.txt | $(PY)
	$(PY) -m pip install -q -r tools/lint.txt
	@touch $@

# Lays out the C++ (clang-format, .clang-format) and the Python (ruff's formatter), and
# mends trailing whitespace and file ends.
format: $(VENV)/.lint-tools
	$(LINT_BIN)/clang-format -i $(CXX_SOURCES)
	$(LINT_BIN)/ruff format .
	$(PY) tools/check_whitespace.py --fix

# Checks what `make format` would change, and the Python against ruff's rule set
# (pyproject.toml); runs every check, reports what differs and fails if any did.
lint: $(VENV)/.lint-tools
	@status=0; \
	$(LINT_BIN)/ruff check . || status=1; \
	$(LINT_BIN)/ruff format --check . || status=1; \
	$(LINT_BIN)/clang-format --dry-run --Werror $(CXX_SOURCES) || status=1; \
	$(PY) tools/check_whitespace.py || status=1; \
	exit $$status

# The type and stub tools at the releases pinned in tools/checks.txt, from PyPI into the venv.
$(VENV)/.check-tools: tools/checks.txt | $(PY)
	$(PY) -m pip install -q -r tools/checks.txt
	@touch $@

# mypy over corvane_tools and tools/ (settings in pyproject.toml), against the stubs kept in
# stubs/, which are the ones the wheel ships.
types: install $(VENV)/.check-tools
	$(PY) -m mypy

# The extension modules' stubs, written from the built modules (tools/make_stubs.py), and
# the check that the kept ones are what the modules give.
stubs: install $(VENV)/.check-tools
	$(PY) tools/make_stubs.py
stubs-check: install $(VENV)/.check-tools
	$(PY) tools/make_stubs.py --check

# clang-tidy (.clang-tidy: the checks and why) over every C++ source of the modules and
# the core, from the compile commands of a configure-only CMake build in build/tidy.
TIDY_SOURCES = $$(git ls-files 'core/*.cpp' 'common/*.cpp' 'strategy/*.cpp' 'installer/*.cpp' 'analysis/*.cpp')
tidy: install $(VENV)/.check-tools
	cmake -S . -B build/tidy -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCMAKE_BUILD_TYPE=Release \
	    -DSKBUILD_PROJECT_NAME=corvane -Dpybind11_DIR=$$($(PY) -m pybind11 --cmakedir) \
	    -DPython_EXECUTABLE=$(CURDIR)/$(PY) >/dev/null
	$(PY) $(LINT_BIN)/run-clang-tidy.py -quiet -j $$(nproc) -p build/tidy \
	    -clang-tidy-binary $(LINT_BIN)/clang-tidy $(TIDY_SOURCES)

clean:
	rm -rf build $(VENV)
