"""Restraints kept by the stand-in and the energy it evaluates, through the
module: stored restraints, their file, picking, energies against values
worked out by hand, derivatives against finite differences, profiles and
violation reports."""
import io
import math

import pytest

import _zorvane
from atoms import (coordinate_arrays, derivatives, distance, edat, harmonic,  # noqa: F401
                   kept_log, log_lines, positions, set_atoms)
from structure_helpers import PEPTIDE, read

SPAN = [0, 99999]
HARMONIC, LOWER, UPPER = 1, 2, 3
HEADER = "ZORVANE RESTRAINTS 1\n"


def energy(z, model, edat, sel, **kw):
    """zrv_energy's [energy, profile] with defaults for the rest."""
    args = dict(mdl=model, edat=edat, libs=None, sel1=sel, asgl_output=False,
                normalize_profile=False, residue_span_range=SPAN, output="NO_REPORT", file="",
                smoothing_window=0, viol_report_cut=[], viol_report_cut2=[], schedule_scale=[])
    args.update(kw)
    return z.zrv_energy(**args)


def restraints(z, model):
    rsr = z.zrv_model_rsr_get(model)
    return [z.zrv_restraints_get(rsr, k) for k in range(z.zrv_restraints_ncsr_get(rsr))]


def constant(value, seen=None):
    """An energy term of a constant value, noting the atoms it is given."""
    def term(mdl, deriv, atoms):
        if seen is not None:
            seen.append(atoms)
        return (value, *[[0.0] * len(atoms)] * 3) if deriv else value
    return term


class Holder:
    """A model's script object, through which user code finds the model."""
    handle = None


@pytest.fixture
def held(z, core):
    holder = Holder()
    holder.handle = z.zrv_model_new(holder)
    yield holder.handle
    z.zrv_model_free(holder.handle)


# A user feature: the x coordinate of its one atom.
def _x_of(mdl, atoms):
    return _zorvane.zrv_float1_get(coordinate_arrays(_zorvane, mdl.handle)[0], atoms[0])


# A user form: p0 (f - p1)^4, heavy violation |f - p1|, relative p0 |f - p1|.
def _quartic(feat, iftyp, modal, pcsr, deriv):
    d = feat[0] - pcsr[1]
    e = pcsr[0] * d ** 4
    return (e, [4 * pcsr[0] * d ** 3]) if deriv else e


@pytest.fixture(scope="module")
def user_types():
    """A user feature and a user form, registered once: the core keeps them."""
    z = _zorvane
    feature = z.zrv_user_feature_new(_x_of, lambda mdl, atoms, f: ([1.0], [0.0], [0.0]),
                                     lambda: False)
    off = lambda feat, iftyp, modal, pcsr: abs(feat[0] - pcsr[1])  # noqa: E731
    form = z.zrv_user_form_new(_quartic, off, off, lambda *a: pcsr0(a) * off(*a),
                               lambda *a: pcsr0(a) * off(*a), lambda *a: [0.0], lambda *a: [0.0])
    return feature, form


def pcsr0(args):
    return args[3][0]


# ---- storing restraints ----------------------------------------------------------

def test_added_restraints_are_stored_and_read_back(z, core, model):
    rsr = z.zrv_model_rsr_get(model)
    assert z.zrv_restraints_ncsr_get(rsr) == 0
    assert harmonic(z, model, 0, 1, 3.8, 0.1) == 0
    assert harmonic(z, model, 4, 2, 5.5, 0.25, form=UPPER, group=3) == 1
    many = [harmonic(z, model, k, k + 1, 1.0 + k, 0.5) for k in range(40)]  # the arrays grow
    assert many == list(range(2, 42))
    assert z.zrv_restraints_ncsr_get(rsr) == 42
    assert z.zrv_restraints_get(rsr, 1) == [UPPER, (1,), (1,), (4, 2), (5.5, 0.25)]
    assert z.zrv_restraints_get(rsr, 0) == [HARMONIC, (1,), (1,), (0, 1),
                                            (pytest.approx(3.8), pytest.approx(0.1))]
    assert z.zrv_restraints_get(rsr, 41)[3:] == [(39, 40), (40.0, 0.5)]
    z.zrv_restraints_clear(model)
    assert z.zrv_restraints_ncsr_get(rsr) == 0


@pytest.mark.parametrize("change, message", [
    (dict(iform=99), "no restraint form 99"),
    (dict(group=-1), "group -1 is negative"),
    (dict(iftyp=[], modal=[], natm=[], indatm=[]), "a restraint needs at least one feature"),
    (dict(modal=[1, 1]), "1 feature types, 2 modalities and 1 atom counts differ"),
    (dict(iftyp=[77]), "no feature type 77"),
    (dict(natm=[3], indatm=[0, 1, 2]), "feature 0 (type 1) cannot have 3 atoms"),
    (dict(indatm=[0]), "the features have 2 atoms, 1 are given"),
    (dict(indatm=[0, -1]), "atom index -1 is negative"),
    (dict(modal=[2]), "form 1 takes one feature of modality 1"),
    (dict(pcsr=[3.8]), "form 1 takes 2 parameters (mean, standard deviation), not 1"),
    (dict(pcsr=[3.8, 0.0]), "form 1 needs a finite mean and a positive standard deviation"),
    (dict(pcsr=[math.inf, 1.0]), "form 1 needs a finite mean and a positive standard deviation"),
])
def test_a_restraint_that_cannot_be_evaluated_is_refused(z, model, change, message):
    rsr = z.zrv_model_rsr_get(model)
    harmonic(z, model, 0, 1, 3.8, 0.1)
    args = dict(rsr=rsr, iform=HARMONIC, group=0, iftyp=[1], modal=[1], natm=[2],
                indatm=[0, 1], pcsr=[3.8, 0.1], use_array=False)
    args.update(change)
    with pytest.raises(ValueError) as e:
        z.zrv_restraints_add(**args)
    assert str(e.value) == f"zrv_restraints_add: {message}"
    assert z.zrv_restraints_ncsr_get(rsr) == 1


def test_restraints_of_no_record_or_past_the_end(z, model):
    harmonic(z, model, 0, 1, 3.8, 0.1)
    rsr = z.zrv_model_rsr_get(model)
    for indx in (1, -1):
        with pytest.raises(IndexError, match=f"restraint {indx} out of range \\(1 held\\)"):
            z.zrv_restraints_get(rsr, indx)
    with pytest.raises(ValueError, match="no restraints record given"):
        z.zrv_restraints_get(None, 0)
    with pytest.raises(ValueError, match="no restraints record given"):
        z.zrv_restraints_add(None, 1, 0, [1], [1], [2], [0, 1], [3.8, 0.1], False)


# ---- the restraints file ---------------------------------------------------------------

def write_text(z, model):
    out = io.StringIO()
    fh = z.zrv_file_open_python(out)
    z.zrv_restraints_write(model, fh)
    z.zrv_file_close(fh)
    return out.getvalue()


def read_text(z, model, text):
    fh = z.zrv_file_open_python(io.StringIO(text))
    try:
        z.zrv_restraints_read(model, fh)
    finally:
        z.zrv_file_close(fh)


def some_restraints(z, model, user_types):
    feature, form = user_types
    rsr = z.zrv_model_rsr_get(model)
    harmonic(z, model, 0, 1, 3.8, 0.1)
    harmonic(z, model, 2, 1, 1e-7, 3.25e5, form=LOWER, group=7)
    z.zrv_restraints_add(rsr, form, 2, [1, feature], [3, 1], [2, 1], [1, 2, 0], [], False)
    z.zrv_restraints_add(rsr, HARMONIC, 0, [feature], [1], [1], [2], [0.1, 1 / 3], False)
    z.zrv_restraints_unpick(model, [1, 2])  # stored unpicked


def test_the_file_round_trip_keeps_every_restraint(z, model, model2, user_types, tmp_path):
    some_restraints(z, model, user_types)
    text = write_text(z, model)
    assert text.splitlines()[0] == HEADER.strip()
    read_text(z, model2, "# made by hand\n\n" + text)
    assert restraints(z, model2) == restraints(z, model)
    assert write_text(z, model2) == text  # forms, groups and picked flags too
    # a named file, read again onto what the model holds: restraints are appended
    path = str(tmp_path / "kept.rsr")
    fh = z.zrv_file_open(path, "w")
    z.zrv_restraints_write(model, fh)
    z.zrv_file_close(fh)
    fh = z.zrv_file_open(path, "r")
    z.zrv_restraints_read(model2, fh)
    z.zrv_file_close(fh)
    assert restraints(z, model2) == restraints(z, model) * 2


LINE = "R 1 0 1 1 2 2  1 1 2  0 1  3.8 0.1\n"


@pytest.mark.parametrize("text, line, message", [
    ("", 1, "not a restraints file (no 'ZORVANE RESTRAINTS 1' line)"),
    ("\n# only a comment\n", 3, "not a restraints file (no 'ZORVANE RESTRAINTS 1' line)"),
    ("ZORVANE RESTRAINTS 2\n" + LINE, 1,
     "not a restraints file (no 'ZORVANE RESTRAINTS 1' line first)"),
    (HEADER + LINE + "Q 1 2\n", 3, "'Q' does not begin a restraint"),
    (HEADER + "R 1 0 1\n", 2, "a restraint has R and six counts first"),
    (HEADER + "R 1 0 1 1 two 2\n", 2, "'two' is not an integer"),
    (HEADER + "\n" + LINE.replace(" 0.1", ""), 3, "its counts ask for 7 numbers after them, it has 6"),
    (HEADER + LINE.replace("0.1", "0.1 0.2"), 2, "its counts ask for 7 numbers after them, it has 8"),
    (HEADER + LINE.replace("R 1 0 1 1 2 2", "R 1 0 1 -1 2 2"), 2, "a count is negative"),
    (HEADER + LINE.replace("R 1 0 1", "R 1 0 2"), 2, "picked must be 0 or 1, not 2"),
    (HEADER + LINE.replace("0 1  3.8", "0 1.5  3.8"), 2, "'1.5' is not an integer"),
    (HEADER + LINE.replace("3.8", "nan"), 2, "'nan' is not a number"),
    (HEADER + LINE.replace("3.8", "1e39"), 2, "'1e39' is not a number"),
    (HEADER + LINE + LINE.replace("0.1", "-0.1"), 3,
     "form 1 needs a finite mean and a positive standard deviation"),
    (HEADER + LINE.replace("R 1", "R 5"), 2, "no restraint form 5"),
])
def test_a_broken_file_names_its_line_and_adds_nothing(z, model, text, line, message):
    harmonic(z, model, 0, 1, 3.8, 0.1)
    with pytest.raises(z.FileFormatError) as e:
        read_text(z, model, text)
    assert str(e.value) == f"zrv_restraints_read: line {line}: {message}"
    assert z.zrv_restraints_ncsr_get(z.zrv_model_rsr_get(model)) == 1


def test_a_file_object_that_fails_stops_the_read_with_its_exception(z, model):
    class Failing(io.StringIO):
        def readline(self, *a):
            raise OSError("disk gone")

    fh = z.zrv_file_open_python(Failing(HEADER + LINE))
    with pytest.raises(OSError, match="^disk gone$"):
        z.zrv_restraints_read(model, fh)
    z.zrv_file_close(fh)
    assert z.zrv_restraints_ncsr_get(z.zrv_model_rsr_get(model)) == 0
    with pytest.raises(ValueError, match="zrv_restraints_read: no model given"):
        z.zrv_restraints_read(None, None)


# ---- energies against hand-computed values ------------------------------------------------

@pytest.mark.parametrize("form, mean, stdev, d, expected", [
    (HARMONIC, 3.8, 0.1, 3.0, 0.5 * (0.8 / 0.1) ** 2),
    (HARMONIC, 3.8, 0.1, 4.4, 0.5 * (0.6 / 0.1) ** 2),
    (HARMONIC, 3.0, 0.5, 3.0, 0.0),
    (LOWER, 3.8, 0.2, 3.0, 0.5 * (0.8 / 0.2) ** 2),
    (LOWER, 3.8, 0.2, 4.5, 0.0),
    (UPPER, 3.8, 0.5, 5.0, 0.5 * (1.2 / 0.5) ** 2),
    (UPPER, 3.8, 0.5, 3.0, 0.0),
])
def test_the_energy_of_a_restraint(z, core, model, edat, form, mean, stdev, d, expected):
    # the distance lies along a diagonal, so that every coordinate counts
    s = d / math.sqrt(3)
    set_atoms(core, model, [(1, 2, 3), (1 + s, 2 + s, 3 + s), (9, 9, 9)])
    harmonic(z, model, 0, 1, mean, stdev, form=form)
    e, profile = energy(z, model, edat, [0, 1, 2])
    assert e == pytest.approx(expected, rel=1e-5, abs=1e-6)
    assert profile == pytest.approx([expected / 2, expected / 2, 0.0], rel=1e-5, abs=1e-6)
    assert z.zrv_selection_objfunc(model, edat, None, [1], SPAN, []) == pytest.approx(
        expected, rel=1e-5, abs=1e-6)
    assert z.zrv_model_last_energy_get(model) == pytest.approx(expected, rel=1e-5, abs=1e-6)


def test_restraints_terms_and_schedule_scales_add_up(z, core, model, edat, held, user_types):
    set_atoms(core, model, [(0, 0, 0), (3, 0, 0), (0, 4, 0)])
    harmonic(z, model, 0, 1, 3.5, 0.5)                # 0.5 ((3 - 3.5) / 0.5)^2 = 0.5
    harmonic(z, model, 1, 2, 4.0, 0.5, group=1)       # 0.5 ((5 - 4) / 0.5)^2   = 2
    z.zrv_energy_term_new(edat, 0, constant(0.25), 6.0, 1)
    z.zrv_energy_term_new(edat, 4, lambda mdl, deriv, atoms: len(atoms), 6.0, 1)
    assert energy(z, model, edat, [0, 1, 2])[0] == pytest.approx(0.5 + 2 + 0.25 + 3)
    # group 0 doubled; group 1 has no scale of its own
    assert energy(z, model, edat, [0, 1, 2], schedule_scale=[2.0])[0] == pytest.approx(
        1 + 2 + 0.25 + 3)
    assert energy(z, model, edat, [0, 1, 2], schedule_scale=[2.0, 0.0])[0] == pytest.approx(
        1 + 0.25 + 3)
    feature, form = user_types
    set_atoms(core, held, [(0.5, 0, 0), (2.5, 0, 0)])
    rsr = z.zrv_model_rsr_get(held)
    z.zrv_restraints_add(rsr, HARMONIC, 0, [feature], [1], [1], [1], [2.0, 0.25], False)
    z.zrv_restraints_add(rsr, form, 0, [1], [1], [2], [0, 1], [3.0, 1.5], False)
    # 0.5 ((2.5 - 2) / 0.25)^2 = 2 and 3 (2 - 1.5)^4 = 0.1875
    assert energy(z, held, None, [0, 1])[0] == pytest.approx(2 + 0.1875)


def test_a_restraint_counts_when_one_of_its_atoms_is_selected(z, core, model, edat):
    set_atoms(core, model, [(0, 0, 0), (3, 0, 0), (3, 4, 0), (9, 9, 9)])
    harmonic(z, model, 0, 1, 2.0, 1.0)   # 0.5
    harmonic(z, model, 1, 2, 2.0, 1.0)   # 2
    seen = []
    z.zrv_energy_term_new(edat, 0, constant(0.0, seen), 6.0, 1)
    assert energy(z, model, edat, [0])[0] == pytest.approx(0.5)
    assert energy(z, model, edat, [2, 1, 2])[0] == pytest.approx(2.5)
    assert energy(z, model, edat, [3])[0] == 0.0
    assert energy(z, model, edat, [])[0] == 0.0
    assert seen == [(0,), (2, 1), (3,), ()]  # each selected atom once, in order
    # the derivatives of atoms not selected stay zero
    z.zrv_selection_objfunc(model, edat, None, [0], SPAN, [])
    dv = derivatives(z, model)
    assert dv[0] == pytest.approx((-1.0, 0.0, 0.0)) and dv[1:] == [(0.0, 0.0, 0.0)] * 3


def test_the_residue_span_limits_the_restraints_counted(z, core, model, edat):
    set_atoms(core, model, [(0, 0, 0), (1, 0, 0), (3, 0, 0)])
    harmonic(z, model, 0, 1, 0.0, 1.0)   # 0.5, within a residue of each other
    harmonic(z, model, 0, 2, 0.0, 1.0)   # 4.5, two residues apart
    assert energy(z, model, edat, [0, 1, 2], residue_span_range=[0, 1])[0] == pytest.approx(0.5)
    assert energy(z, model, edat, [0, 1, 2], residue_span_range=[2, 5])[0] == pytest.approx(4.5)
    with pytest.raises(ValueError, match=r"residue_span_range must not decrease \(got 3, 1\)"):
        energy(z, model, edat, [0], residue_span_range=[3, 1])


def test_the_residue_profile(z, core, model, edat):
    set_atoms(core, model, [(0, 0, 0), (1, 0, 0), (3, 0, 0), (7, 0, 0)])
    harmonic(z, model, 0, 1, 0.0, 1.0)   # 0.5
    harmonic(z, model, 1, 2, 0.0, 1.0)   # 2
    e, profile = energy(z, model, edat, [0, 1, 2, 3])
    assert profile == pytest.approx([0.25, 1.25, 1.0, 0.0])
    assert sum(profile) == pytest.approx(e)
    normalised = energy(z, model, edat, [0, 1, 2, 3], normalize_profile=True)[1]
    assert normalised == pytest.approx([0.25, 0.625, 1.0, 0.0])
    smoothed = energy(z, model, edat, [0, 1, 2, 3], smoothing_window=3)[1]
    assert smoothed == pytest.approx([0.75, 2.5 / 3, 2.25 / 3, 0.5])


# ---- derivatives against finite differences ----------------------------------------

def test_derivatives_match_finite_differences(z, core, held, edat, user_types):
    feature, form = user_types
    atoms = [(0.1, 0.2, -0.3), (2.9, 0.4, 0.5), (3.3, 3.1, -0.2), (0.7, 2.6, 1.9), (1.2, 1.5, 4.4)]
    set_atoms(core, held, atoms)
    rsr = z.zrv_model_rsr_get(held)
    harmonic(z, held, 0, 1, 3.5, 0.4)
    harmonic(z, held, 1, 2, 3.9, 0.3, form=LOWER)
    harmonic(z, held, 2, 3, 2.0, 0.5, form=UPPER)
    harmonic(z, held, 4, 0, 4.0, 2.0, group=2)
    z.zrv_restraints_add(rsr, form, 1, [1], [1], [2], [3, 4], [0.5, 2.0], False)
    z.zrv_restraints_add(rsr, HARMONIC, 0, [feature], [1], [1], [2], [3.0, 0.5], False)
    xyz = coordinate_arrays(z, held)

    def pull(mdl, deriv, sel):  # (x0 - x3)^2 + y0 y3, a Python term
        x0, y0 = (z.zrv_float1_get(a, 0) for a in xyz[:2])
        x3, y3 = (z.zrv_float1_get(a, 3) for a in xyz[:2])
        e = (x0 - x3) ** 2 + y0 * y3
        if not deriv:
            return e
        d = {0: (2 * (x0 - x3), y3, 0.0), 3: (-2 * (x0 - x3), y0, 0.0)}
        return (e, *([d.get(a, (0, 0, 0))[c] for a in sel] for c in range(3)))

    z.zrv_energy_term_new(edat, 0, pull, 6.0, 1)
    sel = [0, 1, 2, 3, 4]
    scale = [1.0, 0.5, 3.0]
    e = z.zrv_selection_objfunc(held, edat, None, sel, SPAN, scale)
    assert e > 1  # every part of the energy is away from its minimum
    analytic = derivatives(z, held)
    for i in sel:
        for c, axis in enumerate(xyz):
            x = z.zrv_float1_get(axis, i)
            z.zrv_float1_set(axis, i, x + 1e-3)
            up, hi = energy(z, held, edat, sel, schedule_scale=scale)[0], z.zrv_float1_get(axis, i)
            z.zrv_float1_set(axis, i, x - 1e-3)
            down, lo = energy(z, held, edat, sel, schedule_scale=scale)[0], z.zrv_float1_get(axis, i)
            z.zrv_float1_set(axis, i, x)
            assert analytic[i][c] == pytest.approx((up - down) / (hi - lo), rel=2e-3, abs=2e-3), \
                (i, "xyz"[c])
    # the core's own check agrees, and sees a derivative that is wrong
    assert z.zrv_debug_function(held, edat, None, sel, SPAN, [1e-3, 1e-2, 1e-2], True, scale) == 0
    z.zrv_energy_term_new(edat, 1, lambda mdl, deriv, sel: (
        (z.zrv_float1_get(xyz[0], 2), [2.0 * (a == 2) for a in sel], [0.0] * len(sel),
         [0.0] * len(sel)) if deriv else z.zrv_float1_get(xyz[0], 2)), 6.0, 1)
    assert z.zrv_debug_function(held, edat, None, sel, SPAN, [1e-3, 1e-2, 1e-2], False, scale) == 1
    put_back = [c for p in positions(z, held) for c in p]
    assert put_back == pytest.approx([c for p in atoms for c in p], abs=1e-6)
    with pytest.raises(ValueError, match="the step of debug_function_cutoff must be positive"):
        z.zrv_debug_function(held, edat, None, sel, SPAN, [0.0, 1e-2, 1e-2], False, [])


def test_atoms_coinciding_give_no_direction(z, core, model, edat):
    set_atoms(core, model, [(1, 1, 1), (1, 1, 1)])
    harmonic(z, model, 0, 1, 2.0, 1.0)
    assert z.zrv_selection_objfunc(model, edat, None, [0, 1], SPAN, []) == pytest.approx(2.0)
    assert derivatives(z, model) == [(0.0, 0.0, 0.0)] * 2


def test_the_distance_feature_and_its_derivatives(z, core, model):
    set_atoms(core, model, [(0, 0, 0), (1, 2, 2)])
    assert z.zrv_feature_eval(model, [0, 1], 1) == pytest.approx(3.0)
    # by the first atom, then the second: the unit vector from the second to the first
    dx, dy, dz = z.zrv_feature_deriv(model, [0, 1], 1, 3.0)
    assert dx + dy + dz == pytest.approx((-1 / 3, 1 / 3, -2 / 3, 2 / 3, -2 / 3, 2 / 3))


@pytest.mark.parametrize("call", ["zrv_feature_eval", "zrv_feature_deriv"])
@pytest.mark.parametrize("atoms, error, message", [
    ([0], ValueError, "a distance is between 2 atoms, not 1"),
    ([0, 2], IndexError, "atom index 2 out of range for a model of 2 atoms"),
    ([-1, 0], IndexError, "atom index -1 out of range for a model of 2 atoms"),
])
def test_the_distance_feature_refuses_other_atoms(z, core, model, call, atoms, error, message):
    set_atoms(core, model, [(0, 0, 0), (1, 2, 2)])
    args = (model, atoms, 1) if call == "zrv_feature_eval" else (model, atoms, 1, 0.0)
    with pytest.raises(error, match=f"{call}: {message}"):
        getattr(z, call)(*args)
    with pytest.raises(ValueError, match=f"{call}: no model given"):
        getattr(z, call)(None, [0, 1], *args[2:])


# ---- restraints made from the model's atoms ---------------------------------------------

@pytest.fixture
def helix(z, model, libs):
    """The project's peptide: a 10-residue ideal helix."""
    read(z, model, path=PEPTIDE, libs=libs)
    cd = z.zrv_model_cd_get(model)
    ca = [z.zrv_residue_find_atom(cd, z.zrv_model_seq_get(model), r, "CA") for r in range(10)]
    return model, ca


@pytest.mark.parametrize("make, args, pairs", [
    ("zrv_restraints_make_alpha", [[0, 9]],
     [(i, i + 3, 5.0) for i in range(7)] + [(i, i + 4, 6.2) for i in range(6)]),
    ("zrv_restraints_make_alpha", [[2, 5]], [(2, 5, 5.0)]),
    ("zrv_restraints_make_strand", [[1, 4]], [(1, 3, 6.4), (2, 4, 6.4)]),
])
def test_secondary_structure_restrains_its_ca_atoms(z, helix, edat, make, args, pairs):
    model, ca = helix
    getattr(z, make)(model, *args, None)
    expected = [[HARMONIC, (1,), (1,), (ca[i], ca[j]), (pytest.approx(mean), pytest.approx(0.1))]
                for i, j, mean in pairs]
    assert restraints(z, model) == expected
    # the energy counts them as harmonic distances
    want = sum(0.5 * ((distance(z, model, ca[i], ca[j]) - mean) / 0.1) ** 2
               for i, j, mean in pairs)
    assert energy(z, model, edat, list(range(len(positions(z, model)))))[0] == \
        pytest.approx(want, rel=1e-4)


@pytest.mark.parametrize("bonds, pairs", [(3, [(0, 6), (1, 7), (2, 8)]),
                                          (-2, [(0, 9), (1, 8)])])
def test_a_sheet_pairs_its_strands_residue_by_residue(z, helix, bonds, pairs):
    model, ca = helix
    second = pairs[0][1]
    z.zrv_restraints_make_sheet(model, [ca[0], ca[second]], bonds)
    assert [r[3] for r in restraints(z, model)] == [(ca[i], ca[j]) for i, j in pairs]


def make_distances(z, model, sel1, sel2, cut=6.0, span=SPAN, kind="DISTANCE", sd=0.5,
                   group=2):
    z.zrv_restraints_make(model, None, None, None, None, sel1, sel2, [], span, kind, 0, group,
                          "", 0, cut, 0.0, False, False, False, False, 0.0, 0, 0.0, 0, 0,
                          [sd, 0.0], [0.0, 0.0, 0.0], 0, 0.0, 0.0)


def test_distance_restraints_keep_near_pairs_as_they_are(z, core, model, edat):
    set_atoms(core, model, [(0, 0, 0), (3, 0, 0), (0, 4, 0), (20, 0, 0)])
    make_distances(z, model, [0, 1, 2, 3], [0, 1, 2, 3])
    made = restraints(z, model)
    # each near pair once, at its distance now, in the group given
    assert [r[3] for r in made] == [(0, 1), (0, 2), (1, 2)]
    assert [r[4] for r in made] == [(3.0, 0.5), (4.0, 0.5), (5.0, 0.5)]
    assert {z.zrv_restraints_get(z.zrv_model_rsr_get(model), k)[0] for k in range(3)} == {1}
    assert energy(z, model, edat, [0, 1, 2, 3])[0] == pytest.approx(0.0, abs=1e-9)
    z.zrv_restraints_clear(model)
    make_distances(z, model, [3], [0, 1, 2], cut=25.0)
    assert [r[3] for r in restraints(z, model)] == [(3, 0), (3, 1), (3, 2)]


@pytest.mark.parametrize("change, error, message", [
    (dict(kind="STEREO"), NotImplementedError,
     "the stand-in core makes DISTANCE restraints only, not STEREO"),
    (dict(sd=0.0), ValueError, r"restraint_stdev\[0\] must be positive"),
    (dict(sel2=[9]), IndexError, "atom index 9 out of range for a model of 2 atoms"),
])
def test_distance_restraints_refused(z, core, model, change, error, message):
    set_atoms(core, model, [(0, 0, 0), (3, 0, 0)])
    args = dict(sel1=[0, 1], sel2=[0, 1])
    args.update(change)
    with pytest.raises(error, match=f"zrv_restraints_make: {message}"):
        make_distances(z, model, **args)
    assert restraints(z, model) == []


def test_made_restraints_refuse_what_the_model_lacks(z, helix):
    model, ca = helix
    for make in ("zrv_restraints_make_alpha", "zrv_restraints_make_strand"):
        for ids in ([0, 10], [-1, 3], [5, 4]):
            with pytest.raises(IndexError, match=f"{make}: residues {ids[0]} to {ids[1]} out of "
                                                 "range for a model of 10"):
                getattr(z, make)(model, ids, None)
        with pytest.raises(ValueError, match=f"{make}: no model given"):
            getattr(z, make)(None, [0, 1], None)
    n = len(positions(z, model))
    with pytest.raises(IndexError, match=f"atom index {n} out of range for a model of {n} atoms"):
        z.zrv_restraints_make_sheet(model, [0, n], 1)
    assert restraints(z, model) == []


# ---- what is refused --------------------------------------------------------------------

def test_selections_and_restraints_beyond_the_model_are_refused(z, core, model, edat):
    set_atoms(core, model, [(0, 0, 0), (1, 0, 0), (2, 0, 0)])
    for sel in ([3], [0, -1]):
        with pytest.raises(IndexError, match=f"zrv_energy: atom index {sel[-1]} out of range for "
                                             "a model of 3 atoms"):
            energy(z, model, edat, sel)
    harmonic(z, model, 0, 5, 1.0, 1.0)
    with pytest.raises(IndexError, match="zrv_selection_objfunc: restraint 0 refers to atom 5, "
                                         "the model has 3"):
        z.zrv_selection_objfunc(model, edat, None, [0], SPAN, [])
    with pytest.raises(ValueError, match="zrv_energy: no model given"):
        energy(z, None, edat, [])


def test_a_term_that_raises_reaches_the_caller_unchanged(z, core, model, edat):
    set_atoms(core, model, [(0, 0, 0)])
    error = KeyError("term")

    def term(mdl, deriv, atoms):
        raise error

    z.zrv_energy_term_new(edat, 0, term, 6.0, 1)
    for call in (lambda: energy(z, model, edat, [0]),
                 lambda: z.zrv_selection_objfunc(model, edat, None, [0], SPAN, [])):
        with pytest.raises(KeyError) as e:
            call()
        assert e.value is error


# ---- picking ------------------------------------------------------------------------------

@pytest.fixture
def chain(z, core, model):
    """Four atoms on a line, 1 apart, and three restraints between them:
    (0, 1) of energy 0.5, (1, 2) of energy 2, (0, 3) of energy 12.5."""
    set_atoms(core, model, [(0, 0, 0), (1, 0, 0), (2, 0, 0), (3, 0, 0)])
    harmonic(z, model, 0, 1, 0.0, 1.0)
    harmonic(z, model, 1, 2, 3.0, 1.0)
    harmonic(z, model, 0, 3, 8.0, 1.0)
    return model


def total(z, model, edat):
    return energy(z, model, edat, [0, 1, 2, 3])[0]


@pytest.mark.parametrize("sel, need, span, cut, picked", [
    ([0, 1], 2, SPAN, [], 0.5),
    ([0, 1], 1, SPAN, [], 0.5 + 2 + 12.5),
    ([1], 0, SPAN, [], 0.0),            # below 1: all of a restraint's atoms
    ([1, 2], 5, SPAN, [], 2.0),         # more than a restraint has: all of them
    ([0, 1, 2, 3], 2, [0, 1], [], 2.5),
    ([0, 1, 2, 3], 2, SPAN, [1.0], 14.5),
    ([0, 1, 2, 3], 2, SPAN, [13.0], 0.0),
])
def test_picking(z, chain, edat, sel, need, span, cut, picked):
    rsr = z.zrv_model_rsr_get(chain)
    z.zrv_restraints_unpick_all(rsr)
    assert total(z, chain, edat) == 0.0
    z.zrv_restraints_pick(chain, sel, span, need, cut)
    assert total(z, chain, edat) == pytest.approx(picked)
    z.zrv_restraints_pick(chain, [0, 1, 2, 3], SPAN, 2, [])  # picking adds
    assert total(z, chain, edat) == pytest.approx(15.0)


def test_unpicking_and_removing(z, chain, edat):
    rsr = z.zrv_model_rsr_get(chain)
    z.zrv_restraints_unpick(chain, [3, 0])  # exactly these atoms, in any order
    assert total(z, chain, edat) == pytest.approx(2.5)
    z.zrv_restraints_unpick(chain, [0, 1, 2])  # no restraint has exactly these
    assert total(z, chain, edat) == pytest.approx(2.5)
    harmonic(z, chain, 2, 1, 3.0, 1.0)  # the same as restraint 1, the other way round
    harmonic(z, chain, 1, 2, 3.0, 1.0)
    harmonic(z, chain, 1, 2, 3.0, 1.0, group=1)  # another group: not the same
    assert total(z, chain, edat) == pytest.approx(0.5 + 4 * 2)
    assert z.zrv_restraints_unpick_redundant(rsr) == 2
    assert total(z, chain, edat) == pytest.approx(0.5 + 2 * 2)
    z.zrv_restraints_remove_unpicked(rsr)
    assert [r[3] for r in restraints(z, chain)] == [(0, 1), (1, 2), (1, 2)]
    assert total(z, chain, edat) == pytest.approx(0.5 + 2 * 2)


def test_restraints_follow_their_atoms_to_another_model(z, core, model, model2, edat,
                                                         log_lines):
    set_atoms(core, model, [(0, 0, 0), (1, 0, 0), (3, 0, 0)])
    set_atoms(core, model2, [(0, 0, 0)] * 4)
    cd2 = z.zrv_model_cd_get(model2)
    for i, number in enumerate(["3", "2", "1", "9"]):  # model2's atoms, in reverse, and one more
        z.zrv_coordinates_resnum_set(cd2, i, number)
    harmonic(z, model, 0, 1, 1.0, 1.0)
    harmonic(z, model, 2, 0, 1.0, 1.0, group=4)
    harmonic(z, model, 1, 3, 1.0, 1.0)  # atom 3 of model2 is in no residue of model
    z.zrv_restraints_reindex(model, model2)
    assert [(r[0], r[3]) for r in restraints(z, model)] == [(1, (2, 1)), (1, (0, 2))]
    assert log_lines == ["zrv_restraints_reindex: 1 restraints removed: their atoms are not in "
                         "the model"]
    with pytest.raises(ValueError, match="zrv_restraints_reindex: no model to reindex from given"):
        z.zrv_restraints_reindex(model, None)


# ---- violation reports ----------------------------------------------------------------

def test_the_energy_report_counts_and_lists_violations(z, chain, edat, log_lines):
    # restraint 0 lies 1 standard deviation (and 1) away, restraint 1 2, restraint 2 5
    e = energy(z, chain, edat, [0, 1, 2, 3], output="LONG", viol_report_cut=[1.5],
               viol_report_cut2=[100.0])[0]
    assert log_lines == [
        f"zrv_energy: 3 restraints of 4 atoms, energy {e:.6g}, 2 violated",
        "  restraint 1 (form 1, group 0): 2 off, 2 standard deviations, energy 2",
        "  restraint 2 (form 1, group 0): 5 off, 5 standard deviations, energy 12.5"]
    log_lines.clear()
    energy(z, chain, edat, [0, 1], output="SHORT", viol_report_cut2=[0.5])
    assert log_lines == [f"zrv_energy: 3 restraints of 2 atoms, energy {e:.6g}, 3 violated"]
    log_lines.clear()
    energy(z, chain, edat, [0, 1], output="NO_REPORT")
    assert log_lines == []


def test_violation_profiles(z, chain, edat):
    z.zrv_restraints_add(z.zrv_model_rsr_get(chain), 1, 1, [1], [1], [2], [2, 3], [3.0, 0.5],
                         False)  # group 1: 2 off, 4 standard deviations
    args = [chain, edat, None, [0, 1, 2, 3], SPAN]
    profile, counts, rms, rms_rel = z.zrv_rms_profile(*args, True, False, 0, [])
    assert counts == (2, 2, 1, 1)
    assert profile == pytest.approx((0.25 + 6.25, 0.25 + 1, 1, 6.25))
    assert rms == pytest.approx(math.sqrt((1 + 4 + 25) / 3))
    assert rms_rel == rms
    profile, counts, rms, rms_rel = z.zrv_rms_profile(*args, False, True, -1, [])
    assert counts == (2, 2, 2, 2)
    assert profile == pytest.approx((math.sqrt(13), math.sqrt(2.5), math.sqrt(10),
                                     math.sqrt(20.5)))
    assert (rms, rms_rel) == pytest.approx((math.sqrt(34 / 4), math.sqrt(46 / 4)))
    assert z.zrv_rms_profile(*args, False, False, 1, [])[0] == pytest.approx((0, 0, 2, 2))


def test_hot_atoms_are_those_of_high_energy_restraints(z, chain, edat):
    args = [chain, edat, None]
    assert z.zrv_selection_hot_atoms(*args, [3, 2, 1, 0], SPAN, 1.0, [], []) == (0, 1, 2, 3)
    assert z.zrv_selection_hot_atoms(*args, [3, 2, 1, 0], SPAN, 5.0, [], []) == (0, 3)
    assert z.zrv_selection_hot_atoms(*args, [2, 1], SPAN, 1.0, [], []) == (1, 2)
    # with a cut, also that far off in standard deviations
    assert z.zrv_selection_hot_atoms(*args, [0, 1, 2, 3], SPAN, 1.0, [3.0], []) == (0, 3)
    assert z.zrv_selection_hot_atoms(*args, [0, 1, 2, 3], SPAN, 1.0, [], [0.0]) == ()
