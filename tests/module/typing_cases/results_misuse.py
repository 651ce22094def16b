"""Misuses of results and arguments: checked by mypy --strict and pyright
strict against the installed stub, never run. Each line marked
"expect-error" must be reported by both checkers, "expect-error[mypy]" or
"expect-error[pyright]" by that one only, and no other line may be."""
from __future__ import annotations

import _zorvane as z
from _zorvane import AlignmentHandle, LibrariesHandle, ModelHandle


def results(mdl: ModelHandle, mdl2: ModelHandle, aln: AlignmentHandle,
            libs: LibrariesHandle) -> None:
    fit = z.zrv_superpose(mdl, mdl2, aln, libs, [0, 1], "", "", 0.0, False, True, False, 3.5)
    print(fit["rms_after"])  # expect-error: a result is indexed by position
    print(fit[1.0])  # expect-error: nor by a float
    print(fit[3] - 1.0)  # expect-error: the rotation is a tuple, not a number
    print(fit[0][0])  # expect-error: rms_before is a number, not a tuple
    n: int = fit[1]  # expect-error: rms_after is a float, not an int
    print(fit[5].upper())  # expect-error: a count is no str
    print("%.3f" % fit)  # expect-error[mypy]: the whole list formatted as a float
    print("{:.3f}".format(fit))  # expect-error[mypy]: the same with str.format
    # Neither checker can see these: an f-string's format is not checked,
    # and a list is unpacked by its iteration, whose length no type states
    # (only a tuple's does, and the result is not one).
    print(f"{fit:.3f}")
    rms_before, rms_after, rms_cutoff = fit
    rotation, centre = z.zrv_model_orient(mdl)
    e = z.zrv_energy(mdl, None, libs, [0], 0, 0, [0, 9], None, None, 0, [0.0], [0.0], [1.0])
    print(e[1] + 1.0)  # expect-error: the energy's terms are a tuple
    print(e[0].append(1.0))  # expect-error: the total is a float
    print(n, rotation, centre, rms_before, rms_after, rms_cutoff)


def arguments(mdl: ModelHandle, libs: LibrariesHandle, fh: z.FileHandle) -> None:
    # two residue ranges are wanted, and one str is refused at run time
    z.zrv_model_read(mdl, None, libs, fh, "PDB", "FIRST:@")  # expect-error: a str for strings
    z.zrv_model_read(mdl, None, libs, fh, "PDB", [1, 2])  # expect-error: ints for strings
    z.zrv_selection_com_get(mdl, 1.5)  # expect-error: atom indices are ints
    z.zrv_model_find_atoms(mdl, "ALA", [1], [0], 0, libs)  # expect-error: atom names are str
    z.zrv_model_seq_get(None)  # expect-error: a getter needs its record
    z.zrv_fullfn("x", [b"."], [""])  # expect-error: directories are str, not bytes
