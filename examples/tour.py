"""A tour of _zorvane, the core library's Python module.

It reads a structure (the project's small peptide, or a PDB file named on
the command line) from a Python text stream, aligns two sequences, fits a
perturbed copy of the structure back onto it, restrains the structure with
an energy term written in Python and a harmonic restraint of the core,
minimises with conjugate gradients while a Python action reports progress
and the core's log goes to a Python function, shows a core error arriving
as a Python exception, and writes the final model.

    python examples/tour.py [structure.pdb]
"""
import io
import math
import pathlib
import sys

try:
    import _zorvane as z
except ImportError:  # run from a source tree after `make`
    sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]
                           / "build" / "dev" / "stage" / "lib" / "python"))
    import _zorvane as z

PEPTIDE = pathlib.Path(__file__).resolve().parent / "data" / "peptide.pdb"

# The core's log levels: results, progress, warnings.
LOG_OUTPUT, LOG_NOTES, LOG_WARNINGS = 0, 1, 2


def first_steps(libs):
    """Random numbers from the libraries record, and a bad argument refused."""
    z.zrv_libraries_rand_seed_set(libs, 1234)
    print("random numbers from seed 1234:",
          [round(z.zrv_random_number(libs), 6) for _ in range(3)])
    try:
        z.zrv_libraries_rand_seed_set(libs, "seven")  # type: ignore[arg-type]  # on purpose
    except TypeError as e:
        print("a bad argument is refused before the core runs:", e)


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


def show_structure(libs, mdl):
    """The model's residues and atom count."""
    seq = z.zrv_model_seq_get(mdl)
    types = z.zrv_sequence_irestyp_get(seq)
    restyps = [z.zrv_int1_get(types, r) for r in range(z.zrv_sequence_nres_get(seq))]
    print(f"read {atom_count(mdl)} atoms in {len(restyps)} residues:",
          " ".join(str(z.zrv_residue_name_from_type(t, libs)) for t in restyps),
          "(" + "".join(str(z.zrv_residue_code_from_type(t, libs)) for t in restyps) + ")")


def align_sequences(libs):
    """Aligns two sequences, one with a deletion, and prints the alignment."""
    aln = z.zrv_alignment_new(None)
    try:
        for i, (code, text) in enumerate([("first", "GASVTCLDFKWHEM"), ("second", "GASVLDFKYHEM")]):
            z.zrv_alignment_append_sequence(aln, text, libs)
            entry = z.zrv_alignment_alnsequence_get(aln, i)
            assert entry is not None  # the sequence just appended
            z.zrv_alnsequence_codes_set(entry, code)
        z.zrv_align(aln, libs, off_diagonal=0, local_alignment=False, matrix_offset=0.0,
                    gap_penalties_1d=[-6.0, -1.0], read_weights=False, write_weights=False,
                    n_subopt=0, subopt_offset=0.0, weigh_sequences=False,
                    smooth_prof_weight=0.0, align_what="BLOCK", weights_type="",
                    input_weights_file="", output_weights_file="", rr_file="", overhang=0,
                    align_block=1, break_break_bonus=0.0)
        out = io.StringIO()
        fh = z.zrv_file_open_python(out)
        try:
            z.zrv_alignment_write(aln, libs, fh, "PIR", "", 75, False)
        finally:
            z.zrv_file_close(fh)
        print("the two sequences aligned, in PIR format:")
        print("  " + "\n  ".join(line for line in out.getvalue().splitlines() if line))
    finally:
        z.zrv_alignment_free(aln)


def superpose_copy(libs, mdl, text):
    """Perturbs, turns and moves a copy of the model, then fits it back."""
    copy = read_model(libs, text)
    try:
        everything = z.zrv_selection_all(copy)
        z.zrv_libraries_rand_seed_set(libs, 11)
        z.zrv_randomize_xyz(copy, libs, everything, 0.3)
        z.zrv_selection_rotate_axis(copy, everything, [1.0, 1.0, 0.0], 25.0)
        z.zrv_selection_translate(copy, everything, [4.0, -2.0, 1.0])
        result = z.zrv_superpose(copy, mdl, None, libs, everything, "", "", 0.0, False, True,
                                 False, 3.5)
        print(f"a perturbed copy: RMSD {result[0]:.3f} A before the fit, "
              f"{result[1]:.3f} A after it ({result[5]} atoms fitted)")
    finally:
        z.zrv_model_free(copy)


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


def minimise(libs, mdl, target=6.0, report_every=2):
    """Pulls the first and last atoms to `target` apart while the first two
    keep their distance, by conjugate gradients."""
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

    def progress(optobj):
        print(f"  {optobj} step {z.zrv_optimizer_step_get(record):3d}: "
              f"energy {z.zrv_optimizer_current_e_get(record):10.6f}")

    # results to a Python function; the action above reports the progress
    z.zrv_log_function_set(lambda text: print("  core log:", text.rstrip()))
    z.zrv_log_set(LOG_OUTPUT, 1)
    z.zrv_log_set(LOG_NOTES, 0)
    try:
        z.zrv_energy_term_new(edat, 0, pull(mdl, 0, last, target), 10.0, 1)
        z.zrv_optimizer_action_new(record, progress, report_every, True, True)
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


def write_model(libs, mdl, path):
    with open(path, "w") as out:
        fh = z.zrv_file_open_python(out)
        try:
            z.zrv_model_write(mdl, libs, z.zrv_selection_all(mdl), fh, "PDB", False, True, "")
        finally:
            z.zrv_file_close(fh)
    print(f"\nwrote the final model to {path}")


def main(argv):
    z.zrv_start()
    print("core version", z.zrv_short_version_get())
    text = pathlib.Path(argv[1] if len(argv) > 1 else PEPTIDE).read_text()
    libs = z.zrv_libraries_new(None)
    try:
        first_steps(libs)
        mdl = read_model(libs, text)
        try:
            show_structure(libs, mdl)
            align_sequences(libs)
            superpose_copy(libs, mdl, text)
            minimise(libs, mdl)
            show_a_core_error(mdl)
            write_model(libs, mdl, "tour-final.pdb")
        finally:
            z.zrv_model_free(mdl)
    finally:
        z.zrv_libraries_free(libs)
    z.zrv_end()


if __name__ == "__main__":
    main(sys.argv)
