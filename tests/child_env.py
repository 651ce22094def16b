"""The environment of every process the tests and the proof slices start.

Bytecode goes under the build tree (PYTHONPYCACHEPREFIX), never into the
sources: a child writing tests/__pycache__ while the fuzzer watches the tree
would be reported as a file escaping its work directory.
"""
import os
import pathlib

ROOT = pathlib.Path(__file__).resolve().parents[1]
PYCACHE = ROOT / "build" / "pycache"
# Seconds that only a hang reaches: the ceiling of every wait for a child
# process, on a small machine loaded by suites side by side.
HANG = 900

# The dev build of this run's interpreter (the Makefile names it), and the
# stage of the module under test, unless ZORVANE_STAGE names another.
DEV_BUILD = pathlib.Path(os.environ.get("ZORVANE_DEV_BUILD") or ROOT / "build" / "dev")
DEV_STAGE = DEV_BUILD / "stage" / "lib" / "python"
STAGE = pathlib.Path(os.environ.get("ZORVANE_STAGE") or DEV_STAGE)


def keep_bytecode_out_of_the_tree():
    """Sends this process's bytecode, and its children's, under the build tree."""
    import sys

    if sys.pycache_prefix is None:
        sys.pycache_prefix = str(PYCACHE)
    os.environ.setdefault("PYTHONPYCACHEPREFIX", sys.pycache_prefix)


def child_environment(base=None, **extra):
    """`base` (default: this process's environment) with bytecode kept out of
    the tree and `extra` set."""
    env = dict(os.environ if base is None else base)
    env["PYTHONPYCACHEPREFIX"] = os.environ.get("PYTHONPYCACHEPREFIX") or str(PYCACHE)
    env.update(extra)
    return env
