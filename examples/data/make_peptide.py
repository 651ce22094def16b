"""Writes peptide.pdb: a ten-residue peptide built from ideal bond lengths,
bond angles and dihedral angles, as an alpha helix, with the heavy atoms
of every residue (and the terminal OXT).

    python3 examples/data/make_peptide.py [OUTPUT] [--sequence GLY,ALA,...]
                                          [--phi DEG] [--psi DEG]

Other residues (of those in SIDE_CHAINS) and other backbone dihedrals give
other structures of the same construction.

Each atom is placed from three atoms already placed, at a given bond
length, bond angle and dihedral angle. The output is fixed by the tables
below, so running this again writes the same file.
"""
import argparse
import math
import pathlib
import sys

SEQUENCE = ["GLY", "ALA", "SER", "VAL", "THR", "CYS", "LEU", "ASP", "PHE", "LYS"]
PHI, PSI, OMEGA = -57.0, -47.0, 180.0

# Backbone: bond lengths (Angstrom) and bond angles (degrees).
N_CA, CA_C, C_N, C_O = 1.458, 1.525, 1.329, 1.231
ANGLE_N_CA_C, ANGLE_CA_C_N, ANGLE_C_N_CA, ANGLE_CA_C_O = 111.2, 116.2, 121.7, 120.5

# The beta carbon: its bond, the N-CA-CB angle, and the C-N-CA-CB dihedral
# that gives an L residue.
CA_CB, ANGLE_N_CA_CB, DIHEDRAL_C_N_CA_CB = 1.530, 110.5, -122.5

# Side chains beyond CB: (atom, the three atoms it is placed from, bond,
# angle, dihedral).
SIDE_CHAINS = {
    "GLY": [],
    "ALA": [],
    "SER": [("OG", ("N", "CA", "CB"), 1.417, 111.0, -60.0)],
    "CYS": [("SG", ("N", "CA", "CB"), 1.808, 114.0, -60.0)],
    "VAL": [("CG1", ("N", "CA", "CB"), 1.527, 110.7, 180.0),
            ("CG2", ("N", "CA", "CB"), 1.527, 110.4, -60.0)],
    "THR": [("OG1", ("N", "CA", "CB"), 1.433, 109.2, -60.0),
            ("CG2", ("N", "CA", "CB"), 1.521, 111.1, 180.0)],
    "LEU": [("CG", ("N", "CA", "CB"), 1.530, 116.3, -60.0),
            ("CD1", ("CA", "CB", "CG"), 1.524, 110.7, 180.0),
            ("CD2", ("CA", "CB", "CG"), 1.525, 110.7, 60.0)],
    "ASP": [("CG", ("N", "CA", "CB"), 1.520, 112.6, -60.0),
            ("OD1", ("CA", "CB", "CG"), 1.250, 118.4, 0.0),
            ("OD2", ("CA", "CB", "CG"), 1.250, 118.4, 180.0)],
    "PHE": [("CG", ("N", "CA", "CB"), 1.502, 113.8, -60.0),
            ("CD1", ("CA", "CB", "CG"), 1.389, 120.7, 90.0),
            ("CD2", ("CA", "CB", "CG"), 1.389, 120.7, -90.0),
            ("CE1", ("CB", "CG", "CD1"), 1.389, 120.0, 180.0),
            ("CE2", ("CB", "CG", "CD2"), 1.389, 120.0, 180.0),
            ("CZ", ("CG", "CD1", "CE1"), 1.389, 120.0, 0.0)],
    "LYS": [("CG", ("N", "CA", "CB"), 1.520, 114.1, 180.0),
            ("CD", ("CA", "CB", "CG"), 1.520, 111.3, 180.0),
            ("CE", ("CB", "CG", "CD"), 1.520, 111.3, 180.0),
            ("NZ", ("CG", "CD", "CE"), 1.489, 111.9, 180.0)],
}


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def unit(a):
    n = math.sqrt(dot(a, a))
    return [v / n for v in a]


def place(a, b, c, bond, angle, dihedral):
    """The atom d with |cd| = bond, angle bcd = angle and dihedral abcd =
    dihedral (degrees)."""
    angle, dihedral = math.radians(angle), math.radians(dihedral)
    bc = unit(sub(c, b))
    n = unit(cross(sub(b, a), bc))
    m = cross(n, bc)
    local = [-bond * math.cos(angle), bond * math.sin(angle) * math.cos(dihedral),
             bond * math.sin(angle) * math.sin(dihedral)]
    return [c[i] + local[0] * bc[i] + local[1] * m[i] + local[2] * n[i] for i in range(3)]


def dihedral(a, b, c, d):
    b1, b2, b3 = sub(b, a), sub(c, b), sub(d, c)
    n1, n2 = cross(b1, b2), cross(b2, b3)
    x = dot(n1, n2)
    y = dot(cross(n1, n2), unit(b2))
    return math.degrees(math.atan2(y, x))


def build(sequence=SEQUENCE, phi=PHI, psi=PSI):
    """The residues as lists of (atom name, coordinates)."""
    n = [0.0, 0.0, 0.0]
    ca = [N_CA, 0.0, 0.0]
    angle = math.radians(180.0 - ANGLE_N_CA_C)
    c = [ca[0] + CA_C * math.cos(angle), CA_C * math.sin(angle), 0.0]
    residues = []
    for k, name in enumerate(sequence):
        atoms = {"N": n, "CA": ca, "C": c}
        last = k == len(sequence) - 1
        next_n = place(n, ca, c, C_N, ANGLE_CA_C_N, psi)
        atoms["O"] = place(next_n, ca, c, C_O, ANGLE_CA_C_O, 180.0)
        if name != "GLY":
            atoms["CB"] = place(c, n, ca, CA_CB, ANGLE_N_CA_CB, DIHEDRAL_C_N_CA_CB)
            for atom, refs, bond, ang, dih in SIDE_CHAINS[name]:
                atoms[atom] = place(*(atoms[r] for r in refs), bond, ang, dih)
        if last:
            atoms["OXT"] = place(atoms["O"], ca, c, C_O, ANGLE_CA_C_O, 180.0)
        residues.append((name, atoms))
        if not last:
            next_ca = place(ca, c, next_n, N_CA, ANGLE_C_N_CA, OMEGA)
            next_c = place(c, next_n, next_ca, CA_C, ANGLE_N_CA_C, phi)
            n, ca, c = next_n, next_ca, next_c
    return residues


def check(residues, phi=PHI, psi=PSI):
    """The chain has the dihedrals asked for, and its residues are L."""
    def same_angle(a, b):
        return abs((a - b + 180.0) % 360.0 - 180.0) < 1e-6

    for (_, a), (_, b) in zip(residues, residues[1:]):
        assert same_angle(dihedral(a["N"], a["CA"], a["C"], b["N"]), psi)
        assert same_angle(dihedral(a["C"], b["N"], b["CA"], b["C"]), phi)
    for _, a in residues:
        if "CB" in a:
            volume = dot(sub(a["N"], a["CA"]),
                         cross(sub(a["C"], a["CA"]), sub(a["CB"], a["CA"])))
            assert volume > 0, "not an L residue"


def pdb_lines(residues, shape="TEN-RESIDUE HELIX"):
    yield "HEADER    DE NOVO PROTEIN                         IDEAL PEPTIDE"
    yield f"TITLE     {shape} OF IDEAL GEOMETRY, WRITTEN BY MAKE_PEPTIDE.PY"
    yield "REMARK   1 BUILT FROM IDEAL BOND LENGTHS, BOND ANGLES AND DIHEDRALS"
    serial = 0
    for number, (name, atoms) in enumerate(residues, start=1):
        for atom, (x, y, z) in atoms.items():
            serial += 1
            element = atom[0]
            yield (f"ATOM  {serial:5d}  {atom:<3s} {name:>3s} A{number:4d}    "
                   f"{x:8.3f}{y:8.3f}{z:8.3f}{1.0:6.2f}{10.0 + number:6.2f}"
                   f"          {element:>2s}")
    serial += 1
    yield f"TER   {serial:5d}      {residues[-1][0]:>3s} A{len(residues):4d}"
    yield "END"


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("output", nargs="?", type=pathlib.Path,
                    default=pathlib.Path(__file__).with_name("peptide.pdb"))
    ap.add_argument("--sequence", type=lambda text: text.upper().split(","), default=SEQUENCE,
                    help="residue names, comma-separated (default: %(default)s)")
    ap.add_argument("--phi", type=float, default=PHI)
    ap.add_argument("--psi", type=float, default=PSI)
    args = ap.parse_args(argv)
    unknown = [name for name in args.sequence if name not in SIDE_CHAINS]
    if unknown:
        ap.error(f"no side chain known for {', '.join(unknown)} "
                 f"(known: {' '.join(sorted(SIDE_CHAINS))})")
    residues = build(args.sequence, args.phi, args.psi)
    check(residues, args.phi, args.psi)
    shape = ("TEN-RESIDUE HELIX" if (args.sequence, args.phi, args.psi) == (SEQUENCE, PHI, PSI)
             else f"{len(residues)}-RESIDUE CHAIN, PHI {args.phi:g} PSI {args.psi:g},")
    args.output.write_text("".join(line + "\n" for line in pdb_lines(residues, shape)))


if __name__ == "__main__":
    main()
