"""The reference-leak check finds a leak and names its test, and passes a
test that leaks nothing; it refuses to measure without a debug build."""
import subprocess
import sys
import textwrap

import pytest

import child_env
import proof_slices
from support import HANG, ROOT

needs_debug = pytest.mark.skipif(not hasattr(sys, "gettotalrefcount"),
                                 reason="the check runs under a debug interpreter")

TESTS = textwrap.dedent("""
    import ctypes

    kept = []

    def test_clean():
        kept.append(object())
        kept.pop()

    def test_takes_a_reference_for_good():
        ctypes.pythonapi.Py_IncRef(ctypes.py_object(object()))

    def test_keeps_growing_a_list():
        kept.append(object())
""")


RELEASE_STAGE = proof_slices.DEV_STAGE


def run_check(tmp_path, *options):
    (tmp_path / "test_sample.py").write_text(TESTS)
    env = child_env.child_environment(
        {"PATH": "/usr/bin:/bin"}, PYTHONPATH=f"{ROOT / 'tests'}:{RELEASE_STAGE}")
    return subprocess.run([sys.executable, "-m", "pytest", "-p", "refleak", "--refleak",
                           "--refleak-warmups=1", "--refleak-runs=3", "-p", "no:cacheprovider",
                           *options, str(tmp_path / "test_sample.py")],
                          cwd=tmp_path, env=env, capture_output=True, text=True, timeout=HANG)


@needs_debug
def test_leaking_tests_fail_by_name_and_clean_ones_pass(tmp_path):
    proc = run_check(tmp_path, "--refleak-modules=")
    assert proc.returncode == 1, proc.stdout + proc.stderr
    leaking = {line.split(" leaks:")[0].split("::")[-1] for line in proc.stdout.splitlines()
               if " leaks: grows" in line}
    assert leaking == {"test_takes_a_reference_for_good", "test_keeps_growing_a_list"}
    assert "1 passed" in proc.stdout


@needs_debug
@pytest.mark.skipif(not RELEASE_STAGE.is_dir(), reason="no release build beside the debug one")
def test_a_module_built_for_the_release_interpreter_is_refused(tmp_path):
    # Debian's debug interpreter imports release modules too, which count
    # no references: measuring them would find nothing.
    proc = run_check(tmp_path, "--refleak-modules=_zorvane", f"--rootdir={tmp_path}")
    out = proc.stdout + proc.stderr
    assert proc.returncode != 0 and "not a debug build" in out, out
    assert "compiled without Py_REF_DEBUG" in out




@needs_debug
def test_a_module_this_interpreter_cannot_import_is_named_not_raised(tmp_path):
    proc = run_check(tmp_path, "--refleak-modules=_zrv_built_for_another_python",
                     f"--rootdir={tmp_path}")
    out = proc.stdout + proc.stderr
    assert proc.returncode != 0 and "not a debug build" in out, out
    assert "_zrv_built_for_another_python cannot be imported by" in out
    assert "Traceback" not in out
