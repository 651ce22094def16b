"""Helpers of the structure and alignment tests: PDB records made up in the
tests, models read from text or files, and what a model holds, read back
through the module's accessors."""
import io

from support import ROOT
PEPTIDE = ROOT / "examples" / "data" / "peptide.pdb"
PEPTIDE_RESIDUES = ["GLY", "ALA", "SER", "VAL", "THR", "CYS", "LEU", "ASP", "PHE", "LYS"]
EVERYTHING = ["FIRST:@", "LAST:"]


def atom(serial, name, resname, chain, resseq, xyz, record="ATOM", alt=" ", icode=" ",
         occ=1.0, biso=0.0, element=None):
    """One ATOM or HETATM record in its columns."""
    element = name[0] if element is None else element
    name = name if len(name) == 4 else f" {name:<3s}"
    x, y, z = xyz
    return (f"{record:<6s}{serial:5d} {name}{alt}{resname:>3s} {chain}{resseq:4d}{icode}   "
            f"{x:8.3f}{y:8.3f}{z:8.3f}{occ:6.2f}{biso:6.2f}          {element:>2s}\n")


def residue(serial, resname, chain, resseq, names, start=(0.0, 0.0, 0.0), **kw):
    """Records of one residue, its atoms 1.5 apart along x."""
    x, y, z = start
    return "".join(atom(serial + k, n, resname, chain, resseq, (x + 1.5 * k, y, z), **kw)
                   for k, n in enumerate(names))


def stream(z, text):
    return z.zrv_file_open_python(io.StringIO(text))


def read(z, model, text=None, *, path=None, libs=None, io_data=None, segment=EVERYTHING):
    """Reads a model from text (through a text stream) or from a file."""
    fh = z.zrv_file_open(str(path), "r") if path else stream(z, text)
    try:
        z.zrv_model_read(model, io_data, libs, fh, "PDB", list(segment))
    finally:
        z.zrv_file_close(fh)


def write(z, model, libs, sel=None, no_ter=False, extra="", all_atoms=True):
    """The model as PDB text."""
    out = io.StringIO()
    fh = z.zrv_file_open_python(out)
    try:
        sel = z.zrv_selection_all(model) if sel is None else sel
        z.zrv_model_write(model, libs, sel, fh, "PDB", no_ter, all_atoms, extra)
    finally:
        z.zrv_file_close(fh)
    return out.getvalue()


def coordinates(z, model):
    """The atoms' coordinates, as (x, y, z) tuples."""
    cd = z.zrv_model_cd_get(model)
    arrays = [z.zrv_coordinates_x_get(cd), z.zrv_coordinates_y_get(cd),
              z.zrv_coordinates_z_get(cd)]
    return [tuple(z.zrv_float1_get(a, i) for a in arrays)
            for i in range(z.zrv_coordinates_natm_get(cd))]


def atoms(z, model, libs):
    """Each atom as (name, residue, chain, residue number, x, y, z,
    occupancy, B factor, element), coordinates to the file's precision."""
    cd, seq = z.zrv_model_cd_get(model), z.zrv_model_seq_get(model)
    res, types = z.zrv_coordinates_iresatm_get(cd), z.zrv_sequence_irestyp_get(seq)
    occ, biso = z.zrv_coordinates_occ_get(cd), z.zrv_coordinates_biso_get(cd)
    out = []
    for i, xyz in enumerate(coordinates(z, model)):
        r = z.zrv_int1_get(res, i)
        chain = z.zrv_sequence_segid_get(seq, z.zrv_sequence_chain_for_res(seq, r))
        out.append((z.zrv_coordinates_atmnam_get(cd, i),
                    z.zrv_residue_pdbnam_from_type(z.zrv_int1_get(types, r), libs), chain,
                    z.zrv_coordinates_resnum_get(cd, i), *(round(v, 3) for v in xyz),
                    round(z.zrv_float1_get(occ, i), 2), round(z.zrv_float1_get(biso, i), 2),
                    z.zrv_coordinates_element_get(cd, i)))
    return out


def residue_names(z, model, libs):
    seq = z.zrv_model_seq_get(model)
    types = z.zrv_sequence_irestyp_get(seq)
    return [z.zrv_residue_pdbnam_from_type(z.zrv_int1_get(types, r), libs)
            for r in range(z.zrv_sequence_nres_get(seq))]


def chains(z, model):
    """Each segment as (id, first residue, last residue)."""
    seq = z.zrv_model_seq_get(model)
    first, last = z.zrv_sequence_iress1_get(seq), z.zrv_sequence_iress2_get(seq)
    return [(z.zrv_sequence_segid_get(seq, s), z.zrv_int1_get(first, s), z.zrv_int1_get(last, s))
            for s in range(z.zrv_sequence_nseg_get(seq))]


def natm(z, model):
    return z.zrv_coordinates_natm_get(z.zrv_model_cd_get(model))
