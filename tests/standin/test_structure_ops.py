"""Moving structures through the module: selections and their motions,
orientation, random perturbation, RMSD and least-squares superposition."""
import math

import pytest

from structure_helpers import PEPTIDE, coordinates, natm, read


@pytest.fixture
def a(z, model, libs):
    read(z, model, path=PEPTIDE, libs=libs)
    return model


@pytest.fixture
def b(z, model2, libs):
    read(z, model2, path=PEPTIDE, libs=libs)
    return model2


def rotation(axis, degrees):
    """The right-handed rotation about axis, row after row."""
    n = math.sqrt(sum(v * v for v in axis))
    x, y, w = (v / n for v in axis)
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    t = 1 - c
    return [t * x * x + c, t * x * y - s * w, t * x * w + s * y,
            t * x * y + s * w, t * y * y + c, t * y * w - s * x,
            t * x * w - s * y, t * y * w + s * x, t * w * w + c]


def apply(m, v, t=(0, 0, 0)):
    return tuple(sum(m[3 * r + k] * v[k] for k in range(3)) + t[r] for r in range(3))


def transpose(m):
    return [m[3 * k + r] for r in range(3) for k in range(3)]


def close(p, q, tol):
    return all(abs(u - v) <= tol for u, v in zip(p, q, strict=True))


def superpose(z, mdl, mdl2, sel, aln=None, refine=0, fit=1, cutoff=3.5, libs=None):
    """The eleven results of zrv_superpose, named."""
    r = z.zrv_superpose(mdl, mdl2, aln, libs, sel, "", "", 0.0, refine, fit, 0, cutoff)
    names = ["rms_before", "rms_after", "rms_close", "matrix", "vector", "pairs", "close",
             "cycles", "fitted", "largest", "mean"]
    return dict(zip(names, r, strict=True))


# ---- selections ---------------------------------------------------------------

def test_selection_all_and_sphere(z, a):
    assert z.zrv_selection_all(a) == tuple(range(72))
    xyz = coordinates(z, a)
    centre, radius = xyz[14], 2.6
    inside = tuple(i for i, p in enumerate(xyz) if math.dist(p, centre) <= radius)
    assert 1 < len(inside) < 72
    assert z.zrv_selection_sphere(a, *centre, radius) == inside
    assert z.zrv_selection_sphere(a, *centre, -1.0) == ()
    assert z.zrv_selection_sphere(None, *centre, radius) == ()


def test_centre_of_a_selection(z, a):
    xyz = coordinates(z, a)
    sel = [3, 10, 40]
    want = [sum(xyz[i][k] for i in sel) / 3 for k in range(3)]
    assert close(z.zrv_selection_com_get(a, sel), want, 1e-5)
    assert z.zrv_selection_com_get(a, [3, 72]) == [0.0, 0.0, 0.0]  # an atom it lacks
    assert z.zrv_selection_com_get(a, []) == [0.0, 0.0, 0.0]


@pytest.mark.parametrize("move, expected", [
    (lambda z, m, s: z.zrv_selection_translate(m, s, [1.0, -2.0, 0.5]),
     lambda p: (p[0] + 1.0, p[1] - 2.0, p[2] + 0.5)),
    (lambda z, m, s: z.zrv_selection_rotate_axis(m, s, [0, 0, 2], 90.0),
     lambda p: (-p[1], p[0], p[2])),
    (lambda z, m, s: z.zrv_selection_rotate_axis(m, s, [1, 2, 3], -35.0),
     lambda p: apply(rotation([1, 2, 3], -35.0), p)),
    (lambda z, m, s: z.zrv_selection_transform(m, s, [0, 1, 0, 0, 0, 2, 3, 0, 0]),
     lambda p: (p[1], 2 * p[2], 3 * p[0])),
], ids=["translate", "rotate-z", "rotate-axis", "transform"])
def test_motions_move_the_selected_atoms_once(z, a, move, expected):
    before = coordinates(z, a)
    move(z, a, [5, 2, 5, 70])
    after = coordinates(z, a)
    for i, (p, q) in enumerate(zip(before, after)):
        assert close(q, expected(p) if i in (2, 5, 70) else p, 1e-4), i


@pytest.mark.parametrize("move", [
    lambda z, m: z.zrv_selection_translate(m, [1, 72], [1.0, 0, 0]),
    lambda z, m: z.zrv_selection_rotate_axis(m, [1, -1], [0, 0, 1], 30.0),
    lambda z, m: z.zrv_selection_rotate_axis(m, [1], [0, 0, 0], 30.0),
    lambda z, m: z.zrv_selection_transform(m, [2**31 - 1], [1, 0, 0, 0, 1, 0, 0, 0, 2]),
])
def test_a_motion_of_an_atom_the_model_lacks_moves_nothing(z, a, move):
    before = coordinates(z, a)
    move(z, a)
    assert coordinates(z, a) == before


def test_orient_puts_the_centre_at_the_origin_and_the_axes_in_order(z, a):
    before = coordinates(z, a)
    rot, trans = z.zrv_model_orient(a)
    after = coordinates(z, a)
    n = len(after)
    assert close([sum(p[k] for p in after) / n for k in range(3)], [0, 0, 0], 1e-4)
    cov = [[sum(p[j] * p[k] for p in after) / n for k in range(3)] for j in range(3)]
    assert all(abs(cov[j][k]) < 1e-3 for j in range(3) for k in range(3) if j != k)
    assert cov[0][0] > cov[1][1] > cov[2][2] > 0
    # a proper rotation, and the motion it reports is the one made
    product = [sum(rot[3 * r + k] * rot[3 * c + k] for k in range(3))
               for r in range(3) for c in range(3)]
    assert close(product, [1, 0, 0, 0, 1, 0, 0, 0, 1], 1e-5)
    det = (rot[0] * (rot[4] * rot[8] - rot[5] * rot[7])
           - rot[1] * (rot[3] * rot[8] - rot[5] * rot[6])
           + rot[2] * (rot[3] * rot[7] - rot[4] * rot[6]))
    assert abs(det - 1) < 1e-5
    for p, q in zip(before, after):
        assert close(apply(rot, p, trans), q, 1e-3)


# ---- random perturbation --------------------------------------------------------

def test_randomize_is_reproducible_from_the_seed(z, a, b, libs):
    before = coordinates(z, a)
    sel = list(range(0, 72, 2))
    z.zrv_libraries_rand_seed_set(libs, 7)
    z.zrv_randomize_xyz(a, libs, sel, 0.5)
    z.zrv_libraries_rand_seed_set(libs, 7)
    z.zrv_randomize_xyz(b, libs, sel + sel, 0.5)  # each atom moves once
    assert coordinates(z, a) == coordinates(z, b)
    moves = [q[k] - p[k] for p, q in zip(before, coordinates(z, a)) for k in range(3)]
    assert all(abs(m) <= 0.5 + 1e-5 for m in moves)
    assert len(set(moves)) > 50  # the selected atoms moved, each its own way
    assert all(p == q for i, (p, q) in enumerate(zip(before, coordinates(z, a))) if i % 2)
    z.zrv_libraries_rand_seed_set(libs, 8)
    z.zrv_randomize_xyz(b, libs, sel, 0.5)
    assert coordinates(z, a) != coordinates(z, b)


@pytest.mark.parametrize("args, exc, message", [
    (lambda m, libs: (None, libs, [0], 1.0), ValueError, "zrv_randomize_xyz: no model given"),
    (lambda m, libs: (m, None, [0], 1.0), ValueError, "zrv_randomize_xyz: no libraries given"),
    (lambda m, libs: (m, libs, [0, 72], 1.0), IndexError,
     "zrv_randomize_xyz: atom index 72 out of range (the model has 72 atoms)"),
    (lambda m, libs: (m, libs, [0], -0.5), ValueError,
     "zrv_randomize_xyz: the deviation must be a finite number of at least 0, not -0.5"),
    (lambda m, libs: (m, libs, [0], math.inf), ValueError, "not inf"),
])
def test_randomize_refuses_what_it_cannot_do(z, a, libs, args, exc, message):
    before = coordinates(z, a)
    with pytest.raises(exc) as info:
        z.zrv_randomize_xyz(*args(a, libs))
    assert message in str(info.value)
    assert coordinates(z, a) == before


# ---- RMSD and superposition -------------------------------------------------------

def test_a_model_against_itself_has_no_deviation(z, a, b):
    assert z.zrv_model_fast_rmsd(a, a) == 0.0
    assert z.zrv_model_fast_rmsd(a, b) == 0.0
    r = superpose(z, a, b, z.zrv_selection_all(a))
    assert (r["rms_before"], r["rms_after"], r["pairs"]) == (0.0, 0.0, 72)
    assert close(r["matrix"], [1, 0, 0, 0, 1, 0, 0, 0, 1], 1e-6)


def test_superpose_recovers_a_known_rotation_and_translation(z, a, b):
    axis, angle, shift = [1.0, 2.0, 3.0], 40.0, (5.0, -3.0, 2.0)
    everything = z.zrv_selection_all(b)
    z.zrv_selection_rotate_axis(b, everything, axis, angle)
    z.zrv_selection_translate(b, everything, list(shift))
    moved = coordinates(z, b)
    # fast_rmsd fits without moving
    assert z.zrv_model_fast_rmsd(a, b) < 1e-4
    assert coordinates(z, b) == moved
    r = superpose(z, b, a, everything)
    inverse = transpose(rotation(axis, angle))
    assert close(r["matrix"], inverse, 1e-4)
    assert close(r["vector"], [-v for v in apply(inverse, shift)], 1e-4)
    assert r["rms_before"] > 1.0 and r["rms_after"] < 1e-4
    assert (r["pairs"], r["close"], r["cycles"], r["fitted"]) == (72, 72, 0, 72)
    for p, q in zip(coordinates(z, b), coordinates(z, a)):
        assert close(p, q, 1e-3)


def test_superpose_without_fit_measures_and_moves_nothing(z, a, b):
    z.zrv_selection_translate(b, z.zrv_selection_all(b), [0.0, 0.0, 2.0])
    before = coordinates(z, b)
    r = superpose(z, b, a, [0, 1, 2], fit=0)
    assert abs(r["rms_before"] - 2.0) < 1e-5 and abs(r["rms_after"] - 2.0) < 1e-5
    assert r["matrix"] == (1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0)
    assert coordinates(z, b) == before


def test_refinement_leaves_out_the_pairs_beyond_the_cut_off(z, a, b):
    z.zrv_selection_translate(b, [0, 1, 2, 3, 4], [6.0, 0.0, 0.0])
    everything = z.zrv_selection_all(a)
    plain = superpose(z, b, a, everything, cutoff=1.0)
    assert plain["rms_after"] > 0.5 and plain["fitted"] == 72
    # the fit moved the model whole: five atoms are still 6 A from their places
    refined = superpose(z, b, a, everything, refine=1, cutoff=1.0)
    assert refined["fitted"] == refined["close"] == 67 and refined["pairs"] == 72
    assert refined["cycles"] >= 1
    assert refined["rms_close"] < 1e-3
    assert abs(refined["largest"] - 6.0) < 1e-3
    assert abs(refined["mean"] - 5 * 6.0 / 72) < 1e-3


def test_superpose_through_an_alignment_pairs_atoms_of_aligned_residues(z, a, model, libs, aln):
    # the second model lacks the first residue: only the alignment knows
    # which residues correspond
    short = z.zrv_model_new(None)
    try:
        read(z, short, path=PEPTIDE, libs=libs, segment=["2:A", "LAST:"])
        assert natm(z, short) == 68
        z.zrv_selection_translate(short, z.zrv_selection_all(short), [3.0, 1.0, -2.0])
        z.zrv_alignment_append_model(aln, short, libs, "short", "short")
        z.zrv_alignment_append_model(aln, a, libs, "peptide", "peptide")
        z.zrv_align(aln, libs, 0, 0, 0.0, [-8.0, -1.0], 0, 0, 0, 0.0, 0, 0.0, "BLOCK", "", "",
                    "", "", 0, 1, 0.0)
        r = superpose(z, short, a, z.zrv_selection_all(short), aln=aln)
        assert r["pairs"] == 68 and r["rms_after"] < 1e-4 and r["rms_before"] > 3
        # without the alignment, atom i pairs with atom i
        unaligned = superpose(z, short, a, z.zrv_selection_all(short), fit=0)
        assert unaligned["rms_before"] > 1
    finally:
        z.zrv_model_free(short)


@pytest.mark.parametrize("call, exc, message", [
    (lambda z, m, m2, aln: superpose(z, m, None, [0]), ValueError, "two models are needed"),
    (lambda z, m, m2, aln: superpose(z, m, m2, []), ValueError,
     "no equivalent atoms to superpose"),
    (lambda z, m, m2, aln: superpose(z, m, m2, [0, -1]), IndexError,
     r"atom index -1 out of range \(the model has 72 atoms\)"),
    (lambda z, m, m2, aln: superpose(z, m, m2, [0], cutoff=-1.0), ValueError,
     "the RMS cut-off must be at least 0"),
    (lambda z, m, m2, aln: superpose(z, m, m2, [0], aln=aln), ValueError,
     "the alignment does not hold two sequences"),
    (lambda z, m, m2, aln: z.zrv_model_fast_rmsd(m, None), ValueError, "no second model given"),
])
def test_superpose_and_rmsd_refuse_what_they_cannot_do(z, a, b, aln, call, exc, message):
    before = coordinates(z, a)
    with pytest.raises(exc, match=message):
        call(z, a, b, aln)
    assert coordinates(z, a) == before


def test_models_of_different_sizes_do_not_match(z, a, model2, libs, aln):
    read(z, model2, path=PEPTIDE, libs=libs, segment=["1:A", "5:A"])
    with pytest.raises(z.SequenceMismatchError, match="the models have 72 and 29 atoms"):
        z.zrv_model_fast_rmsd(a, model2)
    # an alignment whose sequences are not the models'
    z.zrv_alignment_append_sequence(aln, "GASVTCLDFK", libs)
    z.zrv_alignment_append_sequence(aln, "GASVTCLDFK", libs)
    with pytest.raises(z.SequenceMismatchError, match="sequence 1 of the alignment has 10"):
        superpose(z, a, model2, [0], aln=aln)
    # atom i of one model pairs with atom i of the other: the second must have it
    with pytest.raises(IndexError, match="the second model has 29 atoms"):
        superpose(z, a, model2, [0, 40])
