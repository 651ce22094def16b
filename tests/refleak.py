"""Reference-leak hunting for the test suite, as a pytest plugin.

    python-dbg -m pytest -p refleak --refleak tests

(with tests/ on PYTHONPATH) runs every test several times under a debug
interpreter: warm-up runs first, which fill the caches a first call fills,
then measured runs, each between two readings of sys.gettotalrefcount() and
sys.getallocatedblocks().  A test whose every measured run grows either
figure fails, with the growth per run.  Before measuring anything the
plugin proves that the interpreter and the modules under test are debug
builds: a module compiled against the release configuration never counts
its references, and every test would then look clean.
"""

import gc
import os
import pathlib
import shutil
import subprocess
import sys
import sysconfig
import tempfile

import pytest
from _pytest.runner import runtestprotocol

import child_env

# Tests that build, install or run other processes and never touch the
# module in this interpreter: they run once, unmeasured.
RUN_ONCE = (
    "tests/module/test_packaging.py::",
    "tests/module/test_row_checks.py::",
    "tests/standin/test_standin_build.py::",
    "tests/module/test_layouts.py::",
    "tests/module/test_refleak_check.py::",
)

# Tests that register callables where the core has no release function:
# the module keeps each for the rest of the process, as it must, so every
# run keeps what it registered.
HELD_FOR_GOOD = (
    "tests/module/test_callback_bridge.py::test_features_and_forms_keep_their_callables_for_good",
    "tests/module/test_callback_bridge.py::test_features_are_numbered_and_called_by_their_type",
    "tests/module/test_callback_bridge.py::test_forms_are_numbered_and_their_callables_reached",
) + tuple(f"tests/module/test_callback_bridge.py::test_rows[{fn}-{check}]"
          for fn in ("zrv_user_feature_new", "zrv_user_form_new", "zrv_user_form_new2")
          for check in ("reach", "status"))

# The symbol an extension module compiled with reference debugging refers
# to for every reference it takes or drops (3.12 made it a function).
REF_DEBUG_SYMBOLS = ("_Py_RefTotal", "_Py_IncRefTotal", "_Py_IncRefTotal_DO_NOT_USE_THIS")

leaks_key = pytest.StashKey[str]()


def pytest_addoption(parser):
    group = parser.getgroup("refleak")
    group.addoption("--refleak", action="store_true",
                    help="run each test repeatedly and fail those that leak references or blocks")
    group.addoption("--refleak-warmups", type=int, default=3, metavar="N",
                    help="unmeasured runs before the measured ones (default 3)")
    group.addoption("--refleak-runs", type=int, default=3, metavar="N",
                    help="measured runs (default 3)")
    group.addoption("--refleak-shard", default="0/1", metavar="K/N",
                    help="run only every N-th test, from the K-th (0-based)")
    group.addoption("--refleak-modules", default="_zorvane,_zrvpeer", metavar="NAMES",
                    help="extension modules that must be debug builds")


def _enabled(config):
    return config.getoption("--refleak")


def undefined_symbols(path):
    nm = shutil.which("nm")
    if not nm:
        raise pytest.UsageError("refleak: nm (binutils) is needed to inspect the modules")
    out = subprocess.run([nm, "-D", "--undefined-only", path], check=True,
                         capture_output=True, text=True).stdout
    return {line.split()[-1] for line in out.splitlines() if line.strip()}


def debug_build_problems(module_names):
    """Why the measurement would mean nothing, or an empty list."""
    problems = []
    if not hasattr(sys, "gettotalrefcount"):
        return [f"{sys.executable} is not a debug interpreter (no sys.gettotalrefcount)"]
    suffix = sysconfig.get_config_var("EXT_SUFFIX")
    if "d" not in sys.abiflags:
        problems.append(f"the interpreter's ABI flags {sys.abiflags!r} lack 'd'")
    for name in module_names:
        try:
            module = __import__(name)
        except ImportError as e:
            problems.append(f"{name} cannot be imported by {sys.executable} (Python "
                            f"{sys.version.split()[0]}{sys.abiflags}): {e}; it must be built "
                            "for this interpreter (make build-dbg)")
            continue
        path = module.__file__
        if not path.endswith(suffix):
            problems.append(f"{path} is not named for this interpreter's ABI ({suffix})")
        if not undefined_symbols(path) & set(REF_DEBUG_SYMBOLS):
            problems.append(f"{path} was compiled without Py_REF_DEBUG (it refers to none of "
                            f"{', '.join(REF_DEBUG_SYMBOLS)}): the release pyconfig.h was used")
    return problems


def pytest_sessionstart(session):
    config = session.config
    if not _enabled(config):
        return
    names = [n for n in config.getoption("--refleak-modules").split(",") if n]
    problems = debug_build_problems(names)
    if problems:
        raise pytest.UsageError("refleak: not a debug build:\n  " + "\n  ".join(problems))
    reporter = config.pluginmanager.get_plugin("terminalreporter")
    if reporter:
        reporter.write_line(f"refleak: debug interpreter {sys.executable} ({sys.abiflags}); "
                            f"{', '.join(names)} compiled with reference debugging; "
                            f"{config.getoption('--refleak-warmups')} warm-up and "
                            f"{config.getoption('--refleak-runs')} measured runs a test")


class Caches:
    """The interpreter's caches that tests fill by what they do, not by
    what they leak, emptied of what the runs of one test put there: a
    ctypes pointer type made for a structure class defined in a test stays
    in ctypes' cache for good, and so does a compiled pattern or a source
    line read for a traceback."""

    def __init__(self):
        self.pointer_types = self._pointer_type_cache()
        self.kept = set(self.pointer_types)

    @staticmethod
    def _pointer_type_cache():
        ctypes = sys.modules.get("ctypes")
        return getattr(ctypes, "_pointer_type_cache", {})

    def clear(self):
        for key in [k for k in self.pointer_types if k not in self.kept]:
            del self.pointer_types[key]
        for name, clear in (("re", "purge"), ("struct", "_clearcache"),
                            ("linecache", "clearcache")):
            module = sys.modules.get(name)
            if module is not None:
                getattr(module, clear)()
        typing = sys.modules.get("typing")
        for cleanup in getattr(typing, "_cleanups", ()):
            cleanup()


def pytest_collection_modifyitems(config, items):
    if not _enabled(config):
        return
    k, n = (int(x) for x in config.getoption("--refleak-shard").split("/"))
    if n > 1:
        dropped = [item for i, item in enumerate(items) if i % n != k]
        items[:] = [item for i, item in enumerate(items) if i % n == k]
        config.hook.pytest_deselected(items=dropped)


def pytest_collection_finish(session):
    if _enabled(session.config):
        # The collected session stays out of the way of every later
        # collection, which then walks only what the tests made since.
        gc.collect()
        gc.freeze()


def _reading(caches):
    caches.clear()
    # Until nothing more is freed: freeing some garbage may free more.
    while gc.collect():
        pass
    sys._clear_type_cache()
    return sys.gettotalrefcount(), sys.getallocatedblocks()


def _growing(deltas):
    # Only growth in every measured run counts: a single run may fill a
    # cache or free one that an earlier test filled.
    return bool(deltas) and all(d >= 1 for d in deltas)


@pytest.fixture
def tmp_path():
    """A directory of its own for each run, removed afterwards: pytest's
    own keeps a record of every directory it made."""
    path = pathlib.Path(tempfile.mkdtemp(prefix="refleak-"))
    yield path
    shutil.rmtree(path, ignore_errors=True)


def _run_quietly(item):
    """One unlogged run of the test, its fixtures set up and torn down
    again; whether it passed."""
    reports = runtestprotocol(item, nextitem=item.parent, log=False)
    # Captured output is kept on the item for the final report.
    item._report_sections.clear()
    # Parameters are shared by the runs: an exception raised as one would
    # carry every run's traceback.
    for value in getattr(getattr(item, "callspec", None), "params", {}).values():
        if isinstance(value, BaseException):
            value.__traceback__ = value.__context__ = value.__cause__ = None
    return all(r.passed or r.skipped for r in reports)


def measure(item, warmups, runs):
    """Growth of references and of blocks over each measured run, or None
    when a run failed (the logged run then reports it)."""
    for _ in range(warmups):
        if not _run_quietly(item):
            return None
    # What the warm-up runs cached stays; what a measured run adds goes.
    caches = Caches()
    # Made before measuring, so that keeping the figures grows nothing.
    refs, blocks = [0] * runs, [0] * runs
    before = after = None
    for i in range(runs):
        before = _reading(caches)
        ok = _run_quietly(item)
        after = _reading(caches)
        if not ok:
            return None
        refs[i] = after[0] - before[0]
        blocks[i] = after[1] - before[1]
    return refs, blocks


@pytest.hookimpl(tryfirst=True)
def pytest_runtest_protocol(item, nextitem):
    config = item.config
    if not _enabled(config) or item.nodeid.startswith(RUN_ONCE) or item.nodeid in HELD_FOR_GOOD:
        return None
    measured = measure(item, config.getoption("--refleak-warmups"),
                       config.getoption("--refleak-runs"))
    if measured:
        refs, blocks = measured
        if _growing(refs) or _growing(blocks):
            item.stash[leaks_key] = (f"grows over every measured run: references {refs}, "
                                     f"allocated blocks {blocks}")
    return None  # the ordinary, logged run follows


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    leak = item.stash.get(leaks_key, None)
    if leak and call.when == "call" and report.passed:
        report.outcome = "failed"
        report.longrepr = f"{item.nodeid} leaks: {leak}"


def pytest_terminal_summary(terminalreporter, config):
    if not _enabled(config):
        return
    leaking = [r for r in terminalreporter.stats.get("failed", []) if "leaks: grows" in
               str(r.longrepr)]
    terminalreporter.write_sep("=", f"refleak: {len(leaking)} leaking test(s)")
    for r in leaking:
        terminalreporter.write_line(str(r.longrepr))


def main(argv):
    """Runs pytest with this plugin in `jobs` shards at once:
    refleak.py JOBS PYTEST-ARGUMENTS...  Every collection walks the whole
    heap, so the runs are slow; shards share the machine's cores."""
    import concurrent.futures
    import time

    jobs, args = int(argv[0]), argv[1:]
    here = os.path.dirname(os.path.abspath(__file__))
    env = child_env.child_environment(PYTHONPATH=os.pathsep.join(
        p for p in (here, os.environ.get("PYTHONPATH")) if p))

    def shard(k):
        cmd = [sys.executable, "-m", "pytest", "-p", "refleak", "--refleak",
               f"--refleak-shard={k}/{jobs}", "-p", "no:cacheprovider", *args]
        return subprocess.run(cmd, env=env, capture_output=True, text=True)

    start = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        results = list(pool.map(shard, range(jobs)))
    failed = 0
    for k, r in enumerate(results):
        tail = r.stdout.strip().splitlines()[-1:] or ["(no output)"]
        print(f"shard {k}/{jobs}: {tail[0]}")
        if r.returncode != 0:
            failed += 1
            print(r.stdout[-20000:], r.stderr[-5000:], sep="\n")
    print(f"refleak: {jobs} shards in {time.monotonic() - start:.0f} s, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
