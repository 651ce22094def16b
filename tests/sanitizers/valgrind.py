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

A block lost at exit is told to be the module's or the interpreter's by what
allocated it, read from memcheck's XML: walking its allocation stack from
malloc outwards, the module's when a frame of this tree's objects (the
module, the peer module, the core) comes before any frame of the
interpreter running Python code; the interpreter's own otherwise (start-up,
import, the parser and compiler, and whatever Python code allocated, even
code that the module called back).  From CPython 3.12 on the interpreter
keeps the strs it interns for ever, some of them at the module's request
(a module dict's keys, PyUnicode_InternFromString): valgrind-interned.supp
names those calls.  Every other error counts, whoever made it.
"""
import concurrent.futures
import os
import pathlib
import re
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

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

# The objects of this tree: the module, the peer module, the core.
OURS = ("_zorvane.", "_zrvpeer.", "libzorvane.so")
# The interpreter's frame that runs Python code (3.10 to 3.13).
RUNS_PYTHON = "_PyEval_EvalFrame"


def frames(error):
    """(object file name, function) of each frame of an error's first stack,
    innermost first."""
    stack = error.find("stack")
    return [(os.path.basename(f.findtext("obj") or ""), f.findtext("fn") or "?")
            for f in (stack.iter("frame") if stack is not None else ())]


def allocated_by(stack):
    """'module' when a frame of this tree's objects comes before any frame
    running Python code, walking out from the allocation; else 'interpreter'."""
    for obj, fn in stack:
        if obj.startswith(OURS):
            return "module"
        if fn.startswith(RUNS_PYTHON):
            return "interpreter"
    return "interpreter"


def judged(xml_file):
    """(errors that count, losses of the interpreter's own, {suppression:
    times used}) in memcheck's XML output; errors that count are (kind,
    innermost frames' functions)."""
    counted, own = [], 0
    root = ET.parse(xml_file).getroot()
    used = {p.findtext("name"): int(p.findtext("count") or 0)
            for p in root.iterfind("suppcounts/pair")}
    for error in root.iter("error"):
        kind, stack = error.findtext("kind") or "?", frames(error)
        if kind.startswith("Leak_") and allocated_by(stack) == "interpreter":
            own += 1
            continue
        counted.append((kind, [fn for _, fn in stack[:12]]))
    return counted, own, used


def environment(stage):
    env = child_env.child_environment(PYTHONMALLOC="malloc_debug", ZORVANE_STAGE=str(stage))
    env["PYTHONPATH"] = os.pathsep.join(p for p in (str(stage), env.get("PYTHONPATH")) if p)
    return env


def under_valgrind(log, stage, args):
    """Runs python ARGS under memcheck; (its exit status, the errors that
    count, or None where memcheck wrote no whole report, the losses of the
    interpreter's own, {suppression: times used})."""
    xml_file = log.with_suffix(".xml")
    proc = subprocess.run(["valgrind", *OPTIONS, f"--log-file={log}", "--xml=yes",
                           f"--xml-file={xml_file}", sys.executable, *args],
                          env=environment(stage), cwd=ROOT, capture_output=True, text=True)
    try:
        return (proc, *judged(xml_file))
    except (OSError, ET.ParseError):
        return proc, None, 0, {}


# A record and a str the module made, both leaked on purpose.
CANARY = ("import ctypes, _zorvane as z; m = z.zrv_model_new(None); "
          "ctypes.pythonapi.Py_IncRef(ctypes.py_object(repr(m)))")


def canary(stage, logs):
    """The leaked record must be reported, naming its constructor, and so must
    the leaked str, whatever the suppressions of the interpreter's strs."""
    _, errors, _, _ = under_valgrind(logs / "canary.log", stage, ["-c", CANARY])
    lost = [fns for kind, fns in errors or () if kind == "Leak_DefinitelyLost"]
    # the core's constructor: its entry, or its body where the entry's call
    # of it is a tail call and leaves no frame of its own
    if not any(re.fullmatch(r"(\w+::)*zrv_model_new(\(.*\))?", fn) for fns in lost
               for fn in fns):
        sys.exit("valgrind: a record leaked on purpose went unreported; the check is blind")
    if not any("PyUnicode_FromFormat" in fns for fns in lost):
        sys.exit("valgrind: a str the module made and leaked on purpose went unreported; "
                 "the check is blind to the module's strs")


def main(argv):
    stage, logs, jobs = pathlib.Path(argv[0]).resolve(), pathlib.Path(argv[1]), int(argv[2])
    rest = argv[3:]
    files, options = (rest[:rest.index("--")], rest[rest.index("--") + 1:]) if "--" in rest \
        else (rest, [])
    logs = logs.resolve()
    logs.mkdir(parents=True, exist_ok=True)
    for old in [*logs.glob("*.log"), *logs.glob("*.xml")]:
        old.unlink()
    start = time.monotonic()
    canary(stage, logs)

    def run(path):
        log = logs / (pathlib.Path(path).stem + ".log")
        began = time.monotonic()
        proc, errors, own, suppressed = under_valgrind(
            log, stage, ["-m", "pytest", "-q", "-p", "no:cacheprovider", *options, path])
        tail = (proc.stdout.strip().splitlines() or ["(no output)"])[-1]
        return path, proc, errors, own, suppressed, tail, time.monotonic() - began

    failed = 0
    used = {}
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for path, proc, errors, own, suppressed, tail, took in pool.map(run, files):
            for name, count in suppressed.items():
                used[name] = used.get(name, 0) + count
            shown = "no whole report" if errors is None else f"{len(errors)} error(s)"
            print(f"valgrind: {path}: {shown}, {own} loss(es) of the interpreter's own; "
                  f"{tail} ({took:.0f} s)")
            if errors != [] or proc.returncode != 0:
                failed += 1
                for kind, fns in (errors or [])[:20]:
                    print(f"  {kind}: " + " < ".join(fns))
                print(proc.stdout[-5000:], proc.stderr[-3000:], sep="\n")
                print(f"  see {logs / (pathlib.Path(path).stem + '.log')}")
    print(f"valgrind: canary leak reported; {len(files)} file(s) in "
          f"{time.monotonic() - start:.0f} s, {failed} with errors or failures; suppressed: "
          + (", ".join(f"{n} x{c}" for n, c in sorted(used.items())) or "nothing"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
