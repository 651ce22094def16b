"""Every allocation of a call may fail: for a sample of functions covering
every argument kind, every result and output kind, both bridges and the
views, the n-th allocation that the module makes in the call fails, for
n = 1, 2, ... until the call makes fewer than n.  Each run must succeed or
raise MemoryError, never crash, abort or leak, and the call after it must
do what the call did before.

    python tests/alloc_failure.py [--valgrind LOGDIR] [--json PATH] [--only CASE...]

The allocations are failed by tests/failalloc.c, preloaded into a child
interpreter: the module's own (malloc, calloc, realloc and GLib's, by the
caller's address) and the interpreter's while the call runs (a hook of its
allocators), which the module's objects come from.  Leaks
are looked for by the allocators' counters, each failure point run three
times (a leak grows them every time); under --valgrind, the child runs
under memcheck as the valgrind slice runs the suite, and every definite
leak or memory error fails the run.
"""
import argparse
import ctypes
import gc
import io
import json
import os
import pathlib
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
SOURCE = HERE / "failalloc.c"
REPEATS = 3
WARM_UP = 400
CONFIRM = 50
# Runs of CONFIRM calls that must all grow the counters for a leak: more
# than the interpreter's caches grow by on a failing path.
LEAK_RUNS = 8
# Blocks of one size that the C library's per-thread cache holds.
TCACHE = 7


def build(directory):
    """The preload library, compiled into directory."""
    out = pathlib.Path(directory) / "failalloc.so"
    subprocess.run([os.environ.get("CC", "gcc"), "-shared", "-fPIC", "-O1", "-g", "-o", str(out),
                    str(SOURCE), "-ldl"], check=True)
    return out


# ---- the child ---------------------------------------------------------------

def text_stream():
    """A text stream whose reads deliver more bytes than asked (a read
    counts characters, each two bytes here), so that bytes are left over."""
    return io.StringIO("é" * 40 + "\nline two\n")


def cases(z, core, workdir):
    """name: (setup() -> state, call(state) -> (function, arguments),
    cleanup(state, result)).  The arguments are made before the call, so
    that only the function's call runs with allocations failing."""
    def nothing(*_):
        return None

    def fresh(**records):
        def setup():
            return {k: make() for k, make in records.items()}
        return setup

    def free_all(st, _result=None):
        for k, v in st.items():
            free = FREE.get(k)
            if free and v is not None:
                free(v)

    # the hooks that touch Python objects run with the interpreter lock held
    pycore = ctypes.PyDLL("libzorvane.so.11", mode=os.RTLD_NOLOAD)
    FREE = {"mdl": z.zrv_model_free, "aln": z.zrv_alignment_free, "io": z.zrv_io_data_free,
            "edat": z.zrv_energy_data_free, "fh": lambda fh: z.zrv_file_close(fh)}

    def with_atoms():
        mdl = z.zrv_model_new(None)
        pycore.zrvdev_model_set_atoms(ctypes.c_void_p(int(mdl)), 10, None)
        return mdl

    def text_file():
        return z.zrv_file_open_python(text_stream())

    def filled(fn, call, **records):
        """A case whose core function fills every numeric output."""
        def setup():
            core.fill_outputs(fn, True)
            return fresh(**records)()

        def cleanup(st, result):
            core.fill_outputs(fn, False)
            free_all(st)
        return setup, call, cleanup

    def strings(fn, first, second=None):
        def setup():
            core.set_out_strings(fn, first, second)
            return {}
        return setup

    def forget(st, _result=None):
        # the strings a core keeps for its const slots, until reset
        core.reset()
        free_all(st)

    def term(mdl, deriv, atoms):
        return (1.0, [0.0] * len(atoms), [0.0] * len(atoms), [0.0] * len(atoms)) if deriv \
            else 1.0

    def energy_setup():
        st = fresh(mdl=with_atoms, edat=z.zrv_energy_data_new)()
        z.zrv_energy_term_new(st["edat"], 3, term, 6.0, 1)
        return st

    def logged():
        z.zrv_log_function_set(lambda text: None)
        return {}

    def unlogged(st, result):
        pycore.zrvdev_log_function_clear()

    def remarked():
        st = model()
        z.zrv_model_remark_set(st["mdl"], "a remark é")
        return st

    def written():
        fh = text_file()
        z.zrv_file_write_buffer(fh, "é".encode() * 20)
        return {"fh": fh}

    def close_made(st, fh):
        if fh is not None:
            z.zrv_file_close(fh)

    def free_made(free):
        def cleanup(st, made):
            if made is not None:
                free(made)
            free_all(st)
        return cleanup

    path = str(workdir / "written.txt")
    ints = list(range(40))
    model = fresh(mdl=lambda: z.zrv_model_new(None))
    atoms = fresh(mdl=with_atoms)
    alignment = fresh(aln=lambda: z.zrv_alignment_new(None))
    opened = fresh(fh=text_file)

    def x_of(st):
        return z.zrv_coordinates_x_get(z.zrv_model_cd_get(st["mdl"]))

    c = {
        # results: handles made by the call, whose records must reach Python
        "zrv_model_new": (
            fresh(), lambda st: (z.zrv_model_new, (object(),)), free_made(z.zrv_model_free)),
        "zrv_alignment_new": (
            fresh(), lambda st: (z.zrv_alignment_new, (None,)), free_made(z.zrv_alignment_free)),
        "zrv_io_data_new": (
            fresh(), lambda st: (z.zrv_io_data_new, ()), free_made(z.zrv_io_data_free)),
        # the file bridge: opening a stream and a named file, reads and writes
        "zrv_file_open_python": (
            fresh(), lambda st: (z.zrv_file_open_python, (text_stream(),)), close_made),
        "zrv_file_open": (fresh(), lambda st: (z.zrv_file_open, (path, "w")), close_made),
        "zrv_file_read_buffer": (
            opened, lambda st: (z.zrv_file_read_buffer, (st["fh"], 16)), free_all),
        "zrv_file_write_buffer": (
            opened, lambda st: (z.zrv_file_write_buffer, (st["fh"], "é".encode() * 20)),
            free_all),
        # the core writes what it was given when the file closes
        "zrv_file_close": (written, lambda st: (z.zrv_file_close, (st.pop("fh"),)), nothing),
        "zrv_file_read_line": (
            opened, lambda st: (z.zrv_file_read_line, (st["fh"], "x")), free_all),
        "zrv_file_read_contents": (
            opened, lambda st: (z.zrv_file_read_contents, (st["fh"], None)), free_all),
        # arguments: int[], float[], out int; str[], bool; fixed float[n], bool[n]
        "zrv_restraints_add": (
            atoms, lambda st: (z.zrv_restraints_add, (z.zrv_model_rsr_get(st["mdl"]), 1, 1, [1],
                                                      [1], [2], [1, 2], [1.0, 0.5], 0)),
            free_all),
        "zrv_io_data_set": (
            fresh(io=z.zrv_io_data_new),
            lambda st: (z.zrv_io_data_set, (st["io"], 1, 0, 1, 0, ["a", "bé", "c" * 50])),
            free_all),
        "zrv_io_data_set lone str": (
            fresh(io=z.zrv_io_data_new),
            lambda st: (z.zrv_io_data_set, (st["io"], 1, 0, 1, 0, "dir")), free_all),
        "zrv_energy_data_set": (
            fresh(edat=z.zrv_energy_data_new),
            lambda st: (z.zrv_energy_data_set, (st["edat"], 1.0, 2.0, 3.0, 4.0, 5.0, 1, 2, 3,
                                                1, 0, 1, 0, 1, 0, 1, [1.0, 2.0], [3.0, 4.0],
                                                [True, False, True, False])),
            free_all),
        "zrv_symmetry_define": (
            atoms, lambda st: (z.zrv_symmetry_define, (st["mdl"], [1, 2], [3, 4], [True, False],
                                                       1.0)),
            free_all),
        # fstr[] and fstr[n], str, double
        "zrv_alignment_read": (
            fresh(aln=lambda: z.zrv_alignment_new(None), io=z.zrv_io_data_new, fh=text_file),
            lambda st: (z.zrv_alignment_read, (st["aln"], st["io"], None, ["code1", "codé2"],
                                               "atoms", st["fh"], 0, "PIR", 0)),
            free_all),
        "zrv_saxs_ini": (
            atoms, lambda st: (z.zrv_saxs_ini, (None, st["mdl"], ints, 0.0, 1.0, 10, 2, 1, "heav",
                                                "f", "uniform", 0.5, 0.1, 0.9, "real", 0.3, 0, 5,
                                                0.5, 4, 0.25, 0, 0, 0, 0, 0)),
            free_all),
        # outputs: int[] and float[] arrays, float[n], float[len(x)], str and gboolean
        "zrv_restraints_get": filled(
            "zrv_restraints_get",
            lambda st: (z.zrv_restraints_get, (z.zrv_model_rsr_get(st["mdl"]), 0)),
            mdl=with_atoms),
        "zrv_model_orient": filled(
            "zrv_model_orient", lambda st: (z.zrv_model_orient, (st["mdl"],)), mdl=with_atoms),
        "zrv_feature_deriv": filled(
            "zrv_feature_deriv", lambda st: (z.zrv_feature_deriv, (st["mdl"], ints[:12], 1, 0.5)),
            mdl=with_atoms),
        "zrv_file_prep": (
            strings("zrv_file_prep", "prepared é"), lambda st: (z.zrv_file_prep, ("name", "r")),
            forget),
        "zrv_ga341libs_get": (
            strings("zrv_ga341libs_get", "one", "two"), lambda st: (z.zrv_ga341libs_get, ()),
            forget),
        "zrv_bindir_get": (
            strings("zrv_bindir_get", "/bin/é"), lambda st: (z.zrv_bindir_get, ()), forget),
        # results: bool, float, kept str
        "zrv_alnsequence_has_structure": (
            alignment, lambda st: (z.zrv_alnsequence_has_structure, (st["aln"], 0)), free_all),
        "zrv_alignment_comment_get": (
            lambda: dict(strings("zrv_alignment_comment_get", "comment é")(), **alignment()),
            lambda st: (z.zrv_alignment_comment_get, (st["aln"], 0)), forget),
        # the callback bridge: a log function, an energy term the energy runs
        "zrv_log_function_set": (
            fresh(), lambda st: (z.zrv_log_function_set, (lambda text: None,)), unlogged),
        "zrv_log_write": (logged, lambda st: (z.zrv_log_write, ("a line é\n",)), unlogged),
        "zrv_energy_term_new": (
            fresh(edat=z.zrv_energy_data_new),
            lambda st: (z.zrv_energy_term_new, (st["edat"], 2, term, 6.0, 1)), free_all),
        "zrv_energy": (
            energy_setup,
            lambda st: (z.zrv_energy, (st["mdl"], st["edat"], None, [1, 2], 0, 0, [0, 9], "", "",
                                       0, [], [], [])),
            free_all),
        # members and views
        "zrv_model_remark_set": (
            model, lambda st: (z.zrv_model_remark_set, (st["mdl"], "remark é" * 30)), free_all),
        "zrv_model_remark_get": (
            remarked, lambda st: (z.zrv_model_remark_get, (st["mdl"],)), free_all),
        "zrv_model_cd_get": (model, lambda st: (z.zrv_model_cd_get, (st["mdl"],)), free_all),
        "zrv_model_seq_id_set": (
            model, lambda st: (z.zrv_model_seq_id_set, (st["mdl"], 0.5)), free_all),
        "zrv_float1_get": (atoms, lambda st: (z.zrv_float1_get, (x_of(st), 0)), free_all),
        "zrv_float1_pt": (atoms, lambda st: (z.zrv_float1_pt, (x_of(st),)), free_all),
    }
    return c


# The cases whose calls allocate nothing (arrays of fixed length live in
# the call's own state, references are only counted, results are shared
# objects, the core keeps written bytes until the file closes): each must
# still return as it did.
NO_ALLOCATION = {"zrv_file_write_buffer", "zrv_energy_data_set", "zrv_alnsequence_has_structure",
                 "zrv_log_function_set", "zrv_energy_term_new", "zrv_model_seq_id_set"}

# A case that leaks a block of the C heap whenever its call fails, run only
# when named: it proves that the leak checks find a leak.
CANARY = "canary"


def canary_case(z):
    libc = ctypes.CDLL(None)
    libc.malloc.restype = ctypes.c_void_p

    def cleanup(st, made):
        if made is None:
            libc.malloc(64)
        else:
            z.zrv_model_free(made)
    return (dict, lambda st: (z.zrv_model_new, (None,)), cleanup)


def child(names, json_out, preload):
    import _zorvane as z
    import support

    # called with the interpreter's lock held: the call runs Python code
    lib = ctypes.PyDLL(str(preload))
    lib.failalloc_call.argtypes = [ctypes.c_char_p, ctypes.c_long, ctypes.py_object,
                                   ctypes.py_object]
    lib.failalloc_call.restype = ctypes.py_object
    lib.failalloc_seen.restype = ctypes.c_long
    if not lib.failalloc_hook_python():
        raise SystemExit("failalloc: the interpreter's allocators could not be hooked")
    module = os.path.realpath(z.__file__).encode()
    core = support.Core(support.core_library())
    # files the calls write land beside the report, in the parent's
    # temporary directory
    workdir = pathlib.Path(json_out).parent / "work"
    workdir.mkdir()
    os.chdir(workdir)
    table = cases(z, core, workdir)
    names = names or list(table)
    table[CANARY] = canary_case(z)
    counted = support.PYTHON_BLOCKS_COUNTED and support.C_HEAP_COUNTED

    def attempt(case, n=0, cleared=False):
        setup, call, cleanup = table[case]
        st = setup()
        if cleared:
            # A full collection empties the interpreter's free lists, which
            # would otherwise serve some of the call's objects without an
            # allocation to fail.
            gc.collect()
        result, outcome = None, "returned"
        try:
            fn, args = call(st)
            result = lib.failalloc_call(module, n, fn, args) if n else fn(*args)
        except BaseException as e:  # noqa: B902 - each outcome is reported
            outcome = f"{type(e).__name__}: {e}"
        seen = lib.failalloc_seen() if n else 0
        hit = bool(lib.failalloc_failed()) if n else False
        cleanup(st, result)
        del result
        return outcome, seen, hit

    def counters():
        gc.collect()
        return support.c_heap_in_use(), sys.getallocatedblocks()

    def leak_of(name, n):
        """What CONFIRM calls failing at allocation n leaked, or None.  Some
        of the interpreter's caches grow for hundreds of calls, on the
        failing path too, by a block now and then, and the first few small
        blocks leaked come from the C library's per-thread cache, which its
        counters count as in use already, but they stop: a leak grows the
        counters by a block or more on each call, in every run of calls."""
        before = counters()
        for _ in range(CONFIRM):
            attempt(name, n)
        after = counters()
        report["calls"] += CONFIRM
        heap, blocks = after[0] - before[0], after[1] - before[1]
        if heap >= 16 * (CONFIRM - TCACHE) or blocks >= CONFIRM:
            return (f"{CONFIRM} calls grew the C heap by {heap} bytes, the interpreter's "
                    f"blocks by {blocks}")
        return None

    report = {"sample": [n for n in table if n != CANARY], "cases": {}, "calls": 0,
              "failure_points": 0, "faults": []}
    for name in names:
        print(f"alloc_failure: {name}", file=sys.stderr, flush=True)  # names a crash's case
        # Fills the caches the call fills: some of the interpreter's fill
        # over a hundred calls and more.  Where the counters do not count
        # (memcheck, the sanitizers), the leak checker needs no warm-up.
        for _ in range(WARM_UP if counted else 1):
            attempt(name)
        expected, _, _ = attempt(name)
        n, points = 0, 0
        while True:
            n += 1
            for _ in range(REPEATS):
                outcome, seen, hit = attempt(name, n, cleared=True)
                report["calls"] += 1
            if not hit:
                # the call made fewer than n allocations: it ran unharmed
                if outcome != expected:
                    report["faults"].append(f"{name}: unharmed, {outcome!r} where "
                                            f"{expected!r} was expected")
                break
            points += 1
            if outcome != expected and not outcome.startswith("MemoryError"):
                report["faults"].append(f"{name}, allocation {n} failing: {outcome}")
            if counted:
                # a run of calls that leaks nothing ends the look
                leaks = [leak_of(name, n)]
                while leaks[-1] and len(leaks) < LEAK_RUNS:
                    leaks.append(leak_of(name, n))
                leak = leaks[-1]
                if leak:
                    report["faults"].append(f"{name}, allocation {n} failing: {leak}")
            after, _, _ = attempt(name)
            report["calls"] += 1
            if after != expected:
                report["faults"].append(f"{name}: after allocation {n} failed, {after!r} "
                                        f"where {expected!r} was expected")
        report["cases"][name] = {"failure_points": points, "outcome": expected}
        report["failure_points"] += points
    pathlib.Path(json_out).write_text(json.dumps(report, indent=1))


# ---- the parent --------------------------------------------------------------

def run(names=None, valgrind_logs=None, stage=None):
    """Runs the sample (all cases, or those named) in a child; the report:
    calls, failure points, faults, the child's exit status and output."""
    import child_env

    stage = pathlib.Path(stage or child_env.STAGE)
    with tempfile.TemporaryDirectory() as tmp:
        preload = build(tmp)
        out = pathlib.Path(tmp) / "report.json"
        args = [str(pathlib.Path(__file__).resolve()), "--child", str(out), str(preload),
                *(names or [])]
        env = child_env.child_environment(
            PYTHONPATH=os.pathsep.join([str(stage), str(HERE)]), ZORVANE_STAGE=str(stage))
        # Before the sanitizers' runtime where it is preloaded, whose malloc
        # would otherwise be found first; the allocations then reach it.
        env["LD_PRELOAD"] = " ".join(p for p in (str(preload), env.get("LD_PRELOAD")) if p)
        if "ASAN_OPTIONS" in env:
            env["ASAN_OPTIONS"] += ":verify_asan_link_order=0"
        if valgrind_logs:
            sys.path.insert(0, str(HERE / "sanitizers"))
            import valgrind

            log = pathlib.Path(valgrind_logs) / "alloc_failure.log"
            saved = dict(os.environ)
            os.environ.update(env)
            try:
                proc, errors, _ = valgrind.under_valgrind(log, stage, args)
            finally:
                os.environ.clear()
                os.environ.update(saved)
        else:
            proc = subprocess.run([sys.executable, *args], env=env, capture_output=True,
                                  text=True, timeout=1800)
            errors = None
        report = json.loads(out.read_text()) if out.exists() else {"faults": []}
    report["status"], report["stderr"], report["memcheck_errors"] = \
        proc.returncode, proc.stderr, errors
    return report


def main(argv):
    if argv and argv[0] == "--child":
        return child(argv[3:], argv[1], argv[2])
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--valgrind", metavar="LOGDIR")
    p.add_argument("--json")
    p.add_argument("--only", nargs="+")
    a = p.parse_args(argv)
    report = run(a.only, a.valgrind)
    if a.json:
        pathlib.Path(a.json).write_text(json.dumps(report, indent=1))
    print(f"allocation failure: {len(report.get('cases', {}))} functions, "
          f"{report.get('calls', 0)} calls, {report.get('failure_points', 0)} failure points; "
          f"child exit {report['status']}, {len(report['faults'])} faults"
          + (f", {report['memcheck_errors']} memcheck errors" if a.valgrind else ""))
    for fault in report["faults"]:
        print("  " + fault)
    if report["status"] != 0:
        print(report["stderr"][-4000:])
    ok = report["status"] == 0 and not report["faults"] and not report.get("memcheck_errors")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
