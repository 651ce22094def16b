# make demo: set up, build, run the tour (PDB=path tours that structure).
# make test: set up, build, run the tests.
# make bench: also build the benchmark's references, then run bench/run.py.
# make docs: build, then the HTML API reference in build/docs/site.
# The proofs (README, "Proofs"): check-refleaks, check-sanitizers,
# check-valgrind, check-fuzz, check-soak.
PYTHON ?= python3
VENV   := .venv
VPY    := $(VENV)/bin/python
BUILD  := build/dev
DEBIAN_PACKAGES := pkg-config libglib2.0-dev
# The debug interpreter, its headers, and valgrind.
PROOF_PACKAGES := python3-dbg python3-dev python3-venv valgrind

DBG_PYTHON ?= python3-dbg
DBG   := build/dbg
DBGPY := $(DBG)/venv/bin/python
ASAN  := build/asan
JOBS  ?= $(shell nproc)
SANITIZE := -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
CONFIGURE = $(VENV)/bin/cmake -S . -G Ninja -DCMAKE_MAKE_PROGRAM=$(abspath $(VENV))/bin/ninja \
	    -DZORVANE_BUILD_TESTS=ON -DZORVANE_FIND_CORE=OFF -DZORVANE_STANDIN_HOOKS=ON \
	    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
# Run under valgrind by check-valgrind, each file in a process of its own.
VALGRIND_TESTS := tests/test_file_bridge.py tests/test_callback_bridge.py tests/test_errors.py \
	tests/test_conversions.py tests/test_arrays.py

.PHONY: demo test build bench docs system-packages clean proof-packages proof-setup build-dbg build-asan \
	check-refleaks check-refleaks-quick check-sanitizers check-valgrind check-valgrind-quick \
	check-fuzz check-soak

# The tour writes its final model into the build tree, not the sources.
demo: build
	cd $(BUILD) && $(abspath $(VPY)) $(abspath examples/tour.py) $(if $(PDB),$(abspath $(PDB)))

# The suite runs quick slices of the proofs (tests/test_fuzz.py,
# test_soak.py, test_proof_slices.py); the leak slice needs the debug build.
test: build proof-setup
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

# The reference's pages come from the built stub; MkDocs, from PyPI, is
# installed into .venv by this target only.
DOCS := build/docs
docs: build $(VENV)/.docs-ready
	$(VPY) tools/make_docs.py $(BUILD)/stage/lib/python/_zorvane-stubs/__init__.pyi $(DOCS)/pages
	cd $(DOCS) && $(abspath $(VENV))/bin/mkdocs build -q -f mkdocs.yml
	@echo "the API reference: $(DOCS)/site/index.html"

$(VENV)/.docs-ready: $(VENV)/.ready
	$(VPY) -m pip install -q "mkdocs>=1.5,<2"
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
	$(DBGPY) -m pip install -q --upgrade pip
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

# The proof packages not installed, in a recipe.
PROOF_MISSING = $$(for p in $(PROOF_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done)

proof-packages:
	@missing=$(PROOF_MISSING); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q $$missing; \
	  else \
	    echo "missing Debian packages: $$missing (install them as root, then run make again)"; \
	    exit 1; \
	  fi; \
	fi

# The debug build for the suite's leak slice, where its Debian packages are
# installed or can be (as root, with apt-get); elsewhere the slice skips.
proof-setup:
	@missing=$(PROOF_MISSING); \
	if [ -z "$$missing" ] || { [ "$$(id -u)" = 0 ] && command -v apt-get >/dev/null; }; then \
	  $(MAKE) --no-print-directory build-dbg; \
	else \
	  echo "make test: missing Debian packages $$missing and no root to install them:" \
	       "the leak and valgrind slices will skip"; \
	fi

clean:
	rm -rf build
