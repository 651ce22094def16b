"""The suite's own machinery: no process it starts writes bytecode into the
sources, the fuzzer's watch of the tree still catches a file that does, and
the background slices end with an interrupted run."""
import os
import pathlib
import subprocess
import sys
import textwrap

import pytest

import child_env
import fuzzing
import proof_slices
from support import ROOT, STAGE

sys.path.insert(0, str(ROOT / "tests" / "sanitizers"))
import valgrind  # noqa: E402

# Where a child would write the bytecode of a module it imports from tests/.
PRINT_CACHE = ("import importlib.util, sys; "
               "print(importlib.util.cache_from_source(sys.argv[1]))")


@pytest.mark.parametrize("make_env", [
    lambda tmp: child_env.child_environment(),
    lambda tmp: fuzzing.child_environment(str(tmp)),
    lambda tmp: proof_slices.environment("refleaks"),
    lambda tmp: proof_slices.environment("valgrind"),
    lambda tmp: valgrind.environment(STAGE),
], ids=["child_env", "fuzz child", "leak slice", "valgrind slice", "valgrind file"])
def test_children_keep_bytecode_under_the_build_tree(tmp_path, make_env):
    env = make_env(tmp_path)
    env.pop("PYTHONMALLOC", None)
    out = subprocess.run([sys.executable, "-c", PRINT_CACHE, str(ROOT / "tests" / "rows.py")],
                         env=env, capture_output=True, text=True, check=True).stdout.strip()
    assert out.startswith(str(ROOT / "build") + os.sep), out


def test_a_bytecode_write_in_a_fuzz_child_is_caught_by_the_tree_watch(tmp_path, monkeypatch):
    # The watch is of a tree of this test's own: a file planted in the sources
    # would be seen by the watch of every suite running beside this one.
    tree = tmp_path / "tree"
    (tree / "tests").mkdir(parents=True)
    monkeypatch.setattr(fuzzing, "ROOT", tree)
    planted = tree / "tests" / "__pycache__" / "planted.pyc"
    child = tmp_path / "child.py"
    # The child compiles a module of the tree as a child without the bytecode
    # setting would, then reports its function done.
    child.write_text(textwrap.dedent(f"""
        import json, py_compile, sys
        py_compile.compile({str(ROOT / 'tests' / 'rows.py')!r}, cfile={str(planted)!r})
        with open(sys.argv[3], "a") as out:
            out.write(json.dumps({{"function": "zrv_end", "calls": 0, "raised": 0}}) + "\\n")
    """))
    watch = fuzzing.TreeWatch()
    records, crashes = fuzzing.run_group(["zrv_end"], 1, 0, child_env.HANG, sys.executable,
                                         child=child)
    appeared = watch.appeared()
    assert crashes == [] and [r["function"] for r in records] == ["zrv_end"]
    assert str(planted) in appeared


INTERRUPTED = textwrap.dedent("""
    import json, os, signal, time

    import pytest


    @pytest.mark.parametrize("slice_name", ["valgrind"])
    def test_proof_slice(slice_name, slices_running):
        running = slices_running[slice_name]
        with open(os.environ["ZRV_SLICE_PID"], "w") as f:
            f.write(str(running.proc.pid))
        # interrupted once the slice's shell has started its first command
        children = f"/proc/{running.proc.pid}/task/{running.proc.pid}/children"
        for _ in range(int(os.environ["ZRV_HANG"]) * 10):
            if open(children).read().strip():
                break
            time.sleep(0.1)
        # Ctrl-C, whatever the run inherited: a shell's background job starts
        # with SIGINT ignored.
        signal.signal(signal.SIGINT, signal.default_int_handler)
        os.kill(os.getpid(), signal.SIGINT)
        time.sleep(30)
""")


def group_alive(pgid):
    """Whether a process of the group still runs: its zombies, which wait
    for a parent to reap them, do not count."""
    for stat in pathlib.Path("/proc").glob("[0-9]*/stat"):
        try:
            fields = stat.read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[2]) == pgid and fields[0] != "Z":
            return True
    return False


@pytest.mark.skipif(not proof_slices.startable("valgrind", STAGE),
                    reason="the valgrind slice cannot start here (valgrind, the dev build)")
def test_no_process_of_a_slice_outlives_an_interrupted_run(tmp_path):
    # The suite's own conftest starts the real slice for a test of that name.
    (tmp_path / "test_proof_slices.py").write_text(INTERRUPTED)
    pid_file = tmp_path / "slice.pid"
    env = child_env.child_environment(PYTHONPATH=str(ROOT / "tests"),
                                      ZRV_SLICE_PID=str(pid_file), ZRV_HANG=str(child_env.HANG))
    proc = subprocess.run([sys.executable, "-m", "pytest", "-p", "conftest", "-p",
                           "no:cacheprovider", "-q", f"--rootdir={tmp_path}",
                           str(tmp_path / "test_proof_slices.py")],
                          cwd=tmp_path, env=env, capture_output=True, text=True,
                          timeout=child_env.HANG)
    assert proc.returncode == 2 and "KeyboardInterrupt" in proc.stdout, proc.stdout + proc.stderr
    pgid = int(pid_file.read_text())
    assert not group_alive(pgid), subprocess.run(["pgrep", "-a", "-g", str(pgid)],
                                                 capture_output=True, text=True).stdout


def memcheck_error(kind, *frames):
    """An error of memcheck's XML, its stack of (object, function) innermost first."""
    shown = "".join(f"<frame><obj>/x/{obj}</obj><fn>{fn}</fn></frame>" for obj, fn in frames)
    return f"<error><kind>{kind}</kind><stack>{shown}</stack></error>"


MALLOC = ("vgpreload_memcheck-amd64-linux.so", "malloc")
PY = "libpython3.13.so.1.0"
MODULE = "_zorvane.cpython-313-x86_64-linux-gnu.so"


@pytest.mark.parametrize("error, counts", [
    # the module made the str: its frame comes before any Python code's
    (memcheck_error("Leak_DefinitelyLost", MALLOC, (PY, "PyUnicode_FromFormat"),
                    (MODULE, "handle_repr"), (PY, "_PyEval_EvalFrameDefault")), True),
    (memcheck_error("Leak_DefinitelyLost", MALLOC, ("libzorvane.so.11", "zrv_model_new")), True),
    # the compiler's, and Python code's that the module called back
    (memcheck_error("Leak_DefinitelyLost", MALLOC, (PY, "compiler_set_qualname"),
                    (PY, "PyRun_StringFlags"), ("python3.13", "main")), False),
    (memcheck_error("Leak_DefinitelyLost", MALLOC, (PY, "PyUnicode_New"),
                    (PY, "_PyEval_EvalFrameDefault"), (MODULE, "log_callback")), False),
    # any other error counts, whoever made it
    (memcheck_error("InvalidRead", (PY, "unicode_compare"), ("python3.13", "main")), True),
])
def test_valgrind_tells_the_modules_losses_from_the_interpreters(tmp_path, error, counts):
    xml = tmp_path / "report.xml"
    xml.write_text(f"<valgrindoutput><suppcounts><pair><count>3</count><name>a-name</name>"
                   f"</pair></suppcounts>{error}</valgrindoutput>")
    counted, own, used = valgrind.judged(xml)
    assert (len(counted), own) == ((1, 0) if counts else (0, 1))
    assert used == {"a-name": 3}
