"""Every allocation the module makes in a call fails in turn
(tests/alloc_failure.py): each run succeeds or raises MemoryError, never
crashes, aborts or leaks, and the next call works."""
import shutil

import pytest

import alloc_failure
from support import C_HEAP_COUNTED

pytestmark = pytest.mark.skipif(shutil.which("gcc") is None, reason="no C compiler for the "
                                "preloaded allocator")


def test_every_allocation_of_the_sample_may_fail():
    report = alloc_failure.run()
    assert report["status"] == 0, report["stderr"][-4000:]
    assert report["faults"] == []
    # every case ran, and each had allocations to fail but those that make none
    assert list(report["cases"]) == report["sample"]
    allocating = {name for name, c in report["cases"].items() if c["failure_points"] > 0}
    assert allocating == set(report["sample"]) - alloc_failure.NO_ALLOCATION, report["cases"]
    print(f"{len(report['cases'])} functions, {report['calls']} calls, "
          f"{report['failure_points']} failure points")


@pytest.mark.skipif(not C_HEAP_COUNTED, reason="the C library's allocator is replaced: the "
                    "sanitizers' leak check stands in for the counters")
def test_the_leak_check_finds_a_leak():
    report = alloc_failure.run([alloc_failure.CANARY])
    assert report["status"] == 0, report["stderr"][-4000:]
    assert report["faults"] and all("canary, allocation" in f for f in report["faults"])
