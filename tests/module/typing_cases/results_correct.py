"""Correct uses of results of several items: checked by mypy --strict and
pyright strict against the installed stub, never run. No line may be
reported."""
from __future__ import annotations

import math

import _zorvane as z
from _zorvane import AlignmentHandle, EnergyDataHandle, LibrariesHandle, ModelHandle


def superposition(mdl: ModelHandle, mdl2: ModelHandle, aln: AlignmentHandle,
                  libs: LibrariesHandle) -> str:
    fit = z.zrv_superpose(mdl, mdl2, aln, libs, z.zrv_selection_all(mdl), "", "", 0.0,
                          False, True, False, 3.5)
    # items by position: numbers, the rotation's nine floats, counts
    improvement = fit[0] - fit[1]
    rotation = fit[3]
    trace = rotation[0] + rotation[4] + rotation[8]
    shift = math.sqrt(sum(t * t for t in fit[4]))
    share = fit[6] / max(fit[5], 1)
    last = fit[-1] * 2.0
    return f"{improvement:.3f} {trace:.3f} {shift:.2f} {share:.0%} {last:.1f} {fit[10]:.3f}"


def unpacked(mdl: ModelHandle, mdl2: ModelHandle, aln: AlignmentHandle,
             libs: LibrariesHandle) -> float:
    # a whole result into names, each used as what it is
    (rms_before, rms_after, rms_cut, rotation, translation, n_equiv, n_cut, n_cycles,
     n_fitted, max_dev, mean_dev) = z.zrv_superpose(mdl, mdl2, aln, libs, [0, 1, 2], "", "",
                                                    0.0, False, True, False, 3.5)
    # unpacked items are loosely typed (Any): a name annotated where it is
    # made takes the exact type
    moved = [rotation[0] * translation[0], rotation[1] * translation[1]]
    counts: int = n_equiv + n_cut + n_cycles + n_fitted
    change: float = rms_before - rms_after + rms_cut + sum(moved) + counts + max_dev * mean_dev
    return change


def energy(mdl: ModelHandle, edat: EnergyDataHandle, libs: LibrariesHandle) -> float:
    e = z.zrv_energy(mdl, edat, libs, z.zrv_selection_all(mdl), 0, 0, [0, 99999], None, None,
                     0, [0.0], [0.0], [1.0])
    terms = e[1]
    total, per_term = e
    doubled: float = e[0] * 2.0 + max(terms) + len(per_term) + total
    return doubled


def orientation(mdl: ModelHandle) -> float:
    rotation, centre = z.zrv_model_orient(mdl)
    x, y, zc = z.zrv_selection_com_get(mdl, [0, 1])
    spread: float = rotation[0] + centre[0]
    return spread + x + y + zc


def iteration(mdl: ModelHandle) -> float:
    total = 0.0
    # iterating a result of numbers gives numbers
    for value in z.zrv_residue_sidechain_biso(z.zrv_model_cd_get(mdl), z.zrv_model_seq_get(mdl),
                                              0):
        total += value
    for item in z.zrv_model_orient(mdl):
        total += item[0]
    found = z.zrv_model_find_atoms(mdl, "ALA", ["CA"], [0], 0, None)
    return total + len(found[1]) + found[0]


def strings_and_flags(fh: z.FileHandle) -> str:
    prepared = z.zrv_file_prep("model.pdb", "r")
    name = prepared[0]
    more, length = z.zrv_file_read_line(fh, "")
    if more and name is not None:
        return name.upper() + str(prepared[1] + length)
    return ""


def segments(mdl: ModelHandle, libs: LibrariesHandle, fh: z.FileHandle) -> None:
    # a list or a tuple of strings where a fixed number of them is wanted
    z.zrv_model_read(mdl, None, libs, fh, "PDB", ["FIRST:@", "LAST:"])
    z.zrv_model_read(mdl, None, libs, fh, "PDB", ("FIRST:@", "LAST:"))
    # where any number is, one str is one item
    z.zrv_fullfn("model", ".", [".pdb", ".ent"])
