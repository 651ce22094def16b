# make demo: set up, build, run the tour (PDB=path tours that structure).
# make test: set up, build, run every test (the packaging builds and the
# proofs' slices included); then build for every other CPython 3.10 to 3.13
# found (pyenv's, or those named in PYTHONS=, PYTHONS=none for none) and in
# the build that takes none of the interpreter's internals, and run the
# quick suite on each (tests/other_pythons.py).
# make test PYTHON=path: the same for another interpreter, in its own venv
# and build (build/pyX.Y).
# make check: the quick suite for the inner loop (no packaging builds, no
# proof slices); plain `pytest tests` runs the same.
# make bench: also build the benchmark's references, then run bench/run.py.
# The proofs (README, "Proofs"): check-refleaks, check-sanitizers,
# check-valgrind, check-fuzz, check-soak.
PYTHON ?= python3
PY_VERSION := $(shell $(PYTHON) -c 'import sys; print("%d.%d" % sys.version_info[:2])')
ifeq ($(origin PYTHON),file)
VENV   := .venv
BUILD  := build/dev
else
# Another interpreter: a venv and build of its own, as tests/other_pythons.py makes.
VENV   := build/py$(PY_VERSION)/venv
BUILD  := build/py$(PY_VERSION)
endif
VPY    := $(VENV)/bin/python
DEBIAN_PACKAGES := pkg-config libglib2.0-dev
PROOF_PACKAGES := python3-dbg python3-dev python3-venv valgrind

# The leak slice needs a debug interpreter of the same version.
DBG_PYTHON ?= python$(PY_VERSION)-dbg
ifeq ($(origin PYTHON),file)
DBG   := build/dbg
else
DBG   := $(BUILD)/dbg
endif
DBGPY := $(DBG)/venv/bin/python
ASAN  := build/asan
JOBS  ?= $(shell nproc)
# Compile jobs of each build for the other interpreters (at most 6).
EXTRA_JOBS ?= $(shell n=$$(nproc); [ $$n -gt 6 ] && n=6; echo $$n)
SANITIZE := -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
# Every build of this tree: the stand-in with its test hooks, the peer module.
CONFIGURE = $(VENV)/bin/cmake -S . -G Ninja -DCMAKE_MAKE_PROGRAM=$(abspath $(VENV))/bin/ninja \
	    -DZORVANE_BUILD_TESTS=ON -DZORVANE_FIND_CORE=OFF -DZORVANE_STANDIN_HOOKS=ON \
	    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON

# Bytecode of everything run from here goes under the build tree, so that no
# test or slice writes into the sources.
export PYTHONPYCACHEPREFIX := $(abspath build/pycache)
# The builds the suite and the proof slices check (tests/conftest.py,
# tests/proof_slices.py).
export ZORVANE_DEV_BUILD := $(abspath $(BUILD))
export ZORVANE_DBG_BUILD := $(abspath $(DBG))
# Run under valgrind by check-valgrind, each file in a process of its own.
VALGRIND_TESTS := tests/test_file_bridge.py tests/test_callback_bridge.py tests/test_errors.py \
	tests/test_conversions.py tests/test_arrays.py

.PHONY: demo test check build bench system-packages clean proof-packages proof-setup build-dbg build-asan \
	check-refleaks check-refleaks-quick check-sanitizers check-valgrind check-valgrind-quick \
	check-fuzz check-soak

# The tour writes its final model into the build tree, not the sources.
demo: build
	cd $(BUILD) && $(abspath $(VPY)) $(abspath examples/tour.py) $(if $(PDB),$(abspath $(PDB)))

# The suite runs quick slices of the proofs (tests/test_fuzz.py,
# test_soak.py, test_proof_slices.py); the leak slice needs the debug build.
# The other interpreters' builds and quick suites run beside it, their
# output kept until it ends.
test: build proof-setup
	@mkdir -p $(BUILD)
	@$(VPY) tests/other_pythons.py $(PYTHON) --jobs $(EXTRA_JOBS) > $(BUILD)/other-pythons.txt 2>&1 & \
	others=$$!; \
	$(VPY) -m pytest -q -m "" tests; suite=$$?; \
	wait $$others; status=$$?; cat $(BUILD)/other-pythons.txt; \
	[ $$suite = 0 ] && [ $$status = 0 ]

check: build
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

check-valgrind-quick: build | proof-packages
	$(VPY) tests/proof_slices.py valgrind

# The interpreter's debug build counts references; the module is built
# against its headers, forcing its pyconfig.h, which Debian's symlinked
# include directory would otherwise take from the release interpreter.
build-dbg: $(DBG)/venv/.ready $(VENV)/.ready
	$(CONFIGURE) -B $(DBG) -DCMAKE_BUILD_TYPE=Debug -DPython_EXECUTABLE=$(abspath $(DBGPY)) \
	    "-DCMAKE_CXX_FLAGS=-include $$($(DBGPY) -c 'import sysconfig; print(sysconfig.get_config_h_filename())')"
	$(VENV)/bin/cmake --build $(DBG)

$(DBG)/venv/.ready: requirements.txt | proof-packages
	$(DBG_PYTHON) -m venv $(DBG)/venv
	$(DBGPY) -m pip install -q -r requirements.txt
	touch $@

check-refleaks: build-dbg
	ZORVANE_STAGE=$(abspath $(DBG))/stage/lib/python $(DBGPY) tests/refleak.py $(JOBS) -q tests

check-refleaks-quick: build-dbg
	$(VPY) tests/proof_slices.py refleaks

build-asan: $(VENV)/.ready
	$(CONFIGURE) -B $(ASAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPython_EXECUTABLE=$(abspath $(VPY)) \
	    "-DCMAKE_C_FLAGS=$(SANITIZE)" "-DCMAKE_CXX_FLAGS=$(SANITIZE)" \
	    "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined" \
	    "-DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=address,undefined"
	$(VENV)/bin/cmake --build $(ASAN)

# The whole suite, less the packaging test, whose wheels install into fresh
# environments that do not get the sanitizers' runtime; then hostile calls.
check-sanitizers: build-asan
	$(VPY) tests/sanitizers/run.py $(ASAN)/stage/lib/python $(ASAN)/reports -q tests \
	    --deselect tests/test_packaging.py
	$(VPY) tests/sanitizers/run.py $(ASAN)/stage/lib/python $(ASAN)/reports-fuzz \
	    -q tests/test_fuzz.py

check-valgrind: build | proof-packages
	$(VPY) tests/sanitizers/valgrind.py $(abspath $(BUILD))/stage/lib/python $(BUILD)/valgrind \
	    $(JOBS) $(VALGRIND_TESTS)

check-fuzz: build
	$(VPY) tests/fuzzing.py --calls 3200 --jobs $(JOBS) --json $(BUILD)/fuzz.json

check-soak: build
	$(VPY) tests/soak.py --rounds 20000 --warmup 100

# The tests drive the stand-in through its hooks, so the dev build takes the
# stand-in even where a real core is installed or named in the environment.
unexport ZORVANE_CORE_LIBRARY ZORVANE_CORE_INCLUDE_DIR
build: $(VENV)/.ready
	$(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DPython_EXECUTABLE=$(abspath $(VPY))
	$(VENV)/bin/cmake --build $(BUILD)

$(VENV)/.ready: requirements.txt | system-packages
	$(PYTHON) -m venv $(VENV)
	$(VPY) -m pip install -q -r requirements.txt
	touch $@

# The packages of a list not installed, in a recipe: $(call missing-debs,PACKAGES)
missing-debs = $$(for p in $(1); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done)

# Debian packages missing of a list: as root they are installed, otherwise
# named. $(call debian,PACKAGES)
define debian
	@missing=$(call missing-debs,$(1)); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q $$missing; \
	  else \
	    echo "missing Debian packages: $$missing (install them as root, then run make again)"; \
	    exit 1; \
	  fi; \
	fi
endef

# GLib's headers and pkg-config.
system-packages:
	$(call debian,$(DEBIAN_PACKAGES))

# The debug interpreter, its headers, and valgrind.
proof-packages:
	$(call debian,$(PROOF_PACKAGES))

# The debug build for the suite's leak slice, where its Debian packages are
# installed or can be (as root, with apt-get); elsewhere the slice skips.
proof-setup:
	@missing=$(call missing-debs,$(PROOF_PACKAGES)); \
	if [ -n "$$missing" ] && ! { [ "$$(id -u)" = 0 ] && command -v apt-get >/dev/null; }; then \
	  echo "make test: missing Debian packages $$missing and no root to install them:" \
	       "the leak and valgrind slices will skip"; \
	else \
	  $(MAKE) --no-print-directory proof-packages && \
	  if command -v $(DBG_PYTHON) >/dev/null; then \
	    $(MAKE) --no-print-directory build-dbg; \
	  else \
	    echo "make test: no debug interpreter $(DBG_PYTHON) of Python $(PY_VERSION):" \
	         "the leak slice will skip"; \
	  fi; \
	fi

clean:
	rm -rf build
