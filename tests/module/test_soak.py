"""A short soak: the workload's rounds agree and memory does not keep
growing; a leak of one block, one small C allocation or one core record per
round is seen, on every interpreter."""
import ctypes
import os

import pytest

import soak
from support import uncounted_blocks, uncounted_c_heap


@pytest.fixture(autouse=True)
def no_log_function_left():
    # The workload leaves a log function of its own registered; later tests
    # expect the core's log on standard output again.
    yield
    ctypes.PyDLL("libzorvane.so.11", mode=os.RTLD_NOLOAD).zrvdev_log_function_clear()


def test_rounds_agree_and_memory_stops_growing(z, tmp_path):
    first, growth, differing = soak.soak(z, workdir=str(tmp_path), **soak.QUICK)
    assert differing == []
    assert len(growth) == soak.QUICK["windows"]
    assert soak.leaks(growth) == {}
    # The workload did reach the core through every step.
    assert first["profile_through_streams"].startswith("zorvane-profile 1\ncounts 3 12\n")
    assert first["python_callbacks"] == ["soak line\n"]


@pytest.mark.parametrize("windows, expect", [
    # a cache that fills in the first window, another in the third: no leak
    ([{"blocks": 1157, "c_heap": 4000, "rss": 0}, {"blocks": 40, "c_heap": 0, "rss": 0},
      {"blocks": 300, "c_heap": 5000, "rss": 2 << 20}, {"blocks": 3, "c_heap": 0, "rss": 0}], {}),
    # growth in every window, however small the first
    ([{"blocks": 101, "c_heap": 0, "rss": 0}, {"blocks": 400, "c_heap": 0, "rss": 0},
      {"blocks": 400, "c_heap": 0, "rss": 0}], {"blocks": [101, 400, 400]}),
    # at the floor is not over it
    ([{"blocks": 100, "c_heap": 3072, "rss": 65536}] * 3, {}),
])
def test_only_growth_in_every_window_is_a_leak(windows, expect):
    assert soak.leaks(windows) == expect


class Leaks:
    """What a round leaks, as a fault of the module's would: a reference to a
    small object never released, a small C allocation never freed, a core
    record never freed (kept, to be freed after the test)."""

    def __init__(self):
        self.records = []
        libc = ctypes.CDLL(None)
        libc.malloc.restype = ctypes.c_void_p
        self.malloc = libc.malloc

    def small_object(self, z, s):
        ctypes.pythonapi.Py_IncRef(ctypes.py_object(object()))

    def c_block(self, z, s):
        self.malloc(24)

    def core_record(self, z, s):
        self.records.append(z.zrv_libraries_new(None))


@pytest.mark.parametrize("leak, measure", [
    pytest.param("small_object", "blocks", marks=uncounted_blocks),
    pytest.param("c_block", "c_heap", marks=uncounted_c_heap),
    pytest.param("core_record", "c_heap", marks=uncounted_c_heap),
])
def test_a_leak_per_round_is_seen(z, tmp_path, monkeypatch, leak, measure):
    leaks = Leaks()
    monkeypatch.setattr(soak, "STEPS", soak.STEPS + [getattr(leaks, leak)])
    try:
        _, growth, _ = soak.soak(z, workdir=str(tmp_path), **soak.QUICK)
    finally:
        for h in leaks.records:
            z.zrv_libraries_free(h)
    assert measure in soak.leaks(growth)
