"""The module against the binding tools a user would pick instead.

Each case times one operation of ours and of each reference (a statement
run in a loop, so that nothing but the loop is added to it), in interleaved
rounds: ours and the references alternate, so machine noise hits all alike,
and each figure is the best round.  Beside each time stands the operation's
instruction count, from one run of the same statements under callgrind
(less the loop's own instructions and the loading of the call's operands,
so that a ratio compares the calls alone), which machine noise does not
move.
Prints one table, writes it as JSON, then counts the allocations of the
sequence conversions (bench/allocs.py); exits 1 if a target is missed.
Built and run by `make bench`:

    .venv/bin/python bench/run.py [--rounds 7] [--cpu 3] [--json out.json] [-k text]
                                  [--no-counts] [--python PATH]

A case is a few lines in cases() below: a name, our statement, and its
references as {label: (statement, target, time target)}: the target is met
when ours / reference <= target in instructions, the time target when it is
in time (either None, or left out, for none).  `per` divides by the number
of items (or callbacks) one statement handles; `less` is a statement whose
cost every figure of the case leaves out (making the input fresh).  A
reference given as a number is a limit in ns per operation, judged on time.
"""
import argparse
import array
import ast
import ctypes
import io
import json
import os
import pathlib
import platform
import re
import shutil
import subprocess
import sys
import tempfile
import time
import timeit
from dataclasses import dataclass, field

ROOT = pathlib.Path(__file__).resolve().parents[1]
# The builds for this interpreter (make bench names them; --python below).
STAGE = ROOT / os.environ.get("ZRV_BENCH_DEV", "build/dev") / "stage"
BENCH = ROOT / os.environ.get("ZRV_BENCH_BUILD", "build/bench")
sys.path[:0] = [str(STAGE / "lib" / "python"), str(BENCH / "python"), str(ROOT / "bench")]
# Last, so that no test helper shadows a module.
sys.path.append(str(ROOT / "tests"))

import numpy as np  # noqa: E402

import _zorvane as z  # noqa: E402
import _zrvbench_cffi  # noqa: E402
import _zrvbench_cy as cy  # noqa: E402
import _zrvbench_floor as floor  # noqa: E402
import _zrvbench_nb as nb  # noqa: E402
import _zrvbench_pb11 as pb  # noqa: E402
import cffi_build  # noqa: E402
from bundled import bundled_core  # noqa: E402

sys.path.insert(0, str(ROOT / "examples"))
import tour  # noqa: E402

CORE = bundled_core(STAGE / "lib" / "python")

MD_STEPS = 100


@dataclass
class Case:
    name: str
    ours: str
    refs: dict  # label -> (statement or a limit in ns, target, time target)
    per: int = 1  # items (or callbacks) per statement
    same: tuple = ()  # references that must give our result (or exception and message)
    repeat: int = 0  # statements per timing; 0: enough for about 20 ms
    less: str = ""  # a statement whose cost every figure leaves out
    results: dict = field(default_factory=dict)


def targets(ref):
    """A reference's (instruction target, time target)."""
    return (tuple(ref[1:]) + (None, None))[:2]


class Failing(str):
    """A statement that catches what `inner` raises."""
    inner: str


def fails(stmt, exc):
    """A statement that raises exc, caught; a reference must raise as `stmt` does."""
    s = Failing(f"try:\n    {stmt}\nexcept {exc}:\n    pass")
    s.inner = stmt
    return s


# ---- what the statements see --------------------------------------------------

NS = {"z": z, "floor": floor, "nb": nb, "pb": pb, "cy": cy, "np": np, "array": array,
      "fresh": floor.fresh}


def setup(tmp, text=None):
    """What the statements see; the 20 MB text is made unless given (the run
    under callgrind reads the one made for the timed run)."""
    libs = z.zrv_libraries_new(None)
    mdl = z.zrv_model_new(None)
    edat = z.zrv_energy_data_new()
    cd = z.zrv_model_cd_get(mdl)
    floor.learn(libs, z.ZorvaneError)
    cy.learn(libs, z.ZorvaneError)
    NS.update(libs=libs, mdl=mdl, edat=edat, cd=cd, iresatm=z.zrv_coordinates_iresatm_get(cd),
              nothing=object(), nlibs=nb.libraries_at(int(libs)),
              plibs=pb.libraries_at(int(libs)))

    core = ctypes.PyDLL(str(CORE))
    seed = core.zrv_libraries_rand_seed_get
    seed.argtypes, seed.restype = [ctypes.c_void_p], ctypes.c_int
    ffi, abi = cffi_build.ffi_for_abi(str(CORE))
    NS.update(ctypes_seed=seed, addr=int(libs), abi=abi, api=_zrvbench_cffi.lib,
              cptr=ffi.cast("struct zrv_libraries *", int(libs)),
              aptr=_zrvbench_cffi.ffi.cast("struct zrv_libraries *", int(libs)))

    for n in (10, 1000, 1_000_000):
        NS[f"ints{n}"] = list(range(n))
        NS[f"floats{n}"] = list(map(float, range(n)))
        NS[f"ints{n}t"] = tuple(NS[f"ints{n}"])
        NS[f"floats{n}t"] = tuple(NS[f"floats{n}"])
    NS["ascii"] = [f"{i:05d}ABCD" for i in range(10_000)]
    NS["nonascii"] = [f"{i:05d}ÅBÇΔ" for i in range(10_000)]

    big = z.zrv_model_new(None)
    floor.set_natm(big, 1_000_000)
    NS.update(big=big, arr_i=array.array("i", range(1_000_000)),
              arr_f=array.array("f", NS["floats1000000"]))

    # K energy terms: ours, and the same through ctypes callbacks.
    k = NS["K"] = 1000

    def term(model, deriv, atoms):
        return 1.0

    TEVAL = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int,
                             ctypes.c_void_p, ctypes.c_int, ctypes.POINTER(ctypes.c_float),
                             *[ctypes.c_void_p] * 6)

    @TEVAL
    def cterm(data, model, deriv, atoms, n, e, dvx, dvy, dvz, prof, ed, lb):
        e[0] = 1.0
        return 0

    cedat, nedat = z.zrv_energy_data_new(), z.zrv_energy_data_new()
    term_new = core.zrv_energy_term_new
    term_new.argtypes = [ctypes.c_void_p, ctypes.c_int, TEVAL, ctypes.c_void_p,
                         ctypes.c_void_p, ctypes.c_float, ctypes.c_int]
    for i in range(k):
        z.zrv_energy_term_new(edat, i, term, 0.0, 0)
        term_new(int(cedat), i, cterm, None, None, 0.0, 0)
        floor.c_term_new(nedat, i)
    NS.update(term=term, cterm=cterm, cedat=cedat, nedat=nedat, terms=range(k), mobj=None,
              energy_args=([], 0, 0, [0, 0], None, None, 0, [], [], []))

    # The tour's Python energy term on its peptide, and a term that does
    # nothing, each evaluated by molecular dynamics (one evaluation a step).
    pep = tour.read_model(libs, tour.PEPTIDE.read_text())
    patoms = z.zrv_selection_all(pep)
    pull = tour.pull(pep, 0, len(patoms) - 1, 6.0)

    def idle(model, deriv, atoms):
        return (0.0, [0.0] * len(atoms), [0.0] * len(atoms), [0.0] * len(atoms)) if deriv else 0.0

    for name, fn in (("pull", pull), ("idle", idle)):
        e = z.zrv_energy_data_new()
        z.zrv_energy_term_new(e, 0, fn, 0.0, 0)
        NS[f"{name}_edat"] = e
    NS.update(pep=pep, patoms=patoms, pull=pull, idle=idle, mdopt=z.zrv_md_optimizer_new(None),
              md_steps=range(MD_STEPS + 1))

    # 1,000 harmonic restraints on the distances of the peptide's atoms.
    rpep = tour.read_model(libs, tour.PEPTIDE.read_text())
    rsr, n = z.zrv_model_rsr_get(rpep), len(patoms)
    for k in range(1000):
        i, j = k % n, (k * 7 + 1) % n
        z.zrv_restraints_add(rsr, 1, 0, [1], [1], [2], [i, j if j != i else (i + 1) % n],
                             [3.8, 0.1], False)
    NS.update(rpep=rpep, no_terms=z.zrv_energy_data_new())

    # A 20 MB PDB-like text, as a file and as streams.
    path = os.path.join(tmp, "model.pdb")
    if text is None:
        line = "ATOM  {:5d}  CA  ALA A{:4d}    {:8.3f}{:8.3f}{:8.3f}  1.00  0.00           C  \n"
        text = "".join(line.format(i % 100000, i % 10000, i * 0.5, -i * 0.25, i * 0.125)
                       for i in range(20_000_000 // 81))
    with open(path, "w") as f:
        f.write(text)
    NS.update(path=path, bstream=io.BytesIO(text.encode()), sstream=io.StringIO(text))


# ---- the cases --------------------------------------------------------------------

# Targets are on instructions, where machine noise makes time unusable; the
# file bridge has a time target only.  Every ratio names its reference: the
# FASTCALL floor is the cheapest C of the interpreter's fast convention with
# keywords (the convention of the module's private entries); the
# VARARGS+vectorcall floor is the same C under the method table's
# convention, reached through a vectorcall entry written on its function
# object, which the interpreter never specialises.
VARARGS = "VARARGS+vectorcall floor"
SEED_REFS = {
    "FASTCALL floor": ("floor.seed(libs)", 1.05),
    VARARGS: ("floor.seed_v(libs)", None),
    "nanobind": ("nb.seed(nlibs)", 0.7),
    "Cython": ("cy.seed(libs)", 0.85),
    "pybind11": ("pb.seed(plibs)", 0.6),
    "ctypes (argtypes)": ("ctypes_seed(addr)", 0.22),
    "VARARGS floor, parser": ("floor.seed_parser(libs)", None),
    "VARARGS floor, by hand": ("floor.seed_by_hand(libs)", None),
    "cffi ABI": ("abi.zrv_libraries_rand_seed_get(cptr)", None),
    "cffi API": ("api.zrv_libraries_rand_seed_get(aptr)", None),
}

FLOORS = ("FASTCALL floor", VARARGS, "C loop floor")
# Every reference that calls the same core function the same way.
SAME = FLOORS + ("nanobind", "pybind11", "Cython", "ctypes (argtypes)", "cffi ABI", "cffi API",
                 "VARARGS floor, parser", "VARARGS floor, by hand", "nanobind std::vector",
                 "pybind11 std::vector")


def conversions():
    out = []
    for kind, ours, floor_, nb_, tc in (
            ("int[]", "z.zrv_selection_unbuild(None, {s})", "floor.int_array(None, {s})",
             "nb.int_array(None, {s})", "i"),
            ("float[]", "z.zrv_restraints_top_add(None, {s}, [])",
             "floor.fstr_array(None, {s}, [])", "nb.float_array(None, {s}, [])", "f")):
        for n in (10, 1000, 1_000_000):
            for shape, suffix in (("list", ""), ("tuple", "t")):
                s = f"{'ints' if tc == 'i' else 'floats'}{n}{suffix}"
                np_type = "np.int32" if tc == "i" else "np.float32"
                out.append(Case(
                    f"{kind} from a {shape} of {n:,} (per item)", ours.format(s=s), {
                        # Ten items are still mostly the call.
                        "FASTCALL floor": (floor_.format(s=s), 1.25 if n == 10 else 1.08),
                        **({"Cython": (f"cy.int_array(None, {s})", 0.85)} if tc == "i" else {}),
                        "nanobind std::vector": (nb_.format(s=s), 1.2),
                        "array.array": (f"array.array('{tc}', {s})", None),
                        "pybind11 std::vector": (nb_.replace("nb.", "pb.").format(s=s), None),
                        "numpy asarray": (f"np.asarray({s}, dtype={np_type})", None),
                    }, per=n, same=SAME))
    return out


def cases():
    return [
        Case("one handle, int result, positional", "z.zrv_libraries_rand_seed_get(libs)",
             SEED_REFS, same=SAME),
        Case("one handle, int result, by keyword", "z.zrv_libraries_rand_seed_get(libs=libs)", {
            "FASTCALL floor": ("floor.seed(libs=libs)", 1.08),
            VARARGS: ("floor.seed_v(libs=libs)", None),
            "nanobind": ("nb.seed(libs=nlibs)", 0.7),
            "pybind11": ("pb.seed(libs=plibs)", None),
        }, same=SAME),
        Case("handle + int", "z.zrv_random_perturb(libs, 0)",
             {"FASTCALL floor": ("floor.perturb(libs, 0)", 1.05),
              VARARGS: ("floor.perturb_v(libs, 0)", None),
              "nanobind": ("nb.perturb(nlibs, 0)", 0.7),
              "Cython": ("cy.perturb(libs, 0)", 0.85)}, same=SAME),
        Case("field getter", "z.zrv_coordinates_natm_get(cd)",
             {"FASTCALL floor": ("floor.natm_get(cd)", 1.05),
              VARARGS: ("floor.natm_get_v(cd)", None)}, same=SAME),
        Case("element getter", "z.zrv_int1_get(iresatm, 0)",
             {"FASTCALL floor": ("floor.int1_get(iresatm, 0)", 1.05),
              VARARGS: ("floor.int1_get_v(iresatm, 0)", None)}, same=SAME),
        Case("wide row: 3 handles, 2 str, 6 float, 3 int",
             "z.zrv_volume_cavity(mdl, edat, libs, 'cavity.out', 'LONG', 1.0, 5, 1.4, 3.0, 4.0,"
             " 0.5, 1.0, 0, 0)",
             {"FASTCALL floor": ("floor.cavity(mdl, edat, libs, 'cavity.out', 'LONG', 1.0,"
                                 " 5, 1.4, 3.0, 4.0, 0.5, 1.0, 0, 0)", 1.10),
              VARARGS: ("floor.cavity_v(mdl, edat, libs, 'cavity.out', 'LONG', 1.0,"
                        " 5, 1.4, 3.0, 4.0, 0.5, 1.0, 0, 0)", None)}, same=SAME),
        Case("fails: a handle of another kind",
             fails("z.zrv_libraries_rand_seed_get(mdl)", "TypeError"),
             {"FASTCALL floor": (fails("floor.seed(mdl)", "TypeError"), 1.10),
              VARARGS: (fails("floor.seed_v(mdl)", "TypeError"), None)}, same=SAME),
        Case("fails: an object with no handle",
             fails("z.zrv_libraries_rand_seed_get(nothing)", "TypeError"),
             {"FASTCALL floor": (fails("floor.seed(nothing)", "TypeError"), 1.10),
              VARARGS: (fails("floor.seed_v(nothing)", "TypeError"), None)},
             same=SAME),
        Case("fails: a float for an int", fails("z.zrv_random_perturb(libs, 1.5)", "TypeError"),
             {"FASTCALL floor": (fails("floor.perturb(libs, 1.5)", "TypeError"), 1.10),
              VARARGS: (fails("floor.perturb_v(libs, 1.5)", "TypeError"), None)},
             same=SAME),
        Case("fails: a core error (check_for_error)",
             fails("z.zrv_dendrogram(None, 1.0)", "ValueError"),
             {"FASTCALL floor": (fails("floor.dendrogram(None, 1.0)", "ValueError"), 1.10),
              VARARGS: (fails("floor.dendrogram_v(None, 1.0)", "ValueError"), None)},
             same=SAME),
        *conversions(),
        # Cached: the str objects hold their UTF-8 from the first call on.
        *[Case(f"fstr[] of 10,000 {label} codes, cached (per item)",
               f"z.zrv_restraints_top_add(None, [], {s})",
               {"FASTCALL floor": (f"floor.fstr_array(None, [], {s})", 1.2)}, per=10_000,
               same=SAME)
          for label, s in (("ASCII", "ascii"), ("non-ASCII", "nonascii"))],
        # Fresh: new str objects for every call, their making left out.
        Case("fstr[] of 10,000 non-ASCII codes, fresh (per item)",
             "z.zrv_restraints_top_add(None, [], fresh(nonascii))",
             {"FASTCALL floor": ("floor.fstr_array(None, [], fresh(nonascii))", 1.2)},
             per=10_000, same=SAME, less="fresh(nonascii)"),
        Case("output tuple of 1,000,000 ints (per item)", "z.zrv_selection_all(big)",
             {"C loop floor": ("floor.selection_all(big)", 1.05),
              "tuple(array.array)": ("tuple(arr_i)", None)}, per=1_000_000, same=SAME),
        # The floor converts the same int[] input, then builds the same tuples.
        Case("output tuples of 1,000,000 floats (per item)",
             "z.zrv_feature_deriv(None, ints1000000, 0, 0.0)",
             {"C loop floor": ("floor.feature_deriv(None, ints1000000, 0, 0.0)", 1.05),
              "tuple(array.array), 3 times": (
                  "z.zrv_selection_unbuild(None, ints1000000), tuple(arr_f), tuple(arr_f),"
                  " tuple(arr_f)", None)}, per=3_000_000, same=SAME),
        Case("core-to-Python callback: energy of K terms (per call)",
             "z.zrv_energy(mdl, edat, libs, *energy_args)", {
                 "Python loop calling it": ("for _ in terms: term(mobj, False, ())", 1.3),
                 "ctypes CFUNCTYPE": ("z.zrv_energy(mdl, cedat, libs, *energy_args)", 0.33),
                 "a C loop calling it": ("floor.call_k(term, (mobj, False, ()), K)", None),
                 "the core alone, C terms": ("z.zrv_energy(mdl, nedat, libs, *energy_args)", None),
             }, per=1000),
        Case("energy of 1,000 harmonic restraints (per 100 restraints)",
             "z.zrv_energy(rpep, no_terms, libs, patoms, False, False, [0, 99999], 'NO_REPORT',"
             " '', 0, [], [], [])", {"a limit of 10 us": (10_000.0, None, 1.0)}, per=10),
        *[Case(f"Python energy term from the optimiser: {label} (per call)",
               f"z.zrv_md_optimize(mdopt, pep, {name}_edat, libs, patoms, True, 0.0, 0.01, 0.0, 0,"
               f" {MD_STEPS}, [0, 99999], 'FINAL', 0.0, 0.0, 0.0, '')",
               {"Python loop calling it": (f"for _ in md_steps: {name}(None, True, patoms)",
                                           target)}, per=MD_STEPS + 1)
          for label, name, target in (("the tour's pull", "pull", 1.5),
                                      ("a term doing nothing", "idle", None))],
        Case("20 MB text through the file bridge: io.BytesIO",
             "bstream.seek(0); fh = z.zrv_file_open_python(bstream);"
             " z.zrv_libraries_read_libs(libs, fh); z.zrv_file_close(fh)",
             {"the core by name": ("fh = z.zrv_file_open(path, 'r');"
                                   " z.zrv_libraries_read_libs(libs, fh); z.zrv_file_close(fh)",
                                   None, 1.3)}, repeat=1),
        Case("20 MB text through the file bridge: io.StringIO",
             "sstream.seek(0); fh = z.zrv_file_open_python(sstream);"
             " z.zrv_libraries_read_libs(libs, fh); z.zrv_file_close(fh)",
             {"the core by name": ("fh = z.zrv_file_open(path, 'r');"
                                   " z.zrv_libraries_read_libs(libs, fh); z.zrv_file_close(fh)",
                                   None, 2.0)}, repeat=1),
    ]


# ---- timing -----------------------------------------------------------------------


def outcome(stmt):
    """What a statement gives once: its value, or its exception and message."""
    try:
        exec(compile(stmt, "<case>", "exec"), NS)
        return ("ok",)
    except Exception as e:  # noqa: BLE001
        return (type(e).__name__, str(e))


def value_of(stmt):
    """A statement's value, or its exception, message and notes."""
    stmt = getattr(stmt, "inner", stmt)
    try:
        return ("ok", eval(stmt, NS))
    except SyntaxError:
        return outcome(stmt)
    except Exception as e:  # noqa: BLE001
        return (type(e).__name__, str(e), getattr(e, "__notes__", None))


LESS = "(left out)"


def statements(case):
    """Label -> statement: ours, each reference's, and the part left out."""
    stmts = {"ours": case.ours,
             **{label: ref[0] for label, ref in case.refs.items() if isinstance(ref[0], str)}}
    if case.less:
        stmts[LESS] = case.less
    return stmts


def check_same(case):
    ours = value_of(case.ours)
    for label, ref in case.refs.items():
        if label in case.same and isinstance(ref[0], str) and value_of(ref[0]) != ours:
            raise SystemExit(f"{case.name}: {label} does not give our result: "
                             f"{value_of(ref[0])} != {ours}")


def net(case, per_op):
    """Per item, less the part left out; limits as they stand."""
    less = per_op.pop(LESS, 0.0)
    out = {label: (v - less) / case.per for label, v in per_op.items()}
    out.update({label: ref[0] for label, ref in case.refs.items() if not isinstance(ref[0], str)})
    return out


def time_case(case, rounds):
    """ns per operation of each statement: the best of interleaved rounds."""
    timers = {label: timeit.Timer(s, globals=NS) for label, s in statements(case).items()}
    numbers = {}
    for label, t in timers.items():
        if case.repeat:
            numbers[label] = case.repeat
        else:
            n, took = t.autorange()
            numbers[label] = max(1, int(n * 0.02 / took))
    best = {label: float("inf") for label in timers}
    for _ in range(rounds):
        for label, t in timers.items():  # interleaved
            best[label] = min(best[label], t.timeit(numbers[label]) / numbers[label])
    return net(case, {label: b * 1e9 for label, b in best.items()})


# ---- instruction counts -----------------------------------------------------------

def loop_of(stmt):
    """A function running stmt n times, as timeit's loop does."""
    body = "\n".join("        " + line for line in stmt.splitlines())
    ns = {}
    exec(compile(f"def loop(_n):\n    for _i in range(_n):\n{body}\n", "<count>", "exec"), NS, ns)
    return ns["loop"]


def operands_of(stmt):
    """What a statement that is one call does besides the call: its callable
    and arguments loaded, each as a statement of its own (the loop that
    runs it included).  Subtracted from the statement's count, it leaves
    the call alone, which is what a ratio compares; "pass" for any other
    statement, which leaves the loop's own cost out."""
    try:
        tree = ast.parse(getattr(stmt, "inner", stmt))
    except SyntaxError:
        return "pass"
    if len(tree.body) != 1 or not isinstance(tree.body[0], ast.Expr) \
            or not isinstance(tree.body[0].value, ast.Call):
        return "pass"
    call = tree.body[0].value
    parts = [call.func, *call.args, *(k.value for k in call.keywords)]
    if any(isinstance(p, ast.Starred) for p in call.args) or any(k.arg is None
                                                                 for k in call.keywords):
        return "pass"
    return "\n".join(ast.unparse(p) for p in parts)


def count_into(chosen, out):
    """Under callgrind: each statement of each case (index, case) run in a
    loop with collection on, its counts dumped under "index|label|n"; the
    loop of its operands alone (operands_of) beside it, under
    "index|label|n|operands".  Writes which label is which into
    out/labels.json."""
    import gc
    gc.disable()  # as timeit does
    labels = []

    def measure(key, fn, n):
        # Warm: the interpreter specialises a loop's instructions only after
        # some hundred runs; the loop of a statement that is long to run
        # barely sees the difference.
        if n > 1:
            fn(256)
        floor.measure_begin()
        fn(n)
        floor.measure_end(key)

    def took(fn):
        start = time.perf_counter()
        fn(1)
        return time.perf_counter() - start

    for i, case in chosen:
        for label, stmt in statements(case).items():
            fn = loop_of(stmt)
            first = took(fn)  # the first call, whose caches are then warm
            t = took(fn) if first < 0.01 else first
            n = case.repeat or max(1, min(1000, int(0.1 / t)))
            measure(f"{i}|{label}|{n}", fn, n)
            measure(f"{i}|{label}|{n}|operands", loop_of(operands_of(stmt)), n)
            labels.append((i, label, n))
    (out / "labels.json").write_text(json.dumps(labels))


def counts(chosen, python, text, jobs, cpus):
    """{case index: {label: instructions per operation}} from runs of this
    script under callgrind, the cases dealt out to `jobs` processes on
    `cpus` (counts do not depend on where they run); None without
    valgrind."""
    valgrind = shutil.which("valgrind")
    if not valgrind:
        print("no valgrind: instruction targets are judged on time")
        return None
    started = time.perf_counter()
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        (root / "model.pdb").write_text(text)
        runs = []
        for j in range(jobs):
            out = root / f"job{j}"
            out.mkdir()
            share = [(i, c.name) for i, c in enumerate(chosen)][j::jobs]
            (out / "cases.json").write_text(json.dumps(share))
            cmd = [valgrind, "--tool=callgrind", "--collect-atstart=no",
                   f"--callgrind-out-file={out}/cg.out", python, __file__, "--count-into",
                   str(out)]
            runs.append((out, subprocess.Popen(
                cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                preexec_fn=lambda: os.sched_setaffinity(0, cpus))))
        by_case = {}
        for out, run in runs:
            _, err = run.communicate()
            if run.returncode != 0:
                raise SystemExit(f"the run under callgrind failed:\n{err[-3000:]}")
            totals = {}
            for dump in out.glob("cg.out*"):
                text = dump.read_text(errors="replace")
                key = re.search(r"^desc: Trigger: Client Request: (.*)$", text, re.M)
                total = re.search(r"^(?:totals|summary): (\d+)", text, re.M)
                if key and total:
                    totals[key.group(1)] = int(total.group(1))
            for i, label, n in json.loads((out / "labels.json").read_text()):
                per_op = (totals[f"{i}|{label}|{n}"] - totals[f"{i}|{label}|{n}|operands"]) / n
                by_case.setdefault(i, {})[label] = per_op
    print(f"(instruction counts: {time.perf_counter() - started:.0f} s under callgrind,"
          f" {jobs} processes)")
    return {i: net(chosen[i], d) for i, d in by_case.items()}


# ---- the table --------------------------------------------------------------------


def judge(ratio, target):
    return None if target is None or ratio is None else ratio <= target


def table(all_cases, rounds, ins):
    rows, missed = [], 0
    head = (f"{'case':50} {'ours ns':>8} {'ours Ir':>9}  {'reference':26} {'ref ns':>8}"
            f" {'ref Ir':>9} {'t ratio':>7} {'I ratio':>7}  {'target':16} met")
    print(head)
    print("-" * len(head))
    for i, case in enumerate(all_cases):
        check_same(case)
        ns = time_case(case, rounds)
        ir = ins.get(i, {}) if ins is not None else {}
        ours, ours_ir = ns["ours"], ir.get("ours")
        refs = []
        for k, (label, ref) in enumerate(case.refs.items()):
            ins_target, time_target = targets(ref)
            t_ratio = ours / ns[label]
            i_ratio = (ours_ir / ir[label] if ours_ir is not None and label in ir
                       and isinstance(ref[0], str) else None)
            # Without counts, an instruction target is judged on time.
            i_met = judge(i_ratio if ins is not None else t_ratio, ins_target)
            t_met = judge(t_ratio, time_target)
            verdicts = [m for m in (i_met, t_met) if m is not None]
            met = None if not verdicts else all(verdicts)
            missed += met is False
            refs.append({"reference": label, "ns": ns[label],
                         "instructions": None if i_ratio is None else ir[label],
                         "time_ratio": t_ratio, "instruction_ratio": i_ratio,
                         "instruction_target": ins_target, "time_target": time_target,
                         "met": met})
            goal = " ".join(g for g in (
                f"I<={ins_target}" if ins_target is not None else "",
                f"t<={time_target}" if time_target is not None else "") if g)
            if ins_target is not None and ins is None:
                goal += " (t)"
            verdict = "" if met is None else "yes" if met else "NO"
            first = ((case.name, f"{ours:8.2f}", "" if ours_ir is None else f"{ours_ir:9.1f}")
                     if k == 0 else ("", "", ""))
            ref_ir = "" if i_ratio is None else f"{ir[label]:9.1f}"
            print(f"{first[0]:50} {first[1]:>8} {first[2]:>9}  {label:26} {ns[label]:8.2f}"
                  f" {ref_ir:>9} {t_ratio:7.2f} {'' if i_ratio is None else f'{i_ratio:7.2f}':>7}"
                  f"  {goal:16} {verdict}", flush=True)
        rows.append({"case": case.name, "ours_ns": ours, "ours_instructions": ours_ir,
                     "references": refs})
    return rows, missed


def commit():
    try:
        return subprocess.run(["git", "-C", str(ROOT), "rev-parse", "--short", "HEAD"],
                              capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return None


def on_other_python(python, argv):
    """Runs this script on another interpreter, with the builds made for it
    (make bench PYTHON=path makes build/pyX.Y and build/pyX.Y/bench)."""
    version = subprocess.run([python, "-c", "import sys; print('%d.%d' % sys.version_info[:2])"],
                             capture_output=True, text=True, check=True).stdout.strip()
    env = dict(os.environ, ZRV_BENCH_DEV=f"build/py{version}",
               ZRV_BENCH_BUILD=f"build/py{version}/bench")
    for d in (env["ZRV_BENCH_DEV"], env["ZRV_BENCH_BUILD"]):
        if not (ROOT / d).is_dir():
            raise SystemExit(f"no {d}: run make bench PYTHON={python} first")
    os.execve(python, [python, __file__, *argv], env)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--cpu", type=int, help="pin the benchmark to this CPU")
    ap.add_argument("--json", default=str(BENCH / "results.json"))
    ap.add_argument("-k", action="append", default=[],
                    help="only the cases whose name contains this (repeatable: any of them)")
    ap.add_argument("--no-allocs", action="store_true", help="skip the allocation count")
    ap.add_argument("--no-counts", action="store_true", help="skip the instruction counts")
    ap.add_argument("--count-jobs", type=int, default=4,
                    help="processes under callgrind (not pinned)")
    ap.add_argument("--python", help="run on this interpreter (its own builds)")
    ap.add_argument("--count-into", help=argparse.SUPPRESS)
    args, _ = ap.parse_known_args()
    if args.python:
        i = sys.argv.index("--python")
        on_other_python(args.python, sys.argv[1:i] + sys.argv[i + 2:])
    args = ap.parse_args()
    cpus = os.sched_getaffinity(0)
    if args.cpu is not None:
        os.sched_setaffinity(0, {args.cpu})
    with tempfile.TemporaryDirectory() as tmp:
        if args.count_into:
            out = pathlib.Path(args.count_into)
            setup(tmp, (out.parent / "model.pdb").read_text())
            by_name = {c.name: c for c in cases()}
            share = json.loads((out / "cases.json").read_text())
            count_into([(i, by_name[name]) for i, name in share], out)
            return 0
        setup(tmp)
        chosen = [c for c in cases() if not args.k or any(k in c.name for k in args.k)]
        ins = None if args.no_counts else counts(chosen, sys.executable,
                                                 NS["sstream"].getvalue(), args.count_jobs, cpus)
        rows, missed = table(chosen, args.rounds, ins)
    report = {"commit": commit(), "python": platform.python_version(),
              "machine": platform.machine(), "cpu": args.cpu, "rounds": args.rounds,
              "cases": rows}
    if not args.no_allocs:
        env = dict(os.environ, LD_PRELOAD=str(BENCH / "libzrvbench_count_malloc.so"))
        done = subprocess.run([sys.executable, str(ROOT / "bench" / "allocs.py")], env=env,
                              capture_output=True, text=True)
        print("\n" + done.stdout, end="")
        if done.returncode != 0:
            print(done.stderr, end="")
            missed += 1
        report["allocations"] = done.stdout
    pathlib.Path(args.json).write_text(json.dumps(report, indent=1))
    print(f"\n{missed} target(s) missed; written to {args.json}")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
