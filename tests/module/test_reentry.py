"""Calls that come back into the module: callbacks nesting core calls without
end on a small or large C stack, and threads that enter the core while
another thread's call is suspended in a callback."""
import ctypes
import os
import signal
import subprocess
import sys
import threading
import time

import pytest

import child_env
from support import STAGE

# A term that runs the energy of its own records from inside that energy,
# and a text stream whose read reads its own file, with no end but the one
# the module puts to them.  Then the same records and file, told to stop,
# give the energy and the text.
ENDLESS = """
import ctypes, io, os, sys, threading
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


class Stream(io.StringIO):
    def read(self, n=-1):
        depth[0] += 1
        if depth[1]:
            z.zrv_file_read_buffer(fh, 1)
        return super().read(n)


z.zrv_energy_term_new(edat, 0, term, 6.0, 1)
fh = z.zrv_file_open_python(Stream("text"))
again = {"term": lambda: energy()[0], "file": lambda: z.zrv_file_read_buffer(fh, 4)}[sys.argv[2]]


def run():
    try:
        again()
    except RecursionError:
        print("RecursionError", depth[0] > 3)
    depth[1] = False
    print("reusable", again())


if sys.argv[1] == "thread":
    threading.stack_size(256 * 1024)
    t = threading.Thread(target=run)
    t.start()
    t.join()
else:
    run()
z.zrv_file_close(fh)
z.zrv_energy_data_free(edat)
z.zrv_model_free(model)
"""


@pytest.mark.parametrize("via, result", [("term", "1.5"), ("file", "[True, b'text']")])
@pytest.mark.parametrize("where", ["thread", "main"])
def test_endless_nesting_through_the_core_raises_recursion_error(core, where, via, result):
    """On a 256 KiB thread and on the main thread, with the interpreter's
    limit out of reach, through a callback and through a file method:
    RecursionError, never a crash, and the records work afterwards."""
    env = child_env.child_environment(PYTHONPATH=str(STAGE))
    proc = subprocess.run([sys.executable, "-c", ENDLESS, where, via], env=env,
                          capture_output=True, text=True, timeout=300)
    assert proc.returncode == 0, proc.stderr[-3000:]
    assert proc.stdout.split("\n") == ["RecursionError True", f"reusable {result}", ""]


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


@pytest.mark.parametrize("waiters", [1, 4])
def test_threads_wait_while_another_is_suspended_inside_the_core(z, core, fast_switching,
                                                                  waiters):
    """A's term starts threads, each calling the core on records of its own,
    and gives them every chance to run: their calls wait until A's has left
    the core, A's own calls from its term pass, and every energy is right."""
    a_inside, saw = [False], []
    calling = [threading.Event() for _ in range(waiters)]
    ran = threading.Event()
    results, started = {}, []

    def term_b(mdl, deriv, atoms):
        saw.append(a_inside[0])
        ran.set()
        return 2.0

    def run_b(i):
        calling[i].set()
        results[i] = others[i].energy()

    def term_a(mdl, deriv, atoms):
        a_inside[0] = True
        for i in range(waiters):
            started.append(threading.Thread(target=run_b, args=(i,)))
            started[-1].start()
        for event in calling:
            event.wait()
        # They are held at the gate: no term of theirs runs while this one
        # does.  Without the gate they run at once, and this wait ends early.
        ran.wait(0.5)
        assert z.zrv_libraries_rand_seed_get(None) == 0  # this thread passes again
        a_inside[0] = False
        return 1.0

    a = Records(z, core, term_a)
    others = [Records(z, core, term_b) for _ in range(waiters)]
    try:
        results["a"] = a.energy()
        for t in started:
            t.join()
    finally:
        for r in [a, *others]:
            r.free()
    assert saw == [False] * waiters
    assert results == {"a": 1.0, **{i: 2.0 for i in range(waiters)}}


@pytest.mark.filterwarnings("ignore::DeprecationWarning")  # fork with threads running
def test_a_child_forked_while_another_thread_is_inside_the_core_can_call_it(z, core):
    """The thread inside does not exist in the child: the gate is open there."""
    inside, forked = threading.Event(), threading.Event()

    def term(mdl, deriv, atoms):
        inside.set()
        forked.wait()
        return 1.0

    records = Records(z, core, term)
    t = threading.Thread(target=records.energy)
    t.start()
    try:
        inside.wait()
        pid = os.fork()
        if pid == 0:
            os._exit(0 if z.zrv_libraries_rand_seed_get(None) == 0 else 1)
        for _ in range(600):  # a child stuck at the gate is killed, and fails
            done, status = os.waitpid(pid, os.WNOHANG)
            if done:
                break
            time.sleep(0.05)
        else:
            os.kill(pid, signal.SIGKILL)
            done, status = os.waitpid(pid, 0)
    finally:
        forked.set()
        t.join()
        records.free()
    assert os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0
