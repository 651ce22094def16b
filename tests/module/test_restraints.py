"""Restraints, schedules, energy and input settings, features and energy
evaluation: the wrappers' rows, their results, and the two record setters."""

import ctypes
import re

import pytest

from record_layouts import structure
from support import STUB
from rows import Table, assert_same

# They write their record without calling the core.
SETTERS = ["zrv_energy_data_set", "zrv_io_data_set"]

ROWS = Table({
    "zrv_group_restraints_new": ("scriptobj: object", "", "new group_restraints"),
    "zrv_group_restraints_free": ("gprsr: group_restraints", "pending", "None"),
    "zrv_group_restraints_read": (
        "gprsr: group_restraints, libs: libraries const, fh: file", "E", "None"),
    "zrv_group_restraints_clear": ("gprsr: group_restraints", "", "None"),
    "zrv_atom_classes_read": ("gprsr: group_restraints, fh: file", "E", "None"),
    "zrv_atom_classes_name_set": ("atc: atom_classes, indx: int, val: str", "", "None"),
    "zrv_atom_classes_name_get": ("atc: atom_classes const, indx: int", "", "str or None"),
    "zrv_atom_classes_residue_set": ("atc: atom_classes, indx: int, val: str", "", "None"),
    "zrv_atom_classes_residue_get": ("atc: atom_classes const, indx: int", "", "str or None"),
    "zrv_atom_classes_atom_set": ("atc: atom_classes, indx: int, val: str", "", "None"),
    "zrv_atom_classes_atom_get": ("atc: atom_classes const, indx: int", "", "str or None"),
    "zrv_restraints_clear": ("mdl: model", "", "None"),
    "zrv_restraints_unpick_all": ("rsr: restraints", "", "None"),
    "zrv_restraints_add": (
        "rsr: restraints, iform: int, group: int, iftyp: int[], modal: int[], natm: int[], "
        "indatm: int[], pcsr: float[], use_array: bool, [out int]", "E", "int"),
    "zrv_restraints_get": (
        "rsr: restraints const, indx: int, [out int], [out int[]], [out int[]], [out int[]], "
        "[out float[]]", "E", "[int, (int…), (int…), (int…), (float…)]"),
    "zrv_restraints_read": ("mdl: model, fh: file", "E", "None"),
    "zrv_restraints_write": ("mdl: model, fh: file", "E", "None"),
    "zrv_restraints_make": (
        "mdl: model, edat: energy_data, aln: alignment, io: io_data const, libs: libraries, "
        "sel1: int[], sel2: int[], sel3: int[], residue_span_range: int[2], "
        "restraint_type: str, restraint_sel_atoms: int, restraint_group: int, "
        "basis_pdf_weight: str, distance_rsr_model: int, maximal_distance: float, "
        "basis_relative_weight: float, spline_on_site: bool, residue_span_sign: bool, "
        "intersegment: bool, dih_lib_only: bool, spline_dx: float, spline_min_points: int, "
        "spline_range: float, mnch_lib: int, accessibility_type: int, "
        "restraint_stdev: float[2], restraint_stdev2: float[3], surftyp: int, distngh: float, "
        "exclude_distance: float", "E", "None"),
    "zrv_restraints_make_alpha": (
        "mdl: model, residue_ids: int[2], libs: libraries const", "E", "None"),
    "zrv_restraints_make_strand": (
        "mdl: model, residue_ids: int[2], libs: libraries const", "E", "None"),
    "zrv_restraints_make_sheet": ("mdl: model, atom_ids: int[2], sheet_h_bonds: int", "E", "None"),
    "zrv_restraints_pick": (
        "mdl: model, sel1: int[], residue_span_range: int[2], restraint_sel_atoms: int, "
        "restraints_filter: float[]", "E", "None"),
    "zrv_restraints_remove_unpicked": ("rsr: restraints", "", "None"),
    "zrv_restraints_unpick_redundant": ("rsr: restraints, [out int]", "", "int"),
    "zrv_restraints_unpick": ("mdl: model, atom_ids: int[]", "E", "None"),
    "zrv_restraints_top_add": (
        "mdl: model, restraint_parameters: float[], atom_ids: fstr[]", "E", "None"),
    "zrv_restraints_reindex": ("mdl: model, mdl2: model const", "E", "None"),
    "zrv_restraints_spline": (
        "mdl: model, edat: energy_data, libs: libraries const, spline_dx: float, "
        "spline_range: float, spline_select: int[3], spline_min_points: int, output: str",
        "E", "None"),
    "zrv_schedule_update": (
        "sched: schedule, residue_span_range: int[2], [out int], [out int]", "E", "[int, int]"),
    "zrv_schedule_check": ("sched: schedule", "E", "None"),
    "zrv_schedule_optimizer_get": ("sch: schedule const", "", "int"),
    "zrv_energy_data_new": ("", "P", "new energy_data"),
    "zrv_energy_data_free": ("ene: energy_data", "pending", "None"),
    "zrv_energy_data_density_set": ("ene: energy_data, den: density const", "", "None"),
    "zrv_energy_data_density_unset": ("ene: energy_data", "", "None"),
    "zrv_io_data_new": ("", "P", "new io_data"),
    "zrv_io_data_free": ("io: io_data", "pending", "None"),
    "zrv_energy_data_set": (
        "ene: energy_data, contact_shell: float, relative_dielectric: float, "
        "radii_factor: float, sphere_stdv: float, update_dynamic: float, "
        "nonbonded_sel_atoms: int, nlogn_use: int, max_nlogn_grid_cells: int, "
        "covalent_cys: bool, dynamic_pairs: bool, dynamic_sphere: bool, dynamic_coulomb: bool, "
        "dynamic_lennard: bool, dynamic_zorvane: bool, dynamic_access: bool, "
        "lennard_jones_switch: float[2], coulomb_switch: float[2], excl_local: bool[4]",
        "", "None"),
    "zrv_io_data_set": (
        "io: io_data, hydrogen: bool, hetatm: bool, water: bool, convert_modres: bool, "
        "atom_files_directory: str[]", "", "None"),
    "zrv_feature_isangle": ("ifeat: int", "E", "bool"),
    "zrv_feature_eval": ("mdl: model const, indatm: int[], iftyp: int", "E", "float"),
    "zrv_feature_deriv": (
        "mdl: model const, indatm: int[], iftyp: int, feat: float, [out float[len(indatm)]], "
        "[out float[len(indatm)]], [out float[len(indatm)]]",
        "E", "[(float…), (float…), (float…)]"),
    "zrv_feature_delta": ("feat: float, rmean: float, iftyp: int", "E", "float"),
    "zrv_energy": (
        "mdl: model, edat: energy_data, libs: libraries const, sel1: int[], asgl_output: bool, "
        "normalize_profile: bool, residue_span_range: int[2], output: str, file: str, "
        "smoothing_window: int, [out float], viol_report_cut: float[], "
        "viol_report_cut2: float[], schedule_scale: float[], [out float[]]",
        "E", "[float, (float…)]"),
    "zrv_selection_objfunc": (
        "mdl: model, edat: energy_data, libs: libraries const, sel1: int[], "
        "residue_span_range: int[2], [out float], schedule_scale: float[]", "E", "float"),
    "zrv_rms_profile": (
        "mdl: model, edat: energy_data, libs: libraries const, sel1: int[], "
        "residue_span_range: int[2], energy_profile: bool, viol_profile: bool, iphytyp: int, "
        "schedule_scale: float[], [out float[]], [out int[]], [out float], [out float]",
        "E", "[(float…), (int…), float, float]"),
    "zrv_debug_function": (
        "mdl: model, edat: energy_data, libs: libraries const, sel1: int[], "
        "residue_span_range: int[2], debug_function_cutoff: float[3], "
        "detailed_debugging: bool, schedule_scale: float[], [out int]", "E", "int"),
    "zrv_selection_hot_atoms": (
        "mdl: model, edat: energy_data, libs: libraries const, sel1: int[], [out int[]], "
        "residue_span_range: int[2], pick_hot_cutoff: float, viol_report_cut: float[], "
        "schedule_scale: float[]", "E", "(int…)"),
    "zrv_gbsa_create": (
        "edat: energy_data, indx: int, physical_type: int, library: str, solvation_model: int, "
        "cutoff: float", "", "None"),
    "zrv_soap_od_create": (
        "edat: energy_data, indx: int, physical_type: int, library: str", "E", "None"),
    "zrv_soap_access_create": (
        "edat: energy_data, indx: int, physical_type: int, library: str", "", "None"),
    "zrv_soap_pair_create": (
        "edat: energy_data, indx: int, physical_type: int, library: str", "E", "None"),
}, computed=[
    # their results come from the features registered in the process
    "zrv_feature_isangle", "zrv_feature_eval", "zrv_feature_deriv",
    # they work on the restraints and atoms a model holds (test_energy.py)
    "zrv_restraints_add", "zrv_restraints_get", "zrv_restraints_read", "zrv_restraints_write",
    "zrv_energy", "zrv_selection_objfunc", "zrv_rms_profile", "zrv_debug_function",
    "zrv_selection_hot_atoms",
    # they make restraints from the atoms a model holds (test_energy.py)
    "zrv_restraints_make", "zrv_restraints_make_alpha", "zrv_restraints_make_strand",
    "zrv_restraints_make_sheet",
], unrecorded=[
    "zrv_group_restraints_new", "zrv_group_restraints_free", "zrv_energy_data_free",
    "zrv_io_data_free",
], no_core=SETTERS)
test_rows = ROWS.test


# ---- records read through their declared layout ----------------------------

EnergyData = structure("zrv_energy_data")
IoData = structure("zrv_io_data")


def strings_of(vector):
    out, i = [], 0
    while vector[i] is not None:
        out.append(vector[i].decode())
        i += 1
    return out


def f32(x):
    return ctypes.c_float(x).value


@pytest.fixture
def ene(z):
    h = z.zrv_energy_data_new()
    rec = EnergyData.from_address(int(h))
    yield h, rec
    rec.user_terms = rec.den = None  # sentinels some tests leave
    z.zrv_energy_data_free(h)


@pytest.fixture
def io(z):
    h = z.zrv_io_data_new()
    yield h, IoData.from_address(int(h))
    z.zrv_io_data_free(h)


def test_stub_lines_of_the_setters():
    stub = STUB.read_text()
    for fn in SETTERS:
        line = next(ln for ln in stub.splitlines() if ln.startswith(f"def {fn}("))
        assert line.endswith(") -> None:"), line
        names = re.findall(r"(\w+): ", line[: line.rindex(")")])
        assert names == [a.keyword for a in ROWS.rows[fn].args], line


@pytest.mark.parametrize("indatm, size", [([4, 5, 6], 3), ([], 0), (9, 1)])
def test_feature_derivatives_have_one_item_per_atom(z, core, indatm, size):
    core.fill_outputs("zrv_feature_deriv")
    result = z.zrv_feature_deriv(None, indatm, 1, 0.5)
    assert_same(result, [tuple(float(10 * k + j) for j in range(size)) for k in (1, 2, 3)],
                indatm)


@pytest.mark.parametrize("fn", ["zrv_atom_classes_name_get", "zrv_atom_classes_residue_get",
                                "zrv_atom_classes_atom_get"])
def test_atom_class_strings(z, core, fn):
    assert getattr(z, fn)(None, 3) is None  # a NULL name is None, not ""
    core.set_out_strings(fn, "CA")
    assert getattr(z, fn)(None, 3) == "CA"
    core.set_out_strings(fn, b"N\xffZ")
    assert getattr(z, fn)(indx=0, atc=None) == "N\udcffZ"
    core.set_out_strings(fn, "")
    assert getattr(z, fn)(None, 0) == ""
    assert core.calls(fn) == 4


def test_density_set_and_unset(z, core, ene):
    edat, rec = ene
    den = z.zrv_density_new(None)
    try:
        z.zrv_energy_data_density_set(edat, den)
        assert rec.den == int(den)
        z.zrv_energy_data_density_unset(ene=edat)
        assert rec.den is None
    finally:
        z.zrv_density_free(den)
    z.zrv_energy_data_density_set(None, None)
    z.zrv_energy_data_density_unset(None)


# ---- core failures ----

@pytest.mark.parametrize("fn, result", [
    ("zrv_restraints_unpick_redundant", 1),
    ("zrv_gbsa_create", None),
    ("zrv_soap_access_create", None),
    ("zrv_schedule_optimizer_get", 0),  # the failed call's value, not an exception
])
def test_functions_without_status_report_no_failure(z, core, fn, result):
    core.fill_outputs(fn)
    core.fail_next(fn, 7, "ignored")
    assert getattr(z, fn)(**ROWS.good(fn)) == result


# ---- zrv_energy_data_set -----------------------------------------------------

ENERGY = dict(
    contact_shell=4.5, relative_dielectric=1.25, radii_factor=0.1, sphere_stdv=0.3,
    update_dynamic=0.39, nonbonded_sel_atoms=2, nlogn_use=15, max_nlogn_grid_cells=-7,
    covalent_cys=3, dynamic_pairs=2, dynamic_sphere=5, dynamic_coulomb=0,
    dynamic_lennard=-1, dynamic_zorvane=7, dynamic_access=8,
    lennard_jones_switch=[6.5, 7.5], coulomb_switch=(6, 8.25),
    excl_local=[True, False, True, False])


def energy_fields(rec):
    return {
        "contact_shell": rec.contact_shell, "relative_dielectric": rec.relative_dielectric,
        "radii_factor": rec.radii_factor, "sphere_stdv": rec.sphere_stdev,
        "update_dynamic": rec.update_dynamic, "nonbonded_sel_atoms": rec.nonbonded_sel_atoms,
        "nlogn_use": rec.nlogn_use, "max_nlogn_grid_cells": rec.max_nlogn_grid_cells,
        "covalent_cys": rec.covalent_cys, "dynamic_pairs": rec.dynamic_pairs,
        "dynamic_sphere": rec.dynamic_sphere, "dynamic_coulomb": rec.dynamic_coulomb,
        "dynamic_lennard": rec.dynamic_lennard, "dynamic_zorvane": rec.dynamic_zorvane,
        "dynamic_access": rec.dynamic_access,
        "lennard_jones_switch": list(rec.lennard_jones_switch),
        "coulomb_switch": list(rec.coulomb_switch), "excl_local": list(rec.excl_local),
    }


def test_energy_data_set_stores_each_value_as_given(z, ene):
    edat, rec = ene
    rec.user_terms, rec.den = 0x1000, 0x2000
    assert z.zrv_energy_data_set(edat, **dict(reversed(list(ENERGY.items())))) is None
    want = {k: (f32(v) if isinstance(v, float) else v) for k, v in ENERGY.items()}
    want["lennard_jones_switch"] = [6.5, 7.5]
    want["coulomb_switch"] = [6.0, 8.25]
    want["excl_local"] = [1, 0, 1, 0]
    assert energy_fields(rec) == want
    assert rec.dynamic_pairs == 2  # no reduction to 0 or 1
    assert (rec.user_terms, rec.den) == (0x1000, 0x2000)
    # positional, in the row's order
    z.zrv_energy_data_set(edat, *[v + 1 if isinstance(v, int) else v for v in ENERGY.values()])
    assert rec.contact_shell == 4.5 and rec.nlogn_use == 16 and rec.dynamic_coulomb == 1


@pytest.mark.parametrize("kw, bad, exc, text", [
    ("excl_local", [True, False, True], ValueError,
     "Expected a sequence of length 4 for excl_local; got 3"),
    ("excl_local", [True, False, True, 1], ValueError, "excl_local[3] must be a bool"),
    ("coulomb_switch", [1.0, "x"], ValueError, "coulomb_switch[1] must be a number"),
    ("lennard_jones_switch", 1.0, ValueError, "Expected a sequence for lennard_jones_switch"),
    ("dynamic_access", 2**31, OverflowError,
     "in method 'zrv_energy_data_set', argument 16 of type 'gboolean'"),
    ("covalent_cys", 1.0, TypeError,
     "in method 'zrv_energy_data_set', argument 10 of type 'gboolean'"),
    ("max_nlogn_grid_cells", "9", TypeError,
     "in method 'zrv_energy_data_set', argument 9 of type 'int'"),
    ("sphere_stdv", 1e39, OverflowError,
     "in method 'zrv_energy_data_set', argument 5 of type 'float'"),
])
def test_energy_data_set_failure_changes_nothing(z, ene, kw, bad, exc, text):
    edat, rec = ene
    z.zrv_energy_data_set(edat, **ENERGY)
    before = bytes(rec)
    changed = {k: (v + 1 if isinstance(v, (int, float)) else v) for k, v in ENERGY.items()}
    changed["contact_shell"] = 99.0
    changed[kw] = bad
    with pytest.raises(exc) as e:
        z.zrv_energy_data_set(edat, **changed)
    assert str(e.value) == text
    assert bytes(rec) == before


def test_energy_data_set_without_a_record(z):
    assert z.zrv_energy_data_set(None, **ENERGY) is None
    with pytest.raises(ValueError, match="length 4 for excl_local"):
        z.zrv_energy_data_set(None, **dict(ENERGY, excl_local=[True]))


# ---- zrv_io_data_set ---------------------------------------------------------

def test_io_data_set_stores_flags_and_hands_over_the_list(z, io):
    h, rec = io
    z.zrv_io_data_set(h, hydrogen=1, hetatm=2, water=0, convert_modres=-4,
                      atom_files_directory=["/a", "./b", "/d\u00e9"])
    assert (rec.hydrogen, rec.hetatm, rec.water, rec.convert_modres) == (1, 2, 0, -4)
    assert strings_of(rec.atom_files_directory) == ["/a", "./b", "/d\u00e9"]
    z.zrv_io_data_set(h, 0, 0, 1, 1, "/only")
    assert (rec.hydrogen, rec.hetatm, rec.water, rec.convert_modres) == (0, 0, 1, 1)
    assert strings_of(rec.atom_files_directory) == ["/only"]
    z.zrv_io_data_set(h, 0, 0, 1, 1, [])
    assert bool(rec.atom_files_directory) and strings_of(rec.atom_files_directory) == []


@pytest.mark.parametrize("changes, exc, text", [
    ({"atom_files_directory": ["/x", 1, "/y"]}, ValueError,
     "atom_files_directory[1] must be a string"),
    ({"atom_files_directory": None}, ValueError, "Expected a sequence for atom_files_directory"),
    ({"atom_files_directory": ["/x", "\udcff"]}, UnicodeError, None),
    ({"hydrogen": 1.0}, TypeError, "in method 'zrv_io_data_set', argument 2 of type 'gboolean'"),
    ({"convert_modres": 2**40}, OverflowError,
     "in method 'zrv_io_data_set', argument 5 of type 'gboolean'"),
])
def test_io_data_set_failure_keeps_the_old_record(z, io, changes, exc, text):
    h, rec = io
    z.zrv_io_data_set(h, 1, 2, 3, 4, ["/old", "/older"])
    old = ctypes.cast(rec.atom_files_directory, ctypes.c_void_p).value
    args = dict(hydrogen=5, hetatm=6, water=7, convert_modres=8, atom_files_directory=["/new"])
    args.update(changes)
    with pytest.raises(exc) as e:
        z.zrv_io_data_set(h, **args)
    if text is not None:
        assert str(e.value) == text
    assert (rec.hydrogen, rec.hetatm, rec.water, rec.convert_modres) == (1, 2, 3, 4)
    assert ctypes.cast(rec.atom_files_directory, ctypes.c_void_p).value == old
    assert strings_of(rec.atom_files_directory) == ["/old", "/older"]


def test_io_data_set_without_a_record(z):
    assert z.zrv_io_data_set(None, 1, 1, 1, 1, ["/a", "/b"]) is None
    with pytest.raises(ValueError, match=r"atom_files_directory\[0\] must be a string"):
        z.zrv_io_data_set(None, 1, 1, 1, 1, [None])


def test_io_data_set_releases_the_lists_it_replaces_or_refuses(z, io):
    from support import c_heap_in_use

    h, _ = io
    dirs = ["/" + "d" * 60] * 6
    bad = dirs + [0]

    def churn(n):
        for _ in range(n):
            z.zrv_io_data_set(h, 1, 1, 1, 1, dirs)
            z.zrv_io_data_set(None, 1, 1, 1, 1, dirs)
            with pytest.raises(ValueError):
                z.zrv_io_data_set(h, 1, 1, 1, 1, bad)

    churn(200)
    before = c_heap_in_use()
    churn(3000)  # a kept list would cost some 500 bytes a round
    assert c_heap_in_use() - before < 200_000
