"""The suite's hooks and fixtures; what tests share besides them is in
support.py, imported by name."""
import atexit
import sys

import pytest

# No bytecode of this run, nor of the processes it starts, in the sources.
_dont_write, sys.dont_write_bytecode = sys.dont_write_bytecode, True
import child_env  # noqa: E402

child_env.keep_bytecode_out_of_the_tree()
sys.dont_write_bytecode = _dont_write

import support  # noqa: E402
from support import STAGE  # noqa: E402

import _zorvane  # noqa: E402
import proof_slices  # noqa: E402

_slices_running = {}


def pytest_collection_finish(session):
    # The proof slices take minutes: started as soon as they are collected,
    # they run beside the rest of the suite, and their tests wait for them.
    params = [getattr(getattr(item, "callspec", None), "params", {}) for item in session.items
              if getattr(getattr(item, "module", None), "__name__", "") == "test_proof_slices"]
    names = sorted({p["slice_name"] for p in params if "slice_name" in p})
    for name in names:
        if proof_slices.startable(name, STAGE):
            workdir = session.config._tmp_path_factory.mktemp(f"proof-{name}")
            _slices_running[name] = proof_slices.Running.slice(name, workdir)


QUICK = "not packaging and not proof and not foreign_headers and not browser and not bigmem"


def pytest_report_header(config):
    if config.option.markexpr == QUICK:
        return ["quick suite: the packaging builds, the proof slices, the build against "
                "rewritten headers, the browser test and the 2 GiB test are left out; "
                "make test (or pytest -m '' tests) runs every test"]
    return []


def _stop_slices():
    for running in _slices_running.values():
        running.stop()


# Stopped when the run ends however it ends: finished, failed, stopped by -x,
# interrupted, or left by an exception; atexit covers a run that never gets to
# the session's end.
atexit.register(_stop_slices)


def pytest_sessionfinish(session):
    _stop_slices()


@pytest.fixture
def slices_running():
    return _slices_running


def pytest_collection_modifyitems(config, items):
    wrong = [item.nodeid for item in items
             if item.get_closest_marker("anycore") and "core" in item.fixturenames]
    if wrong:
        raise pytest.UsageError("tests marked anycore that use the core's hooks: "
                                + ", ".join(wrong))


@pytest.fixture
def core():
    if not support.HOOKS:
        pytest.skip(support.NO_HOOKS)
    c = support.Core(support.core_library())
    c.reset()
    yield c
    c.reset()


@pytest.fixture
def z():
    return _zorvane


@pytest.fixture
def records(z):
    made = support.Records(z)
    yield made
    made.close()


def _record(new, free):
    def fixture(z):
        handle = getattr(z, new)(None)
        yield handle
        getattr(z, free)(handle)
    return pytest.fixture(fixture)


# Fresh core records, released after the test.
model = _record("zrv_model_new", "zrv_model_free")
model2 = _record("zrv_model_new", "zrv_model_free")
aln = _record("zrv_alignment_new", "zrv_alignment_free")
libs = _record("zrv_libraries_new", "zrv_libraries_free")


