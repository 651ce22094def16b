"""The module in subinterpreters that share the main interpreter's lock,
where it may arrive without its initialisation running there: what it keeps
of an interpreter must be that interpreter's."""
import subprocess
import sys

import pytest

import child_env
from support import STAGE

# Each run in a new legacy subinterpreter, after the main interpreter
# imported the module: a text stream of that interpreter is told to be one.
IN_SUBINTERPRETERS = """
import sys
import _zorvane
try:
    import _interpreters as interps
    def legacy():
        return interps.create(interps.new_config("legacy"))
except ImportError:
    import _xxsubinterpreters as interps
    def legacy():
        return interps.create(isolated=False)

CODE = '''
import io, _zorvane as z
try:
    fh = z.zrv_file_open_python(io.StringIO("text\\\\n"))
    print("read", z.zrv_file_read_buffer(fh, 5), flush=True)
    z.zrv_file_close(fh)
    fh = z.zrv_file_open_python(io.BytesIO(b"data\\\\n"))
    print("read", z.zrv_file_read_buffer(fh, 5), flush=True)
    z.zrv_file_close(fh)
except Exception as e:
    print("failed", type(e).__name__, e, flush=True)
'''
for run in range(int(sys.argv[1])):
    n = legacy()
    interps.run_string(n, CODE)
    interps.destroy(n)
"""

RUNS = 24


def test_a_legacy_subinterpreter_tells_its_text_streams_from_binary_ones():
    env = child_env.child_environment(PYTHONPATH=str(STAGE))
    proc = subprocess.run([sys.executable, "-c", IN_SUBINTERPRETERS, str(RUNS)], env=env,
                          capture_output=True, text=True, timeout=300)
    assert proc.returncode == 0, proc.stderr[-3000:]
    assert proc.stdout.splitlines() == ["read [True, b'text\\n']", "read [True, b'data\\n']"] * RUNS
