"""The soak run: one workload, round after round, with flat memory and the
same results every round.

    python tests/soak.py [--rounds N] [--warmup N]

A round reads a profile from a Python text stream and from a file opened by
name, writes it back through both, appends a model to an alignment and
reads what the alignment's records hold, runs Python callables as the
core's log sink and as energy terms and similarity functions registered and
released, and reads and writes record members.  Every round's results must
equal the first round's.

Memory is judged by its trend, not its level: after the warm-up, the
rounds are cut into windows, and the interpreter's allocated blocks, the C
heap in use and the resident set are measured at each window's end.  A
leak grows memory in every window; the interpreter's own caches (its
attribute cache keeps alive the last name looked up in each of its
entries, chosen by the name's address; dicts resize) grow in steps and
fill up, so some window grows by less than the floor.
A measure that grew by more than its floor in every window is a leak.

A round also minimises the tour's peptide as the tour does (a Python
energy term, a core restraint, conjugate gradients reporting through a
Python action, the core's log to a Python function).  Each step of STEPS
is a function of (z, scene) returning what it saw.
"""
import argparse
import array
import contextlib
import functools
import gc
import importlib.util
import io
import json
import os
import pathlib
import sys
import tempfile
import time

import support
from support import STAGE

HERE = pathlib.Path(__file__).resolve().parent

PROFILE = "zorvane-profile 1\ncounts 3 12\n1abc structureX\n2def sequence\n- -\n"


class Scene:
    """The records of one round, freed at its end."""

    def __init__(self, z, workdir):
        self.z, self.workdir = z, workdir
        self.libs = z.zrv_libraries_new(None)
        self.prf = z.zrv_profile_new(None)
        self.aln = z.zrv_alignment_new(None)
        self.mdl = z.zrv_model_new(None)
        self.edat = z.zrv_energy_data_new()

    def close(self):
        z = self.z
        z.zrv_energy_data_free(self.edat)
        z.zrv_model_free(self.mdl)
        z.zrv_alignment_free(self.aln)
        z.zrv_profile_free(self.prf)
        z.zrv_libraries_free(self.libs)


def profile_through_streams(z, s):
    fh = z.zrv_file_open_python(io.StringIO(PROFILE))
    z.zrv_profile_read_text(s.prf, s.libs, fh)
    z.zrv_file_close(fh)
    out = io.StringIO()
    fh = z.zrv_file_open_python(out)
    z.zrv_profile_write_text(s.prf, s.libs, fh)
    z.zrv_file_close(fh)
    return out.getvalue()


def profile_through_named_files(z, s):
    path = os.path.join(s.workdir, "profile.txt")
    with open(path, "w") as f:
        f.write(PROFILE)
    fh = z.zrv_file_open(path, "r")
    z.zrv_profile_read_text(s.prf, s.libs, fh)
    z.zrv_file_close(fh)
    fh = z.zrv_file_open(os.path.join(s.workdir, "written.txt"), "w")
    z.zrv_profile_write_text(s.prf, s.libs, fh)
    z.zrv_file_close(fh)
    fh = z.zrv_file_open(os.path.join(s.workdir, "written.txt"), "r")
    numbers = []
    while len(numbers) < 100:
        more, number = z.zrv_file_read_line(fh, "")
        if not more:
            break
        numbers.append(number)
    z.zrv_file_close(fh)
    return [z.zrv_profile_nseq_get(s.prf), z.zrv_profile_code_get(s.prf, 1), numbers]


def binary_stream_bytes(z, s):
    out = io.BytesIO()
    fh = z.zrv_file_open_python(out)
    z.zrv_file_write_buffer(fh, "é byte stream\n".encode() * 50)
    z.zrv_file_close(fh)
    fh = z.zrv_file_open_python(io.BytesIO(out.getvalue()))
    got = z.zrv_file_read_buffer(fh, 64)
    z.zrv_file_close(fh)
    return [len(out.getvalue()), got]


def alignment_of_a_model(z, s):
    z.zrv_alignment_clear(s.aln)
    z.zrv_alignment_append_model(s.aln, s.mdl, s.libs, "1abc.pdb", "1abcA")
    aseq = z.zrv_alignment_alnsequence_get(s.aln, 0)
    return [z.zrv_alignment_nseq_get(s.aln), z.zrv_alnsequence_codes_get(aseq),
            z.zrv_alnsequence_atom_files_get(aseq)]


def python_callbacks(z, s):
    seen = []
    z.zrv_log_function_set(lambda text: seen.append(text))
    z.zrv_log_write("soak line\n")
    z.zrv_log_function_set(lambda text: None)
    z.zrv_energy_term_new(s.edat, 0, lambda *args: (0.5, None), 4.0, 1)
    z.zrv_energy_term_del(s.edat, 0)
    z.zrv_user_simloc_new(s.edat, lambda *args: 0.25)
    z.zrv_user_distsimloc_new(s.edat, lambda *args: 0.75)
    return seen


@functools.cache
def tour():
    """The tour's own workload (examples/tour.py), imported once."""
    path = HERE.parent / "examples" / "tour.py"
    source = importlib.util.spec_from_file_location("zorvane_tour", path)
    module = importlib.util.module_from_spec(source)
    source.loader.exec_module(module)
    return module


def minimisation(z, s):
    # what the tour prints of it (energies, steps, distances, the core's
    # log) is what the round saw
    t = tour()
    mdl = t.read_model(s.libs, t.PEPTIDE.read_text())
    try:
        printed = io.StringIO()
        with contextlib.redirect_stdout(printed):
            after = t.minimise(s.libs, mdl)
        return [after, printed.getvalue()]
    finally:
        z.zrv_model_free(mdl)


def record_members(z, s):
    z.zrv_model_seq_id_set(s.mdl, 0.5)
    z.zrv_model_remark_set(s.mdl, "soaked é")
    z.zrv_profile_code_set(s.prf, 0, "9xyz")
    return [z.zrv_model_seq_id_get(s.mdl), z.zrv_model_remark_get(s.mdl),
            z.zrv_profile_code_get(s.prf, 0), z.zrv_alignment_naln_get(s.aln)]


def refused_arguments(z, s):
    # Failure paths belong to the workload too: each must free what it made.
    caught = []
    for call in (lambda: z.zrv_profile_read_text(s.prf, s.libs, "not a file"),
                 lambda: z.zrv_file_open_python(object()),
                 lambda: z.zrv_restraints_unpick(s.mdl, [1, "x"]),
                 lambda: z.zrv_log_function_set(7)):
        try:
            call()
        except Exception as e:
            caught.append(type(e).__name__)
    return caught


STEPS = [profile_through_streams, profile_through_named_files, binary_stream_bytes,
         alignment_of_a_model, minimisation, python_callbacks, record_members,
         refused_arguments]


def one_round(z, workdir):
    scene = Scene(z, workdir)
    try:
        return {step.__name__: step(z, scene) for step in STEPS}
    finally:
        scene.close()


MEASURES = ("blocks", "c_heap", "rss")


def memory():
    gc.collect()
    with open("/proc/self/statm") as f:
        rss = int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")
    return {"blocks": sys.getallocatedblocks(), "c_heap": support.c_heap_in_use(), "rss": rss}


# What a measure may grow by in one window without a leak: the allocators'
# slack and the interpreter's caches.  A leak of one block, or of one small
# C allocation (32 bytes), per round grows more than this in every window of
# WINDOW_ROUNDS rounds or more.
GROWTH_FLOOR = {"blocks": 100, "c_heap": 3072, "rss": 64 * 1024}
WINDOW_ROUNDS = 400
# The quick soak that make test runs (tests/module/test_soak.py), a few
# seconds: after the warm-up, every interpreter's caches grow by less than
# the floor in most windows.
QUICK = {"rounds": 5 * WINDOW_ROUNDS, "warmup": WINDOW_ROUNDS, "windows": 5}


def soak(z, rounds, warmup, workdir, windows=4):
    """(first round's results, each window's growth of each measure, rounds
    whose results differ)."""
    first = one_round(z, workdir)
    for _ in range(warmup):
        one_round(z, workdir)
    # measured into arrays made beforehand, so that the samples themselves
    # allocate nothing that stays
    samples = {k: array.array("q", [0] * (windows + 1)) for k in MEASURES}
    ends = [rounds * (w + 1) // windows for w in range(windows)]
    differing = []

    def sample(w):
        for k, v in memory().items():
            samples[k][w] = v

    sample(0)
    done = 0
    for w, end in enumerate(ends, start=1):
        for i in range(done, end):
            if one_round(z, workdir) != first:
                differing.append(i)
        done = end
        sample(w)
    growth = [{k: samples[k][w + 1] - samples[k][w] for k in MEASURES} for w in range(windows)]
    return first, growth, differing


def leaks(growth):
    """{measure: its growth in each window} of the measures that grew by more
    than their floor in every window."""
    return {k: [g[k] for g in growth] for k in MEASURES
            if growth and all(g[k] > GROWTH_FLOOR[k] for g in growth)}


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--rounds", type=int, default=2000)
    ap.add_argument("--warmup", type=int, default=200)
    # longer windows see slower leaks: the floor is a window's, whatever its length
    ap.add_argument("--windows", type=int, default=10, help="windows the rounds are cut into")
    args = ap.parse_args(argv)
    windows = args.windows
    sys.path.insert(0, str(STAGE))
    import _zorvane as z

    with tempfile.TemporaryDirectory(prefix="zrv-soak-") as workdir:
        started = time.monotonic()
        first, growth, differing = soak(z, args.rounds, args.warmup, workdir, windows)
        took = time.monotonic() - started
    leaking = leaks(growth)
    print(f"soak: {args.rounds} rounds in {windows} windows after {args.warmup} warm-up rounds "
          f"in {took:.0f} s; growth by window "
          f"{json.dumps({k: [g[k] for g in growth] for k in MEASURES})}; "
          f"{len(differing)} round(s) with other results")
    if leaking or differing:
        print(f"soak: FAILED: grew by more than {json.dumps(GROWTH_FLOOR)} in every window: "
              f"{json.dumps(leaking)}; differing rounds {differing[:10]}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
