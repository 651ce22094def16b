"""A tour of _zorvane, the core library's Python module.

It reads a structure (the project's small peptide, or a PDB file named on
the command line) from a Python text stream, aligns its sequence with a
copy that has a few substitutions and a gap, fits a perturbed copy of the
structure back onto it, restrains the structure with an energy term written
in Python and a harmonic restraint of the core, minimises with conjugate
gradients while a Python action reports progress and the core's log goes to
a Python function, shows a core error arriving as a Python exception, and
writes the final model and pictures of the fit and of the minimisation
(with matplotlib, where it is installed) into an output directory.

    python examples/tour.py [structure.pdb] [--out DIRECTORY]
"""
import argparse
import io
import math
import pathlib
import sys
from collections.abc import Callable
from typing import Any

ROOT = pathlib.Path(__file__).resolve().parents[1]
try:
    import _zorvane as z
except ImportError:  # run from a source tree after `make`
    sys.path.insert(0, str(ROOT / "build" / "dev" / "stage" / "lib" / "python"))
    import _zorvane as z

PEPTIDE = pathlib.Path(__file__).resolve().parent / "data" / "peptide.pdb"
OUT = ROOT / "build" / "dev" / "tour"

# The core's log levels: results, progress, warnings.
LOG_OUTPUT, LOG_NOTES, LOG_WARNINGS = 0, 1, 2


def first_steps(libs):
    """Random numbers from the libraries record, and a bad argument refused."""
    z.zrv_libraries_rand_seed_set(libs, 1234)
    print("random numbers from seed 1234:",
          [round(z.zrv_random_number(libs), 6) for _ in range(3)])
    bad = "seven"
    try:
        z.zrv_libraries_rand_seed_set(libs, bad)  # type: ignore[arg-type]  # on purpose
    except TypeError as e:
        print(f"a bad argument, the seed {bad!r}, is refused before the core runs: {e}")


# ---- structures and alignments ----------------------------------------------

def read_model(libs, text):
    """A new model read from PDB text through a Python text stream."""
    mdl = z.zrv_model_new(None)
    fh = z.zrv_file_open_python(io.StringIO(text))
    try:
        z.zrv_model_read(mdl, None, libs, fh, "PDB", ["FIRST:@", "LAST:"])
    except BaseException:
        z.zrv_model_free(mdl)
        raise
    finally:
        z.zrv_file_close(fh)
    return mdl


def residue_types(mdl):
    seq = z.zrv_model_seq_get(mdl)
    types = z.zrv_sequence_irestyp_get(seq)
    return [z.zrv_int1_get(types, r) for r in range(z.zrv_sequence_nres_get(seq))]


def residue_names(libs, mdl):
    return [str(z.zrv_residue_name_from_type(t, libs)) for t in residue_types(mdl)]


def sequence(libs, mdl):
    """The model's sequence in one-letter codes."""
    return "".join(str(z.zrv_residue_code_from_type(t, libs)) for t in residue_types(mdl))


def show_structure(libs, mdl):
    """The model's residues and atom count."""
    names = residue_names(libs, mdl)
    print(f"read {atom_count(mdl)} atoms in {len(names)} residues:", " ".join(names),
          f"({sequence(libs, mdl)})")


# Each residue of a variant at every fourth position, from the third, is
# replaced by another (a fixed turn of the twenty codes).
CODES = "ACDEFGHIKLMNPQRSTVWY"
SUBSTITUTE = dict(zip(CODES, CODES[7:] + CODES[:7]))


def variant(text):
    """A copy of a sequence with a few substitutions and, in the middle of
    one of eight residues or more, two residues deleted."""
    changed = "".join(str(SUBSTITUTE.get(c, c)) if i % 4 == 2 else c for i, c in enumerate(text))
    if len(changed) >= 8:
        mid = len(changed) // 2
        changed = changed[:mid] + changed[mid + 2:]
    return changed


def align(libs, sequences):
    """A new alignment of the sequences (one-letter texts), in their order,
    by the core's dynamic-programming aligner; the caller frees it."""
    aln = z.zrv_alignment_new(None)
    try:
        for text in sequences:
            z.zrv_alignment_append_sequence(aln, text, libs)
        z.zrv_align(aln, libs, off_diagonal=0, local_alignment=False, matrix_offset=0.0,
                    gap_penalties_1d=[-6.0, -1.0], read_weights=False, write_weights=False,
                    n_subopt=0, subopt_offset=0.0, weigh_sequences=False,
                    smooth_prof_weight=0.0, align_what="BLOCK", weights_type="",
                    input_weights_file="", output_weights_file="", rr_file="", overhang=0,
                    align_block=1, break_break_bonus=0.0)
    except BaseException:
        z.zrv_alignment_free(aln)
        raise
    return aln


def align_sequences(libs, first, second, codes=("structure", "variant")):
    """Aligns two sequences and prints the alignment."""
    aln = align(libs, (first, second))
    try:
        for i, code in enumerate(codes):
            entry = z.zrv_alignment_alnsequence_get(aln, i)
            assert entry is not None  # the sequence appended
            z.zrv_alnsequence_codes_set(entry, code)
        out = io.StringIO()
        fh = z.zrv_file_open_python(out)
        try:
            z.zrv_alignment_write(aln, libs, fh, "PIR", "", 75, False)
        finally:
            z.zrv_file_close(fh)
        print(f"\nits sequence aligned with a {codes[1]} (a few substitutions, a gap), "
              "in PIR format:")
        print("  " + "\n  ".join(line for line in out.getvalue().splitlines() if line))
    finally:
        z.zrv_alignment_free(aln)


def residue_deviations(mdl, other):
    """The root-mean-square distance, residue by residue, between the atoms
    of two models with the same atoms."""
    a, b = coordinates(mdl), coordinates(other)
    resatm = z.zrv_coordinates_iresatm_get(z.zrv_model_cd_get(mdl))
    sums: dict[int, tuple[float, int]] = {}
    for i in range(atom_count(mdl)):
        d2 = sum((p - q) ** 2 for p, q in zip(position(a, i), position(b, i)))
        total, n = sums.get(z.zrv_int1_get(resatm, i), (0.0, 0))
        sums[z.zrv_int1_get(resatm, i)] = (total + d2, n + 1)
    return [math.sqrt(total / n) for _, (total, n) in sorted(sums.items())]


def superpose(libs, mdl, onto, atoms, aln=None):
    """Fits the atoms of mdl onto the atoms of `onto` with the same indices
    or, given an alignment of mdl's sequence (first) with onto's (second),
    onto the atoms of the same names in the aligned residues; moves mdl.
    The core's results: the RMSD before the fit first, after it second,
    the number of atom pairs fitted sixth."""
    return z.zrv_superpose(mdl, onto, aln, libs, atoms, "", "", 0.0, False, True, False, 3.5)


def superpose_copy(libs, mdl, text):
    """Perturbs, turns and moves a copy of the model, then fits it back;
    the per-residue deviation before and after the fit."""
    copy = read_model(libs, text)
    try:
        everything = z.zrv_selection_all(copy)
        z.zrv_libraries_rand_seed_set(libs, 11)
        z.zrv_randomize_xyz(copy, libs, everything, 0.3)
        z.zrv_selection_rotate_axis(copy, everything, [1.0, 1.0, 0.0], 25.0)
        z.zrv_selection_translate(copy, everything, [4.0, -2.0, 1.0])
        before = residue_deviations(copy, mdl)
        result = superpose(libs, copy, mdl, everything)
        after = residue_deviations(copy, mdl)
        print(f"\na perturbed copy: RMSD {result[0]:.3f} A before the fit, "
              f"{result[1]:.3f} A after it ({result[5]} atoms fitted)")
    finally:
        z.zrv_model_free(copy)
    print("  deviation per residue, before > after the fit (A):")
    cells = [f"{name}{i + 1} {b:.2f} > {a:.2f}"
             for i, (name, b, a) in enumerate(zip(residue_names(libs, mdl), before, after))]
    for row in range(0, len(cells), 5):
        print("    " + "   ".join(cells[row:row + 5]))
    return before, after


# ---- restraints, energy and optimisation --------------------------------------

def atom_count(mdl):
    return z.zrv_coordinates_natm_get(z.zrv_model_cd_get(mdl))


def coordinates(mdl):
    """The model's x, y and z arrays, which the core reads and moves in place."""
    cd = z.zrv_model_cd_get(mdl)
    return [z.zrv_coordinates_x_get(cd), z.zrv_coordinates_y_get(cd),
            z.zrv_coordinates_z_get(cd)]


def position(xyz, i):
    return [z.zrv_float1_get(axis, i) for axis in xyz]


def distance(mdl, i, j):
    xyz = coordinates(mdl)
    return math.dist(position(xyz, i), position(xyz, j))


def pull(mdl, a, b, target, k=1.0):
    """An energy term in Python: k (d - target)^2 on the distance d between
    atoms a and b. Asked for derivatives, it gives them for the atoms the
    core passes, in their order: (energy, dE/dx, dE/dy, dE/dz)."""
    xyz = coordinates(mdl)

    def term(model, deriv, atoms):
        pa, pb = position(xyz, a), position(xyz, b)
        d = math.dist(pa, pb)
        energy = k * (d - target) ** 2
        if not deriv:
            return energy
        slope = 2 * k * (d - target) / d if d else 0.0
        grads = [[0.0] * len(atoms) for _ in range(3)]
        for axis in range(3):
            along = slope * (pa[axis] - pb[axis])
            if a in atoms:
                grads[axis][atoms.index(a)] += along
            if b in atoms:
                grads[axis][atoms.index(b)] -= along
        return energy, grads[0], grads[1], grads[2]

    return term


def restrain(mdl, a, b, mean, stdev):
    """A harmonic distance restraint of the core (form 1 on feature type 1,
    the distance between two atoms): 0.5 ((d - mean) / stdev)^2."""
    rsr = z.zrv_model_rsr_get(mdl)
    return z.zrv_restraints_add(rsr, 1, 0, [1], [1], [2], [a, b], [mean, stdev], False)


def restraints_text(mdl):
    """The model's restraints as the core writes them, here into a string."""
    out = io.StringIO()
    fh = z.zrv_file_open_python(out)
    try:
        z.zrv_restraints_write(mdl, fh)
    finally:
        z.zrv_file_close(fh)
    return out.getvalue()


def minimise(libs, mdl, target=6.0, report_every=2, trace=None):
    """Pulls the first and last atoms to `target` apart while the first two
    keep their distance, by conjugate gradients. Every step's (step, energy)
    is appended to `trace` when one is given."""
    n = atom_count(mdl)
    print(f"\nminimisation ({n} atoms)")
    if n < 3:
        print("  fewer than three atoms: nothing to minimise")
        return None
    last = n - 1
    kept = distance(mdl, 0, 1)
    print(f"  atoms 0 and {last} are {distance(mdl, 0, last):.3f} A apart; "
          f"the Python term pulls them to {target:.3f} A")
    restrain(mdl, 0, 1, kept, 0.05)
    print(f"  a core restraint keeps atoms 0 and 1 at {kept:.3f} A; the core writes it as")
    for line in restraints_text(mdl).splitlines():
        print("    " + line)

    edat = z.zrv_energy_data_new()
    cg = z.zrv_cg_optimizer_new("cg")
    assert cg is not None  # a new record, never NULL
    record = z.zrv_cg_optimizer_opt_get(cg)

    steps = [] if trace is None else trace
    shown = []

    # Called before the first step, after each one, and once more after the
    # last: every other step is shown, and the last one, each once.
    def progress(optobj):
        step, energy = z.zrv_optimizer_step_get(record), z.zrv_optimizer_current_e_get(record)
        ending = bool(steps) and steps[-1][0] == step
        if not ending:
            steps.append((step, energy))
        if (ending or step % report_every == 0) and step not in shown:
            shown.append(step)
            print(f"  {optobj} step {step:3d}: energy {energy:10.6f}")

    # results to a Python function; the action above reports the progress
    z.zrv_log_function_set(lambda text: print("  core log:", text.rstrip()))
    z.zrv_log_set(LOG_OUTPUT, 1)
    z.zrv_log_set(LOG_NOTES, 0)
    try:
        z.zrv_energy_term_new(edat, 0, pull(mdl, 0, last, target), 10.0, 1)
        z.zrv_optimizer_action_new(record, progress, 1, True, True)
        atoms = z.zrv_selection_all(mdl)
        before, _ = z.zrv_energy(mdl, edat, libs, atoms, False, False, [0, 99999], "NO_REPORT",
                                 "", 0, [], [], [])
        print(f"  energy before: {before:.4f}")
        after = z.zrv_cg_optimize(cg, mdl, edat, libs, atoms, 0.0001, 200, [0, 99999], "")
        print(f"  energy after:  {after:.6f}, in {z.zrv_optimizer_step_get(record)} steps")
        print(f"  atoms 0 and {last} are now {distance(mdl, 0, last):.3f} A apart, "
              f"atoms 0 and 1 {distance(mdl, 0, 1):.3f} A")
    finally:
        z.zrv_log_set(LOG_OUTPUT, 0)
        z.zrv_cg_optimizer_free(cg)
        z.zrv_energy_data_free(edat)
    return after


def show_a_core_error(mdl):
    """A broken restraints file: the core fails, Python sees its error."""
    broken = "ZORVANE RESTRAINTS 1\nR 1 0 1 1 2 2  1 1 2  0 1  3.8\n"
    fh = z.zrv_file_open_python(io.StringIO(broken))
    try:
        z.zrv_restraints_read(mdl, fh)
    except z.FileFormatError as e:
        print(f"\nthe core failed, Python sees {type(e).__name__}: {e}")
    finally:
        z.zrv_file_close(fh)


# ---- what the tour leaves: the final model and pictures ----------------------

class Outputs:
    """An output directory. The examples write a file there only where none
    is, or where they made the one there before: their list of what they
    made is kept beside them."""

    LIST = "made-by-the-examples.txt"
    HEADER = "# files that the examples (examples/*.py) made here; they write over these only\n"

    def __init__(self, directory, names):
        """Refuses at once when any of `names` would write over a file."""
        self.dir = pathlib.Path(directory)
        self.dir.mkdir(parents=True, exist_ok=True)
        listing = self.dir / self.LIST
        self.made = set()
        if listing.exists():
            text = listing.read_text()
            if not text.startswith(self.HEADER):
                sys.exit(f"will not write over {listing}: the examples did not make it")
            self.made = set(text[len(self.HEADER):].split())
        for name in names:
            target = self.dir / name
            if target.exists() and name not in self.made:
                sys.exit(f"will not write over {target}: the examples did not make it")

    def path(self, name):
        """Where to write `name`, now listed as made by the tour."""
        self.made.add(name)
        (self.dir / self.LIST).write_text(self.HEADER + "".join(f"{n}\n"
                                                                 for n in sorted(self.made)))
        return self.dir / name


def write_model(libs, mdl, path):
    with open(path, "w") as out:
        fh = z.zrv_file_open_python(out)
        try:
            z.zrv_model_write(mdl, libs, z.zrv_selection_all(mdl), fh, "PDB", False, True, "")
        finally:
            z.zrv_file_close(fh)
    print(f"\nwrote the final model to {path}")


FINAL = "tour-final.pdb"
PICTURES = {"residue-deviation.png": "the deviation per residue before and after the fit",
            "minimisation-energy.png": "the energy per step of the minimisation"}

# The pictures' size in inches, at DPI dots per inch: 640 by 400 pixels.
FIGSIZE, DPI = (6.4, 4.0), 100


def figure():
    """A figure and its axes, drawn without a display."""
    from matplotlib.figure import Figure  # type: ignore[import-not-found, unused-ignore]
    fig = Figure(figsize=FIGSIZE, dpi=DPI, layout="tight")
    return fig, fig.add_subplot()


def energy_figure(trace):
    fig, ax = figure()
    ax.plot([s for s, _ in trace], [e for _, e in trace], marker="o", markersize=3)
    ax.set(xlabel="step", ylabel="energy", title="Conjugate-gradient minimisation",
           yscale="symlog" if max(e for _, e in trace) > 0 else "linear")
    return fig


def deviation_figure(names, before, after):
    fig, ax = figure()
    residues = range(1, len(before) + 1)
    ax.plot(residues, before, marker="o", markersize=3, label="before the fit")
    ax.plot(residues, after, marker="o", markersize=3, label="after the fit")
    ax.set(xlabel="residue", ylabel="deviation (A)", title="A perturbed copy, per residue")
    if len(names) <= 30:
        ax.set_xticks(list(residues), [f"{n}{i}" for i, n in zip(residues, names)],
                      rotation=90, fontsize=7)
    ax.legend()
    return fig


def draw(outputs, pictures):
    """Writes each (file name, what it shows, figure maker, its arguments)
    as PNG, when matplotlib is there."""
    try:
        import matplotlib  # type: ignore[import-not-found, unused-ignore]  # noqa: F401
    except ImportError:
        print("\nno pictures: matplotlib is not installed "
              "(pip install -r examples/requirements.txt)")
        return
    for name, what, make, args in pictures:
        path = outputs.path(name)
        make(*args).savefig(path, format="png")
        print(f"drew {what} in {path}")


def main(argv):
    ap = argparse.ArgumentParser(description="A tour of _zorvane.")
    ap.add_argument("structure", nargs="?", type=pathlib.Path, default=PEPTIDE,
                    help="a PDB file (default: the project's peptide)")
    ap.add_argument("--out", type=pathlib.Path, default=OUT,
                    help="the output directory (default: %(default)s)")
    args = ap.parse_args(argv[1:])
    try:
        text = args.structure.read_text()
    except OSError as e:
        ap.error(f"cannot read {args.structure}: {e.strerror}")
    outputs = Outputs(args.out, [FINAL, *PICTURES])
    z.zrv_start()
    print("core version", z.zrv_short_version_get())
    libs = z.zrv_libraries_new(None)
    try:
        first_steps(libs)
        mdl = read_model(libs, text)
        try:
            show_structure(libs, mdl)
            own = sequence(libs, mdl)
            align_sequences(libs, own, variant(own))
            before, after = superpose_copy(libs, mdl, text)
            trace: list[tuple[int, float]] = []
            minimise(libs, mdl, trace=trace)
            show_a_core_error(mdl)
            write_model(libs, mdl, outputs.path(FINAL))
            names = residue_names(libs, mdl)
        finally:
            z.zrv_model_free(mdl)
    finally:
        z.zrv_libraries_free(libs)
    z.zrv_end()
    drawn: dict[str, tuple[Callable[..., Any], tuple[Any, ...]]] = {
        "residue-deviation.png": (deviation_figure, (names, before, after))}
    if trace:
        drawn["minimisation-energy.png"] = (energy_figure, (trace,))
    draw(outputs, [(name, what, *drawn[name]) for name, what in PICTURES.items() if name in drawn])


if __name__ == "__main__":
    main(sys.argv)
