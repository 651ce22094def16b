"""A short soak: the workload's rounds agree and memory stays flat."""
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


def test_rounds_agree_and_memory_stays_flat(z, tmp_path):
    # a warm-up long enough for the newer interpreters' caches to fill
    first, growth, differing = soak.soak(z, rounds=300, warmup=60, workdir=str(tmp_path))
    assert differing == []
    assert {k: v for k, v in growth.items() if v > soak.ALLOWANCE[k]} == {}
    # The workload did reach the core through every step.
    assert first["profile_through_streams"].startswith("zorvane-profile 1\ncounts 3 12\n")
    assert first["python_callbacks"] == ["soak line\n"]


@uncounted_blocks
@uncounted_c_heap
def test_a_leak_per_round_is_seen(z, tmp_path, monkeypatch):
    kept = []
    monkeypatch.setattr(soak, "STEPS", soak.STEPS + [
        lambda z, s: kept.append(z.zrv_libraries_new(None)) and None])
    try:
        _, growth, _ = soak.soak(z, rounds=300, warmup=5, workdir=str(tmp_path))
    finally:
        for h in kept:
            z.zrv_libraries_free(h)
    assert growth["c_heap"] > soak.ALLOWANCE["c_heap"] or growth["blocks"] > soak.ALLOWANCE["blocks"]
