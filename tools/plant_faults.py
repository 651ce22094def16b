"""Plants known faults one at a time in a scratch copy of the tree, rebuilds,
runs the quick suite and reports each fault as caught (by which tests) or
missed, so that anyone can check that the suite still bites.

    python tools/plant_faults.py [--only NAME,...] [--list] [--scratch DIR] [--keep]
                                 [-- PYTEST ARGS]

The copy is a clone of the committed HEAD under a temporary directory
(--scratch names another), built with this tree's .venv; it is deleted at
the end unless --keep. A fault is a text replaced in one file: where the
text no longer occurs exactly once the fault is reported as stale, so that
the list follows the code. The exit status is 1 when a fault is missed, is
caught by none of the tests it names, or is stale.
"""
import argparse
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass

ROOT = pathlib.Path(__file__).resolve().parents[1]
VENV = ROOT / ".venv"


@dataclass(frozen=True)
class Fault:
    name: str
    path: str
    old: str
    new: str
    # tests (pytest node ids, or their start) that must fail with the fault
    caught_by: tuple[str, ...]


FAULTS = [
    Fault("note-one-item-tuple", "src/swig/runtime/errors.cpp",
          '(n == 1 ? ",)" : ")")', '")"',
          ("tests/module/test_errors.py::test_an_argument_error_carries_a_note_naming_the_argument",)),
    Fault("note-whole-long-sequence", "src/swig/runtime/errors.cpp",
          "for (; i < n && length <= kReprLimit; ++i)", "for (; i < n; ++i)",
          ("tests/module/test_errors.py::test_a_note_for_a_long_sequence_shows_only_its_first_items",)),
    Fault("file-methods-run-with-an-exception-pending", "src/swig/bridges/file_bridge.cpp",
          "  if (python_may_run()) return true;\n  *ierr = 1;", "  return true;\n  *ierr = 1;",
          ("tests/module/test_file_bridge.py::test_no_file_method_runs_while_an_exception_is_pending",)),
    Fault("aligner-takes-a-small-positive-opening", "standin/aligner.cpp",
          "!(open <= 0)", "!(open <= 1)",
          ("tests/standin/test_pir_alignments.py::test_the_aligner_refuses_what_it_cannot_do",)),
    Fault("kept-strings-freed", "src/swig/convert/kinds.h",
          "using out_kept_str = string_output<const char, kept_by_core>;",
          "using out_kept_str = string_output<const char, free_deleter>;",
          ("tests/module/test_startup.py::test_kept_strings_are_left_to_the_core",)),
    Fault("float-range-unchecked", "src/swig/convert/scalars.h",
          "return std::fabs(v) <= FLT_MAX || !std::isfinite(v);", "return true;",
          ("tests/module/test_conversions.py::test_float_argument_refused",)),
    Fault("callback-result-length-unchecked", "src/swig/bridges/callback_bridge.cpp",
          "if (PyTuple_GET_SIZE(o) != Py_ssize_t(N)) return fail(type, message);",
          "if (PyTuple_GET_SIZE(o) < Py_ssize_t(N)) return fail(type, message);",
          ("tests/module/test_callback_bridge.py",)),
    Fault("core-error-code-8-as-value-error", "src/swig/runtime/errors.cpp",
          "case 8: return file_format_error;", "case 8: return PyExc_ValueError;",
          ("tests/module/test_errors.py",)),
]


def run(cmd, cwd, **kw):
    return subprocess.run(cmd, cwd=cwd, text=True, capture_output=True, **kw)


def make(scratch, target):
    # This tree's .venv is taken as it is: make neither remakes nor refreshes it.
    return run(["make", "--no-print-directory", "-o", ".venv/.ready",
                "-o", ".venv/.examples-ready", target], scratch)


def quick_suite(scratch, pytest_args):
    env = dict(os.environ, PYTHONPYCACHEPREFIX=str(scratch / "build" / "pycache"),
               ZORVANE_DEV_BUILD=str(scratch / "build" / "dev"))
    proc = subprocess.run([str(VENV / "bin" / "python"), "-m", "pytest", "-q", "--tb=no", "-rf",
                           "-p", "no:cacheprovider", *pytest_args, "tests"],
                          cwd=scratch, env=env, text=True, capture_output=True)
    failed = re.findall(r"^FAILED (\S+)", proc.stdout, re.M)
    # A run the fault ended: the test it was in, the innermost in the
    # interpreter's dump (most recent call first).
    running = re.findall(r'File "[^"]*/(tests/\S+\.py)", line \d+ in (test_\w+)', proc.stderr)
    if running and not failed:
        failed = [f"{running[0][0]}::{running[0][1]} (the run ended in it)"]
    return proc.returncode, failed, proc.stdout[-3000:] + proc.stderr[-2000:]


def plant(scratch, fault):
    path = scratch / fault.path
    text = path.read_text()
    if text.count(fault.old) != 1:
        return False
    path.write_text(text.replace(fault.old, fault.new))
    return True


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--only", help="the faults to plant, by name, comma-separated")
    ap.add_argument("--list", action="store_true", help="list the faults and stop")
    ap.add_argument("--scratch", type=pathlib.Path, help="the scratch directory (default: a new "
                                                         "temporary one)")
    ap.add_argument("--keep", action="store_true", help="keep the scratch copy")
    ap.add_argument("pytest_args", nargs="*", help="more arguments for pytest (after --)")
    args = ap.parse_args(argv[1:])
    faults = FAULTS
    if args.only:
        wanted = args.only.split(",")
        unknown = set(wanted) - {f.name for f in FAULTS}
        if unknown:
            ap.error(f"no such fault: {', '.join(sorted(unknown))}")
        faults = [f for f in FAULTS if f.name in wanted]
    if args.list:
        for f in faults:
            print(f"{f.name}: {f.path}; caught by {', '.join(f.caught_by)}")
        return 0
    if not (VENV / "bin" / "python").exists():
        sys.exit(f"{VENV} is missing: run make build (or make check) first")

    base = args.scratch or pathlib.Path(tempfile.mkdtemp(prefix="zorvane-faults-"))
    scratch = base / "tree"
    try:
        subprocess.run(["git", "clone", "-q", str(ROOT), str(scratch)], check=True)
        (scratch / ".venv").symlink_to(VENV)
        built = make(scratch, "build")
        if built.returncode:
            sys.exit(f"the unchanged copy does not build:\n{built.stdout[-3000:]}{built.stderr[-3000:]}")
        status, failed, tail = quick_suite(scratch, args.pytest_args)
        if status:
            sys.exit(f"the quick suite fails without any fault planted:\n{tail}")
        report, bad = [], 0
        for fault in faults:
            began = time.monotonic()
            if not plant(scratch, fault):
                report.append((fault.name, "stale: its text is not in the file exactly once", ""))
                bad += 1
                continue
            try:
                built = make(scratch, "build")
                if built.returncode:
                    outcome, detail = "caught by the build", ""
                else:
                    status, failed, tail = quick_suite(scratch, args.pytest_args)
                    named = [t for t in failed if t.startswith(fault.caught_by)]
                    if status == 0:
                        outcome, detail, bad = "MISSED", "", bad + 1
                    elif status < 0 or not failed or failed[0].endswith("(the run ended in it)"):
                        outcome = "caught only by ending the run"
                        detail, bad = failed[:1] or tail.strip().splitlines()[-1:], bad + 1
                    elif not named:
                        outcome, detail, bad = "caught, but by none of its tests", failed[:5], bad + 1
                    else:
                        outcome, detail = f"caught by {len(failed)} test(s)", named[:3]
            finally:
                run(["git", "checkout", "-q", "--", fault.path], scratch)
            report.append((fault.name, outcome, f"{detail} ({time.monotonic() - began:.0f} s)"))
            print(f"{fault.name}: {outcome} {detail}", flush=True)
        print("\nfault | outcome | tests")
        for name, outcome, detail in report:
            print(f"{name} | {outcome} | {detail}")
        print(f"{len(faults)} faults planted, {len(faults) - bad} caught by their tests")
        return 1 if bad else 0
    finally:
        if args.keep:
            print(f"the scratch copy stays in {scratch}")
        else:
            shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
