"""Runs the test suite (or any pytest arguments) against a build made with
AddressSanitizer and UndefinedBehaviorSanitizer, and counts what they report.

    run.py STAGE_PYTHON_DIR REPORT_DIR [PYTEST-ARGUMENTS...]

The interpreter itself is not instrumented: the sanitizers' runtime is
preloaded into it, and Python's own allocator is replaced by malloc so that
leak detection sees every block and every pointer to one.  Leak detection
runs in the interpreter that runs the tests; interpreters and compilers that
tests start get memory-error detection only, since some end on purpose with
records alive (one calls every constructor of the module).  First a canary
proves that the build is instrumented and that a record leaked through the
module is reported; then the suite runs, and every report of every process
fails the run.
"""
import os
import pathlib
import re
import subprocess
import sys
import textwrap
import time

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(HERE.parent))
import child_env  # noqa: E402
from bundled import bundled_core  # noqa: E402

# Each module under test must carry both instrumentations.
INSTRUMENTED = ("__asan_init", "__ubsan_handle_")


def runtime_library():
    cc = os.environ.get("CC", "gcc")
    path = subprocess.run([cc, "-print-file-name=libasan.so"], check=True,
                          capture_output=True, text=True).stdout.strip()
    return os.path.realpath(path)


def sanitizer_env(reports, leaks):
    options = {
        "detect_leaks": int(leaks),
        # Tests ask for impossible sizes and expect MemoryError, which needs
        # malloc to fail rather than the process to end.
        "allocator_may_return_null": 1,
        "log_path": str(reports / "asan"),
        "strict_init_order": 1,
        "detect_stack_use_after_return": 1,
    }
    env = child_env.child_environment()
    env.update({
        "LD_PRELOAD": runtime_library(),
        "ASAN_OPTIONS": ":".join(f"{k}={v}" for k, v in options.items()),
        "LSAN_OPTIONS": f"suppressions={HERE / 'lsan.supp'}:print_suppressions=0",
        "UBSAN_OPTIONS": (f"print_stacktrace=1:halt_on_error=1:log_path={reports / 'ubsan'}:"
                          f"suppressions={HERE / 'ubsan.supp'}"),
        "PYTHONMALLOC": "malloc",
    })
    return env


def undefined_symbols(path):
    out = subprocess.run(["nm", "-D", "--undefined-only", str(path)], check=True,
                         capture_output=True, text=True).stdout
    return [line.split()[-1] for line in out.splitlines() if line.strip()]


def check_instrumented(stage):
    core = bundled_core(stage)
    modules = sorted(stage.glob("_*.so")) + [core]
    for path in modules:
        names = undefined_symbols(path)
        for prefix in INSTRUMENTED:
            if not any(n.startswith(prefix) for n in names):
                sys.exit(f"sanitizers: {path} is not instrumented ({prefix}* missing)")
    return modules


def reports_in(directory):
    """(file, kind, first line) of every report the sanitizers wrote."""
    found = []
    for f in sorted(directory.iterdir()):
        text = f.read_text(errors="replace")
        for kind, pattern in (("leak", r"^(Direct|Indirect) leak of .*"),
                              ("memory", r"ERROR: AddressSanitizer: .*"),
                              ("undefined", r"runtime error: .*")):
            for m in re.finditer(pattern, text, re.M):
                found.append((f.name, kind, m.group(0)))
    return found


def canary(stage, reports):
    """A record leaked on purpose must be reported, naming its constructor."""
    probe = reports / "canary"
    probe.mkdir()
    code = textwrap.dedent("""
        import _zorvane as z
        z.zrv_model_new(None)
    """)
    env = sanitizer_env(probe, leaks=True)
    env["PYTHONPATH"] = str(stage)
    subprocess.run([sys.executable, "-c", code], env=env, capture_output=True)
    text = "".join(f.read_text(errors="replace") for f in probe.iterdir())
    if "zrv_model_new" not in text or "leak" not in text:
        sys.exit("sanitizers: a record leaked on purpose went unreported; leak detection is off")


def main(argv):
    stage, reports, args = pathlib.Path(argv[0]).resolve(), pathlib.Path(argv[1]), argv[2:]
    reports = reports.resolve()
    reports.mkdir(parents=True, exist_ok=True)
    for old in reports.glob("**/*"):
        if old.is_file():
            old.unlink()
    for old in sorted(reports.glob("*"), reverse=True):
        old.rmdir()
    modules = check_instrumented(stage)
    canary(stage, reports)
    suite = reports / "suite"
    suite.mkdir()
    env = sanitizer_env(suite, leaks=True)
    env["ZORVANE_STAGE"] = str(stage)
    env["ZRV_CHILD_ASAN_OPTIONS"] = sanitizer_env(suite, leaks=False)["ASAN_OPTIONS"]
    env["PYTHONPATH"] = os.pathsep.join(p for p in (str(HERE), env.get("PYTHONPATH")) if p)
    start = time.monotonic()
    proc = subprocess.run([sys.executable, "-m", "pytest", "-p", "children", "-p",
                           "no:cacheprovider", *args], env=env, cwd=ROOT)
    found = reports_in(suite)
    took = time.monotonic() - start
    print(f"sanitizers: {', '.join(m.name for m in modules)} instrumented; "
          f"canary leak reported; suite ran in {took:.0f} s")
    for name, kind, line in found:
        print(f"  {name}: {kind}: {line}")
    print(f"sanitizers: {len(found)} report(s) (see {suite})")
    return 1 if found or proc.returncode else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
