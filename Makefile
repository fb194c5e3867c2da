# Set-up and everyday commands. Each target creates or reuses the Python 3.12 venv in
# .venv, installs what it needs there, builds the extension modules and runs.
VENV := .venv
PY := $(VENV)/bin/python
BUILD_DEPS := "scikit-build-core>=0.10" "pybind11>=3.0,<4"

.PHONY: demo test install bench clean

$(PY):
	@python312=$$(tools/python312) && "$$python312" -m venv $(VENV)

$(VENV)/.build-deps: $(PY)
	$(PY) -m pip install -q --upgrade pip
	$(PY) -m pip install -q $(BUILD_DEPS) $$(tools/provide build-deps)
	@touch $@

install: $(VENV)/.build-deps
	$(PY) -m pip install -q --no-build-isolation ".[test]"

demo: install
	@tools/provide browser
	$(PY) -m corvane_tools demo

test: install
	@tools/provide browser
	$(PY) -m pytest

bench: install
	$(PY) bench/run_all.py

clean:
	rm -rf build $(VENV)
