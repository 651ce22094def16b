"""Runs test files under valgrind memcheck, each file in a process of its
own, several at once, and counts what memcheck reports.

    valgrind.py STAGE_PYTHON_DIR LOG_DIR JOBS TEST_FILE... [-- PYTEST-OPTIONS...]

The interpreter allocates through its debug hooks over malloc
(PYTHONMALLOC=malloc_debug): every block is still the C library's, so
memcheck sees each allocation, overrun and use after free, while the hooks
fill new blocks, which keeps out a false report of CPython 3.11 (a zero
int built without its digit written, read as zero times that digit, after
which every use of the small int 0 looks uninitialised).  Blocks of the
module's own (new, malloc, GLib) are not filled and stay fully checked.
First a canary proves that a record leaked through the module is reported,
and a str the module made; then every error of any file fails the run.
From CPython 3.12 on the interpreter's own interned strs, lost at exit, are
suppressed by valgrind-interned.supp.
"""
import concurrent.futures
import os
import pathlib
import re
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(HERE.parent))
import child_env  # noqa: E402

OPTIONS = ["--tool=memcheck", "--leak-check=full", "--show-leak-kinds=definite",
           "--errors-for-leak-kinds=definite", "--num-callers=40", "-s",
           f"--suppressions={HERE / 'valgrind.supp'}"]
# The interpreter's own interned strings, lost at exit from 3.12 on.
if sys.version_info >= (3, 12):
    OPTIONS.append(f"--suppressions={HERE / 'valgrind-interned.supp'}")

SUMMARY = re.compile(r"ERROR SUMMARY: (\d+) errors")
USED = re.compile(r"used_suppression:\s+(\d+) (\S+)")


def environment(stage):
    env = child_env.child_environment(PYTHONMALLOC="malloc_debug", ZORVANE_STAGE=str(stage))
    env["PYTHONPATH"] = os.pathsep.join(p for p in (str(stage), env.get("PYTHONPATH")) if p)
    return env


def under_valgrind(log, stage, args):
    """Runs python ARGS under memcheck; (its exit status, errors, log text)."""
    proc = subprocess.run(["valgrind", *OPTIONS, f"--log-file={log}", sys.executable, *args],
                          env=environment(stage), cwd=ROOT, capture_output=True, text=True)
    text = log.read_text(errors="replace") if log.exists() else ""
    found = SUMMARY.findall(text)
    errors = int(found[-1]) if found else None
    return proc, errors, text


# A record and a str the module made, both leaked on purpose.
CANARY = ("import ctypes, _zorvane as z; m = z.zrv_model_new(None); "
          "ctypes.pythonapi.Py_IncRef(ctypes.py_object(repr(m)))")


def canary(stage, logs):
    """The leaked record must be reported, naming its constructor, and so must
    the leaked str, whatever the suppressions of the interpreter's strs."""
    _, errors, text = under_valgrind(logs / "canary.log", stage, ["-c", CANARY])
    if not errors or "definitely lost" not in text or "zrv_model_new" not in text:
        sys.exit("valgrind: a record leaked on purpose went unreported; the check is blind")
    if errors < 2 or "PyUnicode_FromFormat" not in text:
        sys.exit("valgrind: a str the module made and leaked on purpose went unreported; "
                 "the check is blind to the module's strs")


def main(argv):
    stage, logs, jobs = pathlib.Path(argv[0]).resolve(), pathlib.Path(argv[1]), int(argv[2])
    rest = argv[3:]
    files, options = (rest[:rest.index("--")], rest[rest.index("--") + 1:]) if "--" in rest \
        else (rest, [])
    logs = logs.resolve()
    logs.mkdir(parents=True, exist_ok=True)
    for old in logs.glob("*.log"):
        old.unlink()
    start = time.monotonic()
    canary(stage, logs)

    def run(path):
        log = logs / (pathlib.Path(path).stem + ".log")
        began = time.monotonic()
        proc, errors, text = under_valgrind(
            log, stage, ["-m", "pytest", "-q", "-p", "no:cacheprovider", *options, path])
        tail = (proc.stdout.strip().splitlines() or ["(no output)"])[-1]
        return path, proc, errors, text, tail, time.monotonic() - began

    failed = 0
    used = {}
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for path, proc, errors, text, tail, took in pool.map(run, files):
            for count, name in USED.findall(text):
                used[name] = used.get(name, 0) + int(count)
            print(f"valgrind: {path}: {errors} error(s); {tail} ({took:.0f} s)")
            if errors != 0 or proc.returncode != 0:
                failed += 1
                print(proc.stdout[-5000:], proc.stderr[-3000:], sep="\n")
                print(f"  see {logs / (pathlib.Path(path).stem + '.log')}")
    print(f"valgrind: canary leak reported; {len(files)} file(s) in "
          f"{time.monotonic() - start:.0f} s, {failed} with errors or failures; suppressed: "
          + (", ".join(f"{n} x{c}" for n, c in sorted(used.items())) or "nothing"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
