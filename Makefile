# make demo: set up, build, run the tour (PDB=path tours that structure).
# make test: set up, build, run the tests.
# make bench: also build the benchmark's references, then run bench/run.py.
PYTHON ?= python3
VENV   := .venv
VPY    := $(VENV)/bin/python
BUILD  := build/dev
DEBIAN_PACKAGES := pkg-config libglib2.0-dev

.PHONY: demo test build bench system-packages clean

# The tour writes its final model into the build tree, not the sources.
demo: build
	cd $(BUILD) && $(abspath $(VPY)) $(abspath examples/tour.py) $(if $(PDB),$(abspath $(PDB)))

test: build
	$(VPY) -m pytest -q tests

# BENCH_ARGS go to bench/run.py, e.g. BENCH_ARGS="--cpu 2 --json out.json".
BENCH_BUILD := build/bench
bench: build $(VENV)/.bench-ready
	$(VENV)/bin/cmake -S bench -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_MAKE_PROGRAM=$(abspath $(VENV))/bin/ninja \
	    -DPython_EXECUTABLE=$(abspath $(VPY)) -DZORVANE_DEV_BUILD=$(abspath $(BUILD)) \
	    -Dpybind11_DIR=$$($(VPY) -m pybind11 --cmakedir) \
	    -Dnanobind_DIR=$$($(VPY) -m nanobind --cmake_dir)
	$(VENV)/bin/cmake --build $(BENCH_BUILD)
	$(VPY) bench/run.py $(BENCH_ARGS)

$(VENV)/.bench-ready: bench/requirements.txt $(VENV)/.ready
	$(VPY) -m pip install -q -r bench/requirements.txt
	touch $@

# The tests drive the stand-in through its hooks, so the dev build takes the
# stand-in even where a real core is installed or named in the environment.
unexport ZORVANE_CORE_LIBRARY ZORVANE_CORE_INCLUDE_DIR
build: $(VENV)/.ready
	$(VENV)/bin/cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_MAKE_PROGRAM=$(abspath $(VENV))/bin/ninja \
	    -DPython_EXECUTABLE=$(abspath $(VPY)) -DZORVANE_BUILD_TESTS=ON \
	    -DZORVANE_FIND_CORE=OFF -DZORVANE_STANDIN_HOOKS=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
	$(VENV)/bin/cmake --build $(BUILD)

$(VENV)/.ready: requirements.txt | system-packages
	$(PYTHON) -m venv $(VENV)
	$(VPY) -m pip install -q --upgrade pip
	$(VPY) -m pip install -q -r requirements.txt
	touch $@

# GLib's headers and pkg-config come from Debian; as root they are installed,
# otherwise they are named.
system-packages:
	@if ! pkg-config --exists glib-2.0 2>/dev/null; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q $(DEBIAN_PACKAGES); \
	  else \
	    echo "missing Debian packages: $(DEBIAN_PACKAGES) (install them as root, then run make again)"; \
	    exit 1; \
	  fi; \
	fi

clean:
	rm -rf build
