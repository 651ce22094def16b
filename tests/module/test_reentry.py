"""Calls that come back into the module: callbacks nesting core calls without
end on a small or large C stack, and threads that enter the core while
another thread's call is suspended in a callback."""
import ctypes
import subprocess
import sys
import threading

import pytest

import child_env
from support import STAGE

# A term that runs the energy of its own records from inside that energy,
# with no end but the one the module puts to it.  Then the same records,
# with the term told to stop, give its energy.
ENDLESS_TERM = """
import ctypes, os, sys, threading
import _zorvane as z

lib = ctypes.PyDLL("libzorvane.so.11", mode=os.RTLD_NOLOAD)
sys.setrecursionlimit(10**6)
model = z.zrv_model_new(None)
lib.zrvdev_model_set_atoms(ctypes.c_void_p(int(model)), 10, None)
edat = z.zrv_energy_data_new()
depth = [0, True]


def energy():
    return z.zrv_energy(model, edat, None, [1, 2], 0, 0, [0, 9], "", "", 0, [], [], [])


def term(mdl, deriv, atoms):
    depth[0] += 1
    if depth[1]:
        energy()
    return 1.5


z.zrv_energy_term_new(edat, 0, term, 6.0, 1)


def run():
    try:
        energy()
    except RecursionError:
        print("RecursionError", depth[0] > 3)
    depth[1] = False
    print("reusable", energy()[0])


if sys.argv[1] == "thread":
    threading.stack_size(256 * 1024)
    t = threading.Thread(target=run)
    t.start()
    t.join()
else:
    run()
z.zrv_energy_data_free(edat)
z.zrv_model_free(model)
"""


@pytest.mark.parametrize("where", ["thread", "main"])
def test_endless_nesting_through_the_core_raises_recursion_error(core, where):
    """On a 256 KiB thread and on the main thread, with the interpreter's
    limit out of reach: RecursionError, never a crash, and the records
    work afterwards."""
    env = child_env.child_environment(PYTHONPATH=str(STAGE))
    proc = subprocess.run([sys.executable, "-c", ENDLESS_TERM, where], env=env,
                          capture_output=True, text=True, timeout=300)
    assert proc.returncode == 0, proc.stderr[-3000:]
    assert proc.stdout.split("\n") == ["RecursionError True", "reusable 1.5", ""]


class Records:
    """A model with atoms and energy data whose only term is `term`."""

    def __init__(self, z, core, term):
        self.z = z
        self.model = z.zrv_model_new(None)
        core.lib.zrvdev_model_set_atoms(ctypes.c_void_p(int(self.model)), 10, None)
        self.edat = z.zrv_energy_data_new()
        z.zrv_energy_term_new(self.edat, 0, term, 6.0, 1)

    def energy(self):
        return self.z.zrv_energy(self.model, self.edat, None, [1, 2], 0, 0, [0, 9], "", "", 0,
                                 [], [], [])[0]

    def free(self):
        self.z.zrv_energy_data_free(self.edat)
        self.z.zrv_model_free(self.model)


@pytest.fixture
def fast_switching():
    before = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    yield
    sys.setswitchinterval(before)


def test_a_thread_waits_while_another_is_suspended_inside_the_core(z, core, fast_switching):
    """A's term starts B, which calls the core, and gives it every chance to
    run: B's call waits until A's has left the core, A's own calls from its
    term pass, and both energies are right."""
    a_inside, b_saw = [False], []
    b_calling, b_ran = threading.Event(), threading.Event()
    results, started = {}, []

    def term_b(mdl, deriv, atoms):
        b_saw.append(a_inside[0])
        b_ran.set()
        return 2.0

    def run_b():
        b_calling.set()
        results["b"] = b.energy()

    def term_a(mdl, deriv, atoms):
        a_inside[0] = True
        t = threading.Thread(target=run_b)
        t.start()
        started.append(t)
        b_calling.wait()
        # B is held at the gate: its term cannot run while this one does.
        # Without the gate it runs at once, and this wait ends early.
        b_ran.wait(0.5)
        assert z.zrv_libraries_rand_seed_get(None) == 0  # this thread passes again
        a_inside[0] = False
        return 1.0

    a, b = Records(z, core, term_a), Records(z, core, term_b)
    try:
        results["a"] = a.energy()
        started[0].join()
    finally:
        a.free()
        b.free()
    assert b_saw == [False]
    assert results == {"a": 1.0, "b": 2.0}
