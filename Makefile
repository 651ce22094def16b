# make demo: set up, build, run the tour (PDB=path tours that structure,
#   OUT=directory takes its outputs).
# make batch DIR=folder: superpose every structure of a folder with every other
#   (conformations or homologues).
# make test: set up, build, run every test (the packaging builds and the
# proofs' slices included); then build for every other CPython 3.10 to 3.13
# found (pyenv's, or those named in PYTHONS=, PYTHONS=none for none) and in
# the build that takes none of the interpreter's internals, and run the
# quick suite on each (tests/other_pythons.py).
# make test PYTHON=path: the same for another interpreter, in its own venv
# and build (build/pyX.Y).
# make check: the quick suite for the inner loop (no packaging builds, no
# proof slices); `.venv/bin/python -m pytest tests` runs the same once the
# examples' packages are installed.
# make bench: also build the benchmark's references, then run bench/run.py.
# make docs: build, then the HTML API reference in build/docs/site.
# The proofs (docs/proofs.md): check-refleaks, check-sanitizers,
# check-valgrind, check-fuzz, check-soak.
PYTHON ?= python3
PY_VERSION := $(shell $(PYTHON) -c 'import sys; print("%d.%d" % sys.version_info[:2])')
ifeq ($(origin PYTHON),file)
VENV   := .venv
BUILD  := build/dev
BENCH_BUILD := build/bench
else
# Another interpreter: a venv and build of its own, as tests/other_pythons.py makes.
VENV   := build/py$(PY_VERSION)/venv
BUILD  := build/py$(PY_VERSION)
BENCH_BUILD := $(BUILD)/bench
endif
VPY    := $(VENV)/bin/python
# GLib for the build; Node.js for pyright in the typing tests.
DEBIAN_PACKAGES := pkg-config libglib2.0-dev nodejs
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
# Jobs and pools, from the CPUs this run may use: its affinity (taskset) and
# its cgroup's CPU quota (tests/cpus.py).
JOBS  ?= $(shell $(PYTHON) tests/cpus.py)
# Compile jobs of each build for the other interpreters (at most 6).
EXTRA_JOBS ?= $(shell $(PYTHON) tests/cpus.py --at-most 6)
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
VALGRIND_TESTS := tests/module/test_file_bridge.py tests/module/test_callback_bridge.py tests/module/test_errors.py \
	tests/module/test_conversions.py tests/module/test_arrays.py

.PHONY: demo batch test check build bench docs system-packages clean proof-packages proof-setup build-dbg build-asan \
	example-data example-data-packages \
	check-refleaks check-refleaks-quick check-sanitizers check-valgrind check-valgrind-quick \
	check-fuzz check-soak

# The tour writes its final model and pictures into OUT, by default in the
# build tree, not the sources.
OUT ?= $(BUILD)/tour
demo: build $(VENV)/.examples-ready
	$(VPY) examples/tour.py $(if $(PDB),$(PDB)) --out $(OUT)

# The batch superposes the structures of DIR (BATCH_ARGS: --reference FILE,
# --jobs N, --scheduler ADDRESS, --out DIRECTORY).
batch: build $(VENV)/.examples-ready
	@test -n "$(DIR)" || { echo "make batch DIR=folder-of-structures [BATCH_ARGS=...]"; exit 1; }
	$(VPY) examples/batch.py $(DIR) $(BATCH_ARGS)

$(VENV)/.examples-ready: examples/requirements.txt $(VENV)/.ready
	$(VPY) -m pip install -q -r examples/requirements.txt
	touch $@

# The suite runs quick slices of the proofs (tests/module/test_fuzz.py,
# test_soak.py, test_proof_slices.py); the leak slice needs the debug build.
# The other interpreters' builds and quick suites run beside it, in a
# process group of their own that an interrupted run stops, their output
# kept until it ends; then the tests that need no stand-in hook, against the
# stand-in without hooks and against rewritten headers.
test: build proof-setup example-data $(VENV)/.examples-ready $(VENV)/.docs-ready browser-setup
	@mkdir -p $(BUILD)
	@setsid $(VPY) tests/other_pythons.py $(PYTHON) --jobs $(EXTRA_JOBS) \
	    > $(BUILD)/other-pythons.txt 2>&1 & \
	others=$$!; trap 'kill -- -$$others 2>/dev/null; exit 130' INT TERM; \
	$(VPY) -m pytest -q -m "" tests; suite=$$?; \
	wait $$others; status=$$?; cat $(BUILD)/other-pythons.txt; \
	$(MAKE) --no-print-directory test-anycore; anycore=$$?; \
	[ $$suite = 0 ] && [ $$status = 0 ] && [ $$anycore = 0 ]

check: build $(VENV)/.examples-ready $(VENV)/.docs-ready
	$(VPY) -m pytest -q tests

# BENCH_ARGS go to bench/run.py, e.g. BENCH_ARGS="--cpu 2 --json out.json".
bench: build $(VENV)/.bench-ready
	$(VENV)/bin/cmake -S bench -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_MAKE_PROGRAM=$(abspath $(VENV))/bin/ninja \
	    -DPython_EXECUTABLE=$(abspath $(VPY)) -DZORVANE_DEV_BUILD=$(abspath $(BUILD)) \
	    -Dpybind11_DIR=$$($(VPY) -m pybind11 --cmakedir) \
	    -Dnanobind_DIR=$$($(VPY) -m nanobind --cmake_dir)
	$(VENV)/bin/cmake --build $(BENCH_BUILD)
	ZRV_BENCH_DEV=$(BUILD) ZRV_BENCH_BUILD=$(BENCH_BUILD) $(VPY) bench/run.py $(BENCH_ARGS)

$(VENV)/.bench-ready: bench/requirements.txt $(VENV)/.ready
	$(VPY) -m pip install -q -r bench/requirements.txt
	touch $@

# The reference's pages come from the built stub and docs/howto; MkDocs,
# numpy and playwright (docs/requirements.txt) go into .venv. Its search
# needs the site served (python -m http.server -d build/docs/site).
DOCS := build/docs
docs: build $(VENV)/.docs-ready
	$(VPY) tools/make_docs.py $(BUILD)/stage/lib/python/_zorvane-stubs/__init__.pyi $(DOCS)/pages
	cd $(DOCS) && $(abspath $(VENV))/bin/mkdocs build -q -f mkdocs.yml
	@echo "the API reference: $(DOCS)/site/index.html"

$(VENV)/.docs-ready: docs/requirements.txt $(VENV)/.ready
	$(VPY) -m pip install -q -r docs/requirements.txt
	touch $@

# The browser test drives Debian's Chromium: installed where it can be (as
# root, with apt-get); elsewhere the test skips (fails under CI=true).
BROWSER_PACKAGES := chromium
browser-packages:
	$(call debian,$(BROWSER_PACKAGES))

browser-setup:
	@if [ -z "$(call missing-debs,$(BROWSER_PACKAGES))" ] || \
	    { [ "$$(id -u)" = 0 ] && command -v apt-get >/dev/null; }; then \
	  $(MAKE) --no-print-directory browser-packages; \
	else \
	  echo "make test: no Chromium and no root to install it: the browser test will skip"; \
	fi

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
	    --deselect tests/module/test_packaging.py
	$(VPY) tests/sanitizers/run.py $(ASAN)/stage/lib/python $(ASAN)/reports-fuzz \
	    -q tests/module/test_fuzz.py

check-valgrind: build | proof-packages
	$(VPY) tests/sanitizers/valgrind.py $(abspath $(BUILD))/stage/lib/python $(BUILD)/valgrind \
	    $(JOBS) $(VALGRIND_TESTS)

# Every allocation of a sample of calls failing in turn, under memcheck.
.PHONY: check-alloc-failure
check-alloc-failure: build | proof-packages
	mkdir -p $(BUILD)/valgrind
	$(VPY) tests/alloc_failure.py --valgrind $(BUILD)/valgrind --json $(BUILD)/alloc_failure.json

check-fuzz: build
	$(VPY) tools/fuzzing.py --calls 3200 --jobs $(JOBS) --json $(BUILD)/fuzz.json

check-soak: build
	$(VPY) tests/soak.py --rounds 20000 --warmup 100

# make test-core CORE=path/to/libzorvane.so.11 [CORE_INCLUDE=its headers]:
# the module built against that core in a build of its own, and the tests
# that need no stand-in hook (marked anycore) run with it.
TEST_CORE_BUILD ?= build/test-core
test-core: $(VENV)/.ready
	@test -n "$(CORE)" || { echo "make test-core: name the core, CORE=path/to/libzorvane.so.11"; exit 1; }
	$(VENV)/bin/cmake -S . -B $(TEST_CORE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_MAKE_PROGRAM=$(abspath $(VENV))/bin/ninja -DPython_EXECUTABLE=$(abspath $(VPY)) \
	    -DZORVANE_BUILD_TESTS=ON -DZORVANE_CORE_LIBRARY=$(abspath $(CORE)) \
	    -DZORVANE_CORE_INCLUDE_DIR=$(if $(CORE_INCLUDE),$(abspath $(CORE_INCLUDE)))
	$(VENV)/bin/cmake --build $(TEST_CORE_BUILD)
	ZORVANE_STAGE=$(abspath $(TEST_CORE_BUILD))/stage/lib/python PYTHONDONTWRITEBYTECODE=1 \
	    $(VPY) -m pytest -q -m anycore tests

# make test-core against the stand-in built without its hooks, with this
# tree's headers and with them rewritten by tests/foreign_headers.py.
NOHOOKS := build/standin-nohooks
NOHOOKS_CORE := $(NOHOOKS)/stage/lib/python/_zorvane.libs/libzorvane.so.11
FOREIGN_INCLUDE := build/foreign-include
test-anycore: $(VENV)/.ready
	$(VENV)/bin/cmake -S . -B $(NOHOOKS) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_MAKE_PROGRAM=$(abspath $(VENV))/bin/ninja -DPython_EXECUTABLE=$(abspath $(VPY)) \
	    -DZORVANE_FIND_CORE=OFF -DZORVANE_STANDIN_HOOKS=OFF
	$(VENV)/bin/cmake --build $(NOHOOKS) --target zorvane
	$(MAKE) --no-print-directory test-core CORE=$(NOHOOKS_CORE) TEST_CORE_BUILD=build/test-core-standin
	$(VPY) tests/foreign_headers.py $(FOREIGN_INCLUDE)
	$(MAKE) --no-print-directory test-core CORE=$(NOHOOKS_CORE) CORE_INCLUDE=$(FOREIGN_INCLUDE) \
	    TEST_CORE_BUILD=build/test-core-foreign

.PHONY: test-core test-anycore browser-packages browser-setup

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
# True where the packages of a list are installed or can be (as root, with
# apt-get), in a recipe; else says so and what will skip:
# $(call installable,PACKAGES,what skips)
installable = { missing=$(call missing-debs,$(1)); \
	[ -z "$$missing" ] || { [ "$$(id -u)" = 0 ] && command -v apt-get >/dev/null; } || \
	{ echo "make test: missing Debian packages $$missing and no root to install them: $(2)"; false; }; }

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

# GLib's headers and pkg-config, Node.js.
system-packages:
	$(call debian,$(DEBIAN_PACKAGES))

# The debug interpreter, its headers, and valgrind.
proof-packages:
	$(call debian,$(PROOF_PACKAGES))

# The debug build for the suite's leak slice, where its Debian packages are
# installed or can be (as root, with apt-get); elsewhere the slice skips.
proof-setup:
	@if $(call installable,$(PROOF_PACKAGES),the leak and valgrind slices will skip); then \
	  $(MAKE) --no-print-directory proof-packages && \
	  if command -v $(DBG_PYTHON) >/dev/null; then \
	    $(MAKE) --no-print-directory build-dbg; \
	  else \
	    echo "make test: no debug interpreter $(DBG_PYTHON) of Python $(PY_VERSION):" \
	         "the leak slice will skip"; \
	  fi; \
	fi

# Real homologous structures for the batch's tests: cytochromes c from
# Debian's package of structure examples, installed as root with apt-get;
# elsewhere those tests skip (and fail under CI=true).
EXAMPLE_DATA_PACKAGES := theseus-examples
example-data:
	@if $(call installable,$(EXAMPLE_DATA_PACKAGES),the batch's tests on real structures will skip); then \
	  $(MAKE) --no-print-directory example-data-packages; \
	fi

example-data-packages:
	$(call debian,$(EXAMPLE_DATA_PACKAGES))

clean:
	rm -rf build
