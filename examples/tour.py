"""A short tour of _zorvane: start the core, look at a handle, see a core
failure arrive as a Python exception, then read a structure, align two
sequences and superpose a perturbed copy of the structure."""
import io
import pathlib
import sys

try:
    import _zorvane as z
except ImportError:  # run from a source tree after `make`
    sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]
                           / "build" / "dev" / "stage" / "lib" / "python"))
    import _zorvane as z

DATA = pathlib.Path(__file__).resolve().parent / "data"


def handles_and_failures(libs):
    """A handle, random numbers from the libraries, and two failures."""
    print("a handle:    ", libs)
    print("  its address", hex(int(libs)), "- owned by Python?", libs.own())
    z.zrv_libraries_rand_seed_set(libs, 1234)
    print("random numbers from seed 1234:",
          [round(z.zrv_random_number(libs), 6) for _ in range(3)])
    try:
        z.zrv_fullfn("no-such-file.pdb", ["."], ["", ".gz"])
    except IOError as e:
        print("the core failed, Python sees", type(e).__name__ + ":", e)
    try:
        z.zrv_libraries_rand_seed_set(libs, "seven")
    except TypeError as e:
        print("a bad argument is refused before the core runs:", e)


# ---- structures and alignments ----------------------------------------------

def read_structure(libs):
    """Reads the example peptide from a text stream; returns the model."""
    mdl = z.zrv_model_new(None)
    fh = z.zrv_file_open_python(io.StringIO((DATA / "peptide.pdb").read_text()))
    try:
        z.zrv_model_read(mdl, None, libs, fh, "PDB", ["FIRST:@", "LAST:"])
    finally:
        z.zrv_file_close(fh)
    seq = z.zrv_model_seq_get(mdl)
    types = z.zrv_sequence_irestyp_get(seq)
    restyps = [z.zrv_int1_get(types, r) for r in range(z.zrv_sequence_nres_get(seq))]
    natm = z.zrv_coordinates_natm_get(z.zrv_model_cd_get(mdl))
    print(f"read {natm} atoms in {len(restyps)} residues:",
          " ".join(z.zrv_residue_name_from_type(t, libs) for t in restyps),
          "(" + "".join(z.zrv_residue_code_from_type(t, libs) for t in restyps) + ")")
    return mdl


def align_sequences(libs):
    """Aligns two sequences, one with a deletion, and prints the alignment."""
    aln = z.zrv_alignment_new(None)
    try:
        for i, (code, text) in enumerate([("first", "GASVTCLDFKWHEM"), ("second", "GASVLDFKYHEM")]):
            z.zrv_alignment_append_sequence(aln, text, libs)
            z.zrv_alnsequence_codes_set(z.zrv_alignment_alnsequence_get(aln, i), code)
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


def superpose_copy(libs, mdl):
    """Perturbs, turns and moves a copy of the model, then fits it back."""
    copy = z.zrv_model_new(None)
    try:
        fh = z.zrv_file_open(str(DATA / "peptide.pdb"), "r")
        try:
            z.zrv_model_read(copy, None, libs, fh, "PDB", ["FIRST:@", "LAST:"])
        finally:
            z.zrv_file_close(fh)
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


def main():
    z.zrv_start()
    print("core version:", z.zrv_short_version_get())
    print("long version:", z.zrv_long_version_get())
    libs = z.zrv_libraries_new(None)
    try:
        handles_and_failures(libs)
        mdl = read_structure(libs)
        try:
            align_sequences(libs)
            superpose_copy(libs, mdl)
        finally:
            z.zrv_model_free(mdl)
    finally:
        z.zrv_libraries_free(libs)
    z.zrv_end()


if __name__ == "__main__":
    main()
