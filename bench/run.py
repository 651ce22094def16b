"""The module against the binding tools a user would pick instead.

Each case times one operation of ours and of each reference (a statement
run in a loop, so that nothing but the loop is added to it), in interleaved
rounds: ours and the references alternate, so machine noise hits all alike,
and each figure is the best round.  A reference with a target is met when
ours / reference <= target.  Prints one table, writes it as JSON, then
counts the allocations of the sequence conversions (bench/allocs.py);
exits 1 if a target is missed.  Built and run by `make bench`:

    .venv/bin/python bench/run.py [--rounds 7] [--cpu 3] [--json out.json] [-k text]

A case is a few lines in cases() below: a name, our statement, and its
references as {label: (statement, target or None)}; `per` divides the time
by the number of items (or callbacks) one statement handles.  A reference
given as a number is a limit: our ns per operation over it.
"""
import argparse
import array
import ctypes
import io
import json
import os
import pathlib
import platform
import subprocess
import sys
import tempfile
import timeit
from dataclasses import dataclass, field

ROOT = pathlib.Path(__file__).resolve().parents[1]
STAGE = ROOT / "build" / "dev" / "stage"
BENCH = ROOT / "build" / "bench"
sys.path[:0] = [str(STAGE / "lib" / "python"), str(BENCH / "python"), str(ROOT / "bench")]
CORE = STAGE / "lib" / "x86_64-intel8" / "libzorvane.so.11"

import numpy as np  # noqa: E402

import _zorvane as z  # noqa: E402
import _zrvbench_cffi  # noqa: E402
import _zrvbench_floor as floor  # noqa: E402
import _zrvbench_nb as nb  # noqa: E402
import _zrvbench_pb11 as pb  # noqa: E402
import cffi_build  # noqa: E402

sys.path.insert(0, str(ROOT / "examples"))
import tour  # noqa: E402

MD_STEPS = 100


@dataclass
class Case:
    name: str
    ours: str
    refs: dict  # label -> (statement or a limit in ns, target or None)
    per: int = 1  # items (or callbacks) per statement
    same: tuple = ()  # references that must give our result (or exception and message)
    repeat: int = 0  # statements per timing; 0: enough for about 20 ms
    results: dict = field(default_factory=dict)


class Failing(str):
    """A statement that catches what `inner` raises."""
    inner: str


def fails(stmt, exc):
    """A statement that raises exc, caught; a reference must raise as `stmt` does."""
    s = Failing(f"try:\n    {stmt}\nexcept {exc}:\n    pass")
    s.inner = stmt
    return s


# ---- what the statements see --------------------------------------------------

NS = {"z": z, "floor": floor, "nb": nb, "pb": pb, "np": np, "array": array}


def setup(tmp):
    libs = z.zrv_libraries_new(None)
    mdl = z.zrv_model_new(None)
    edat = z.zrv_energy_data_new()
    cd = z.zrv_model_cd_get(mdl)
    floor.learn(libs, z.ZorvaneError)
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
        NS[f"floats{n}"] = [float(i) for i in range(n)]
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
    line = "ATOM  {:5d}  CA  ALA A{:4d}    {:8.3f}{:8.3f}{:8.3f}  1.00  0.00           C  \n"
    text = "".join(line.format(i % 100000, i % 10000, i * 0.5, -i * 0.25, i * 0.125)
                   for i in range(20_000_000 // 81))
    path = os.path.join(tmp, "model.pdb")
    with open(path, "w") as f:
        f.write(text)
    NS.update(path=path, bstream=io.BytesIO(text.encode()), sstream=io.StringIO(text))


# ---- the cases --------------------------------------------------------------------

SEED_REFS = {
    "FASTCALL floor": ("floor.seed(libs)", 1.25),
    "nanobind": ("nb.seed(nlibs)", 1.0),
    "pybind11": ("pb.seed(plibs)", 0.6),
    "ctypes (argtypes)": ("ctypes_seed(addr)", 0.25),
    "VARARGS floor, parser": ("floor.seed_parser(libs)", None),
    "VARARGS floor, by hand": ("floor.seed_by_hand(libs)", None),
    "cffi ABI": ("abi.zrv_libraries_rand_seed_get(cptr)", None),
    "cffi API": ("api.zrv_libraries_rand_seed_get(aptr)", None),
}

FLOORS = ("FASTCALL floor", "hand-written FASTCALL")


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
                        "FASTCALL floor": (floor_.format(s=s), 1.0),
                        "nanobind std::vector": (nb_.format(s=s), 1.2),
                        "array.array": (f"array.array('{tc}', {s})", 0.3),
                        "pybind11 std::vector": (nb_.replace("nb.", "pb.").format(s=s), None),
                        "numpy asarray": (f"np.asarray({s}, dtype={np_type})", None),
                    }, per=n, same=FLOORS))
    return out


def cases():
    return [
        Case("one handle, int result, positional", "z.zrv_libraries_rand_seed_get(libs)",
             SEED_REFS, same=FLOORS),
        Case("one handle, int result, by keyword", "z.zrv_libraries_rand_seed_get(libs=libs)", {
            "FASTCALL floor": ("floor.seed(libs=libs)", 1.4),
            "nanobind": ("nb.seed(libs=nlibs)", 1.0),
            "pybind11": ("pb.seed(libs=plibs)", None),
        }, same=FLOORS),
        Case("handle + int", "z.zrv_random_perturb(libs, 0)",
             {"FASTCALL floor": ("floor.perturb(libs, 0)", 1.25),
              "nanobind": ("nb.perturb(nlibs, 0)", None)}, same=FLOORS),
        Case("field getter", "z.zrv_coordinates_natm_get(cd)",
             {"FASTCALL floor": ("floor.natm_get(cd)", 1.25)}, same=FLOORS),
        Case("element getter", "z.zrv_int1_get(iresatm, 0)",
             {"FASTCALL floor": ("floor.int1_get(iresatm, 0)", 1.25)}, same=FLOORS),
        Case("wide row: 3 handles, 2 str, 6 float, 3 int",
             "z.zrv_volume_cavity(mdl, edat, libs, 'cavity.out', 'LONG', 1.0, 5, 1.4, 3.0, 4.0,"
             " 0.5, 1.0, 0, 0)",
             {"hand-written FASTCALL": ("floor.cavity(mdl, edat, libs, 'cavity.out', 'LONG', 1.0,"
                                        " 5, 1.4, 3.0, 4.0, 0.5, 1.0, 0, 0)", 1.2)}, same=FLOORS),
        Case("fails: a handle of another kind",
             fails("z.zrv_libraries_rand_seed_get(mdl)", "TypeError"),
             {"FASTCALL floor": (fails("floor.seed(mdl)", "TypeError"), 1.15)}, same=FLOORS),
        Case("fails: an object with no handle",
             fails("z.zrv_libraries_rand_seed_get(nothing)", "TypeError"),
             {"FASTCALL floor": (fails("floor.seed(nothing)", "TypeError"), 1.15)},
             same=FLOORS),
        Case("fails: a float for an int", fails("z.zrv_random_perturb(libs, 1.5)", "TypeError"),
             {"FASTCALL floor": (fails("floor.perturb(libs, 1.5)", "TypeError"), 1.15)},
             same=FLOORS),
        Case("fails: a core error (check_for_error)",
             fails("z.zrv_dendrogram(None, 1.0)", "ValueError"),
             {"FASTCALL floor": (fails("floor.dendrogram(None, 1.0)", "ValueError"), 1.15)},
             same=FLOORS),
        *conversions(),
        *[Case(f"fstr[] of 10,000 {label} codes (per item)",
               f"z.zrv_restraints_top_add(None, [], {s})",
               {"FASTCALL floor": (f"floor.fstr_array(None, [], {s})", 1.2)}, per=10_000, same=FLOORS)
          for label, s in (("ASCII", "ascii"), ("non-ASCII", "nonascii"))],
        Case("output tuple of 1,000,000 ints (per item)", "z.zrv_selection_all(big)",
             {"tuple(array.array)": ("tuple(arr_i)", 1.0)}, per=1_000_000),
        # Our three float tuples beside our own int[] conversion of the same
        # input, so that the ratio compares the tuples.
        Case("output tuples of 1,000,000 floats (per item)",
             "z.zrv_feature_deriv(None, ints1000000, 0, 0.0)",
             {"tuple(array.array), 3 times": (
                 "z.zrv_selection_unbuild(None, ints1000000), tuple(arr_f), tuple(arr_f),"
                 " tuple(arr_f)", 1.0)}, per=3_000_000),
        Case("core-to-Python callback: energy of K terms (per call)",
             "z.zrv_energy(mdl, edat, libs, *energy_args)", {
                 "Python loop calling it": ("for _ in terms: term(mobj, False, ())", 1.3),
                 "ctypes CFUNCTYPE": ("z.zrv_energy(mdl, cedat, libs, *energy_args)", 0.33),
                 "a C loop calling it": ("floor.call_k(term, (mobj, False, ()), K)", None),
                 "the core alone, C terms": ("z.zrv_energy(mdl, nedat, libs, *energy_args)", None),
             }, per=1000),
        Case("energy of 1,000 harmonic restraints (per 100 restraints)",
             "z.zrv_energy(rpep, no_terms, libs, patoms, False, False, [0, 99999], 'NO_REPORT',"
             " '', 0, [], [], [])", {"a limit of 10 us": (10_000.0, 1.0)}, per=10),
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
                                   1.3)}, repeat=1),
        Case("20 MB text through the file bridge: io.StringIO",
             "sstream.seek(0); fh = z.zrv_file_open_python(sstream);"
             " z.zrv_libraries_read_libs(libs, fh); z.zrv_file_close(fh)",
             {"the core by name": ("fh = z.zrv_file_open(path, 'r');"
                                   " z.zrv_libraries_read_libs(libs, fh); z.zrv_file_close(fh)",
                                   2.0)}, repeat=1),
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


def run_case(case, rounds):
    stmts = {"ours": case.ours,
             **{label: s for label, (s, _) in case.refs.items() if isinstance(s, str)}}
    limits = {label: s for label, (s, _) in case.refs.items() if not isinstance(s, str)}
    for label in case.same:
        if label in case.refs and value_of(stmts[label]) != value_of(case.ours):
            raise SystemExit(f"{case.name}: {label} does not give our result: "
                             f"{value_of(stmts[label])} != {value_of(case.ours)}")
    timers = {label: timeit.Timer(s, globals=NS) for label, s in stmts.items()}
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
    return {**{label: b * 1e9 / case.per for label, b in best.items()}, **limits}


def table(all_cases, rounds):
    rows, missed = [], 0
    head = f"{'case':52} {'ours ns':>9}  {'reference':26} {'ref ns':>9} {'ratio':>6} {'target':>7}  met"
    print(head)
    print("-" * len(head))
    for case in all_cases:
        ns = run_case(case, rounds)
        ours = ns["ours"]
        refs = []
        for i, (label, (_, target)) in enumerate(case.refs.items()):
            ratio = ours / ns[label]
            met = None if target is None else ratio <= target
            missed += met is False
            refs.append({"reference": label, "ns": ns[label], "ratio": ratio, "target": target,
                         "met": met})
            first = (case.name, f"{ours:.2f}") if i == 0 else ("", "")
            goal = "" if target is None else f"<= {target}"
            verdict = "" if met is None else "yes" if met else "NO"
            print(f"{first[0]:52} {first[1]:>9}  {label:26} {ns[label]:9.2f} {ratio:6.2f} "
                  f"{goal:>7}  {verdict}", flush=True)
        rows.append({"case": case.name, "ours_ns": ours, "references": refs})
    return rows, missed


def commit():
    try:
        return subprocess.run(["git", "-C", str(ROOT), "rev-parse", "--short", "HEAD"],
                              capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return None


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--cpu", type=int, help="pin the benchmark to this CPU")
    ap.add_argument("--json", default=str(BENCH / "results.json"))
    ap.add_argument("-k", default="", help="only the cases whose name contains this")
    ap.add_argument("--no-allocs", action="store_true", help="skip the allocation count")
    args = ap.parse_args()
    if args.cpu is not None:
        os.sched_setaffinity(0, {args.cpu})
    with tempfile.TemporaryDirectory() as tmp:
        setup(tmp)
        chosen = [c for c in cases() if args.k in c.name]
        rows, missed = table(chosen, args.rounds)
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
