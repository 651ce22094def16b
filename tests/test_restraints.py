"""Restraints, schedules, energy and input settings, features and energy
evaluation: argument handling, result shapes and the two record setters."""

import ctypes
import re
import struct

import pytest

from conftest import STAGE

# Every function of the group: Python arguments and output slots in C order,
# and its flags.
ROWS = {
    "zrv_group_restraints_new": ("scriptobj: object", ""),
    "zrv_group_restraints_free": ("gprsr: group_restraints", ""),
    "zrv_group_restraints_read": ("gprsr: group_restraints, libs: libraries const, fh: file", "E"),
    "zrv_group_restraints_clear": ("gprsr: group_restraints", ""),
    "zrv_atom_classes_read": ("gprsr: group_restraints, fh: file", "E"),
    "zrv_atom_classes_name_set": ("atc: atom_classes, indx: int, val: str", ""),
    "zrv_atom_classes_name_get": ("atc: atom_classes const, indx: int", ""),
    "zrv_atom_classes_residue_set": ("atc: atom_classes, indx: int, val: str", ""),
    "zrv_atom_classes_residue_get": ("atc: atom_classes const, indx: int", ""),
    "zrv_atom_classes_atom_set": ("atc: atom_classes, indx: int, val: str", ""),
    "zrv_atom_classes_atom_get": ("atc: atom_classes const, indx: int", ""),
    "zrv_restraints_clear": ("mdl: model", ""),
    "zrv_restraints_unpick_all": ("rsr: restraints", ""),
    "zrv_restraints_add": ("rsr: restraints, iform: int, group: int, iftyp: int[], modal: int[], natm: int[], indatm: int[], pcsr: float[], use_array: bool, [out int]", "E"),
    "zrv_restraints_get": ("rsr: restraints const, indx: int, [out int], [out int[]], [out int[]], [out int[]], [out float[]]", "E"),
    "zrv_restraints_read": ("mdl: model, fh: file", "E"),
    "zrv_restraints_write": ("mdl: model, fh: file", "E"),
    "zrv_restraints_make": ("mdl: model, edat: energy_data, aln: alignment, io: io_data const, libs: libraries, sel1: int[], sel2: int[], sel3: int[], residue_span_range: int[2], restraint_type: str, restraint_sel_atoms: int, restraint_group: int, basis_pdf_weight: str, distance_rsr_model: int, maximal_distance: float, basis_relative_weight: float, spline_on_site: bool, residue_span_sign: bool, intersegment: bool, dih_lib_only: bool, spline_dx: float, spline_min_points: int, spline_range: float, mnch_lib: int, accessibility_type: int, restraint_stdev: float[2], restraint_stdev2: float[3], surftyp: int, distngh: float, exclude_distance: float", "E"),
    "zrv_restraints_make_alpha": ("mdl: model, residue_ids: int[2], libs: libraries const", "E"),
    "zrv_restraints_make_strand": ("mdl: model, residue_ids: int[2], libs: libraries const", "E"),
    "zrv_restraints_make_sheet": ("mdl: model, atom_ids: int[2], sheet_h_bonds: int", "E"),
    "zrv_restraints_pick": ("mdl: model, sel1: int[], residue_span_range: int[2], restraint_sel_atoms: int, restraints_filter: float[]", "E"),
    "zrv_restraints_remove_unpicked": ("rsr: restraints", ""),
    "zrv_restraints_unpick_redundant": ("rsr: restraints, [out int]", ""),
    "zrv_restraints_unpick": ("mdl: model, atom_ids: int[]", "E"),
    "zrv_restraints_top_add": ("mdl: model, restraint_parameters: float[], atom_ids: fstr[]", "E"),
    "zrv_restraints_reindex": ("mdl: model, mdl2: model const", "E"),
    "zrv_restraints_spline": ("mdl: model, edat: energy_data, libs: libraries const, spline_dx: float, spline_range: float, spline_select: int[3], spline_min_points: int, output: str", "E"),
    "zrv_schedule_update": ("sched: schedule, residue_span_range: int[2], [out int], [out int]", "E"),
    "zrv_schedule_check": ("sched: schedule", "E"),
    "zrv_schedule_optimizer_get": ("sch: schedule const", ""),
    "zrv_energy_data_new": ("", "P"),
    "zrv_energy_data_free": ("ene: energy_data", ""),
    "zrv_energy_data_density_set": ("ene: energy_data, den: density const", ""),
    "zrv_energy_data_density_unset": ("ene: energy_data", ""),
    "zrv_io_data_new": ("", "P"),
    "zrv_io_data_free": ("io: io_data", ""),
    "zrv_energy_data_set": ("ene: energy_data, contact_shell: float, relative_dielectric: float, radii_factor: float, sphere_stdv: float, update_dynamic: float, nonbonded_sel_atoms: int, nlogn_use: int, max_nlogn_grid_cells: int, covalent_cys: bool, dynamic_pairs: bool, dynamic_sphere: bool, dynamic_coulomb: bool, dynamic_lennard: bool, dynamic_zorvane: bool, dynamic_access: bool, lennard_jones_switch: float[2], coulomb_switch: float[2], excl_local: bool[4]", ""),
    "zrv_io_data_set": ("io: io_data, hydrogen: bool, hetatm: bool, water: bool, convert_modres: bool, atom_files_directory: str[]", ""),
    "zrv_feature_isangle": ("ifeat: int", "E"),
    "zrv_feature_eval": ("mdl: model const, indatm: int[], iftyp: int", "E"),
    "zrv_feature_deriv": ("mdl: model const, indatm: int[], iftyp: int, feat: float, [out float[len(indatm)]], [out float[len(indatm)]], [out float[len(indatm)]]", "E"),
    "zrv_feature_delta": ("feat: float, rmean: float, iftyp: int", "E"),
    "zrv_energy": ("mdl: model, edat: energy_data, libs: libraries const, sel1: int[], asgl_output: bool, normalize_profile: bool, residue_span_range: int[2], output: str, file: str, smoothing_window: int, [out float], viol_report_cut: float[], viol_report_cut2: float[], schedule_scale: float[], [out float[]]", "E"),
    "zrv_selection_objfunc": ("mdl: model, edat: energy_data, libs: libraries const, sel1: int[], residue_span_range: int[2], [out float], schedule_scale: float[]", "E"),
    "zrv_rms_profile": ("mdl: model, edat: energy_data, libs: libraries const, sel1: int[], residue_span_range: int[2], energy_profile: bool, viol_profile: bool, iphytyp: int, schedule_scale: float[], [out float[]], [out int[]], [out float], [out float]", "E"),
    "zrv_debug_function": ("mdl: model, edat: energy_data, libs: libraries const, sel1: int[], residue_span_range: int[2], debug_function_cutoff: float[3], detailed_debugging: bool, schedule_scale: float[], [out int]", "E"),
    "zrv_selection_hot_atoms": ("mdl: model, edat: energy_data, libs: libraries const, sel1: int[], [out int[]], residue_span_range: int[2], pick_hot_cutoff: float, viol_report_cut: float[], schedule_scale: float[]", "E"),
    "zrv_gbsa_create": ("edat: energy_data, indx: int, physical_type: int, library: str, solvation_model: int, cutoff: float", ""),
    "zrv_soap_od_create": ("edat: energy_data, indx: int, physical_type: int, library: str", "E"),
    "zrv_soap_access_create": ("edat: energy_data, indx: int, physical_type: int, library: str", ""),
    "zrv_soap_pair_create": ("edat: energy_data, indx: int, physical_type: int, library: str", "E"),
}

SCALAR_C_TYPES = {"int": "int", "bool": "gboolean", "float": "float", "str": "char const *"}
SEQUENCE_KINDS = re.compile(r"^(int|float|bool|fstr|str)\[(\d*)\]$")
WIDTH = {"int[]": 2, "float[]": 2, "fstr[]": 3, "[out int[]]": 2, "[out float[]]": 2}


def parse_row(text):
    """(keyword or None, kind, first C position) of each item of a row."""
    items, pos = [], 1
    for part in filter(None, (p.strip() for p in re.split(r",\s*(?![^\[]*\])", text))):
        if part.startswith("[out"):
            items.append((None, part, pos))
            pos += WIDTH.get(part, 1)
        else:
            kw, kind = (s.strip() for s in part.split(":"))
            items.append((kw, kind, pos))
            pos += WIDTH.get(kind, 1)
    return items


def c_type(kind):
    if kind in SCALAR_C_TYPES:
        return SCALAR_C_TYPES[kind]
    base, _, const = kind.partition(" ")
    return f"struct zrv_{base} const *" if const else f"struct zrv_{base} *"


def valid(kind):
    m = SEQUENCE_KINDS.match(kind)
    if m:
        elem, n = m.group(1), int(m.group(2) or 2)
        return {"int": [1] * n, "float": [0.5] * n, "bool": [True] * n,
                "fstr": ["ab"] * n, "str": ["/d"] * n}[elem]
    return {"int": 1, "bool": 1, "float": 0.5, "str": "x", "object": object()}.get(kind)


def python_args(fn):
    return [(kw, kind) for kw, kind, _ in parse_row(ROWS[fn][0]) if kw]


def valid_kwargs(fn, **changes):
    args = {kw: valid(kind) for kw, kind in python_args(fn)}
    args.update(changes)
    return args


def message(fn, pos, ctype):
    return f"in method '{fn}', argument {pos} of type '{ctype}'"


SETTERS = {"zrv_energy_data_set", "zrv_io_data_set"}
CORE_ROWS = sorted(set(ROWS) - SETTERS)


# ---- records read through their declared layout ----------------------------

class EnergyData(ctypes.Structure):
    _fields_ = [
        ("lennard_jones_switch", ctypes.c_float * 2),
        ("coulomb_switch", ctypes.c_float * 2),
        ("contact_shell", ctypes.c_float),
        ("relative_dielectric", ctypes.c_float),
        ("radii_factor", ctypes.c_float),
        ("dynamic_pairs", ctypes.c_int),
        ("dynamic_sphere", ctypes.c_int),
        ("dynamic_coulomb", ctypes.c_int),
        ("dynamic_lennard", ctypes.c_int),
        ("dynamic_zorvane", ctypes.c_int),
        ("dynamic_access", ctypes.c_int),
        ("update_dynamic", ctypes.c_float),
        ("nonbonded_sel_atoms", ctypes.c_int),
        ("covalent_cys", ctypes.c_int),
        ("excl_local", ctypes.c_int * 4),
        ("nlogn_use", ctypes.c_int),
        ("max_nlogn_grid_cells", ctypes.c_int),
        ("sphere_stdev", ctypes.c_float),
        ("user_terms", ctypes.c_void_p),
        ("user_simloc", ctypes.c_void_p),
        ("user_distsimloc", ctypes.c_void_p),
        ("den", ctypes.c_void_p),
        ("saxslst", ctypes.c_void_p),
    ]


class IoData(ctypes.Structure):
    _fields_ = [
        ("hetatm", ctypes.c_int),
        ("hydrogen", ctypes.c_int),
        ("water", ctypes.c_int),
        ("convert_modres", ctypes.c_int),
        ("atom_files_directory", ctypes.POINTER(ctypes.c_char_p)),
    ]


def test_record_mirrors_match_the_declared_offsets():
    assert EnergyData.sphere_stdev.offset == 88
    assert EnergyData.user_terms.offset == 96
    assert EnergyData.den.offset == 120
    assert IoData.atom_files_directory.offset == 16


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


# ---- parsing ---------------------------------------------------------------

@pytest.mark.parametrize("fn", sorted(ROWS))
def test_arguments_by_position_or_keyword_in_row_order(z, core, fn):
    """Each split into leading positional and trailing keyword arguments is
    accepted, which holds only if names and order match the row."""
    args = python_args(fn)
    made = []
    for k in range(len(args) + 1):
        values = [valid(kind) for _, kind in args]
        kwargs = {kw: v for (kw, _), v in zip(args[k:], values[k:])}
        made.append(getattr(z, fn)(*values[:k], **kwargs))
    if fn not in SETTERS:
        assert core.calls(fn) == len(args) + 1
    if fn.endswith("_new"):
        for h in made:
            getattr(z, fn[: -len("new")] + "free")(h)


@pytest.mark.parametrize("fn", ["zrv_restraints_pick", "zrv_energy_data_set", "zrv_io_data_set"])
def test_unknown_or_missing_argument_is_the_parsers_error(z, core, fn):
    kwargs = valid_kwargs(fn)
    with pytest.raises(TypeError, match=fn):
        getattr(z, fn)(**kwargs, bogus=1)
    kwargs.popitem()
    with pytest.raises(TypeError, match=fn):
        getattr(z, fn)(**kwargs)
    assert core.calls(fn) == 0


@pytest.mark.parametrize("fn", ["zrv_energy_data_new", "zrv_io_data_new"])
def test_constructors_take_no_argument(z, core, fn):
    with pytest.raises(TypeError):
        getattr(z, fn)(None)
    with pytest.raises(TypeError):
        getattr(z, fn)(scriptobj=None)
    assert core.calls(fn) == 0


# ---- argument errors -------------------------------------------------------

def scalar_cases():
    for fn in sorted(ROWS):
        for kw, kind, pos in parse_row(ROWS[fn][0]):
            if kw and kind != "object" and not SEQUENCE_KINDS.match(kind):
                yield pytest.param(fn, kw, kind, pos, id=f"{fn}-{kw}")


@pytest.mark.parametrize("fn, kw, kind, pos", list(scalar_cases()))
def test_every_scalar_and_handle_names_its_c_position_and_type(z, core, fn, kw, kind, pos):
    bad = "x" if kind == "float" else 1.5
    with pytest.raises(TypeError) as e:
        getattr(z, fn)(**valid_kwargs(fn, **{kw: bad}))
    assert str(e.value) == message(fn, pos, c_type(kind))
    if fn not in SETTERS:
        assert core.calls(fn) == 0


def sequence_cases():
    for fn in sorted(ROWS):
        for kw, kind, _ in parse_row(ROWS[fn][0]):
            if kw and SEQUENCE_KINDS.match(kind):
                yield pytest.param(fn, kw, id=f"{fn}-{kw}")


@pytest.mark.parametrize("fn, kw", list(sequence_cases()))
def test_every_sequence_names_its_keyword(z, core, fn, kw):
    with pytest.raises(ValueError) as e:
        getattr(z, fn)(**valid_kwargs(fn, **{kw: None}))
    assert str(e.value) == f"Expected a sequence for {kw}"
    if fn not in SETTERS:
        assert core.calls(fn) == 0


# The cases the group's description spells out, with their own numbers.
@pytest.mark.parametrize("fn, kw, bad, exc, text", [
    ("zrv_selection_hot_atoms", "pick_hot_cutoff", "1", TypeError,
     "in method 'zrv_selection_hot_atoms', argument 9 of type 'float'"),
    ("zrv_selection_hot_atoms", "pick_hot_cutoff", 1e39, OverflowError,
     "in method 'zrv_selection_hot_atoms', argument 9 of type 'float'"),
    ("zrv_restraints_pick", "restraint_sel_atoms", 2.0, TypeError,
     "in method 'zrv_restraints_pick', argument 5 of type 'int'"),
    ("zrv_restraints_pick", "restraint_sel_atoms", 2**31, OverflowError,
     "in method 'zrv_restraints_pick', argument 5 of type 'int'"),
    ("zrv_restraints_make", "restraint_type", 3, TypeError,
     "in method 'zrv_restraints_make', argument 13 of type 'char const *'"),
    ("zrv_restraints_make", "restraint_type", b"cb", TypeError,
     "in method 'zrv_restraints_make', argument 13 of type 'char const *'"),
    ("zrv_restraints_make", "maximal_distance", 1e39, OverflowError,
     "in method 'zrv_restraints_make', argument 18 of type 'float'"),
    ("zrv_restraints_make", "exclude_distance", -1e39, OverflowError,
     "in method 'zrv_restraints_make', argument 33 of type 'float'"),
    ("zrv_restraints_make", "residue_span_range", [0, 1, 2], ValueError,
     "Expected a sequence of length 2 for residue_span_range; got 3"),
    ("zrv_restraints_make", "restraint_stdev2", [0.1, 0.2], ValueError,
     "Expected a sequence of length 3 for restraint_stdev2; got 2"),
    ("zrv_restraints_make", "sel2", [1, "2"], ValueError, "sel2[1] must be an integer"),
    ("zrv_restraints_add", "pcsr", [1.0, "2.0"], ValueError, "pcsr[1] must be a number"),
    ("zrv_restraints_top_add", "atom_ids", ["CA", 7], ValueError, "atom_ids[1] must be a string"),
    ("zrv_debug_function", "debug_function_cutoff", 0.5, ValueError,
     "Expected a sequence for debug_function_cutoff"),
    ("zrv_energy_data_set", "dynamic_zorvane", 2**31, OverflowError,
     "in method 'zrv_energy_data_set', argument 15 of type 'gboolean'"),
    ("zrv_energy_data_set", "excl_local", [True, False, True], ValueError,
     "Expected a sequence of length 4 for excl_local; got 3"),
    ("zrv_energy_data_set", "excl_local", [1, 0, 1, 0], ValueError, "excl_local[0] must be a bool"),
    ("zrv_io_data_set", "atom_files_directory", ["/a", 2], ValueError,
     "atom_files_directory[1] must be a string"),
    ("zrv_io_data_set", "atom_files_directory", b"/a", ValueError,
     "atom_files_directory[0] must be a string"),
])
def test_named_argument_errors(z, core, fn, kw, bad, exc, text):
    with pytest.raises(exc) as e:
        getattr(z, fn)(**valid_kwargs(fn, **{kw: bad}))
    assert str(e.value) == text
    if fn not in SETTERS:
        assert core.calls(fn) == 0


def test_wrong_handle_kinds(z, core, ene):
    edat, _ = ene
    cases = [
        ("zrv_selection_hot_atoms", "libs", 3, "struct zrv_libraries const *"),
        ("zrv_restraints_make", "io", 4, "struct zrv_io_data const *"),
        ("zrv_restraints_reindex", "mdl2", 2, "struct zrv_model const *"),
        ("zrv_feature_deriv", "mdl", 1, "struct zrv_model const *"),
        ("zrv_atom_classes_atom_get", "atc", 1, "struct zrv_atom_classes const *"),
        ("zrv_schedule_update", "sched", 1, "struct zrv_schedule *"),
        ("zrv_io_data_set", "io", 1, "struct zrv_io_data *"),
    ]
    for fn, kw, pos, ctype in cases:
        with pytest.raises(TypeError) as e:
            getattr(z, fn)(**valid_kwargs(fn, **{kw: edat}))
        assert str(e.value) == message(fn, pos, ctype)
        assert core.calls(fn) == 0


def test_later_argument_not_looked_at_after_first_failure(z, core):
    # restraint_type fails first; the bad maximal_distance is never reached.
    kwargs = valid_kwargs("zrv_restraints_make", restraint_type=3, maximal_distance=1e39)
    with pytest.raises(TypeError, match="argument 13 of type 'char const \\*'"):
        z.zrv_restraints_make(**kwargs)


def distinct_value(kind, i, handles):
    """A value for item i and the bytes the core should see for it (None
    where only a non-null pointer can be checked)."""
    if kind in ("int", "bool"):
        return 100 + i, struct.pack("i", 100 + i)
    if kind == "float":
        return i + 0.25, struct.pack("f", i + 0.25)
    if kind == "str":
        return f"s{i}\u00e9", f"s{i}\u00e9".encode()
    if kind == "int[]":
        return [i, -i, 7], struct.pack("3i", i, -i, 7)
    if kind == "float[]":
        return [i + 0.5, 2.5], struct.pack("2f", i + 0.5, 2.5)
    if kind == "fstr[]":
        return ["ab", "cde"], b"ab cde"
    if SEQUENCE_KINDS.match(kind):
        return valid(kind), None
    h = handles.get(kind.split()[0])
    return h, struct.pack("P", int(h) if h is not None else 0)


COUNTED = {"int[]": 3, "float[]": 2}


@pytest.mark.parametrize("fn", [f for f in CORE_ROWS if not f.endswith(("_new", "_free"))])
def test_arguments_reach_their_c_positions(z, core, ene, io, fn):
    handles = {"energy_data": ene[0], "io_data": io[0]}
    kwargs, expected = {}, {}
    for i, (kw, kind, pos) in enumerate(parse_row(ROWS[fn][0])):
        if not kw:
            continue
        kwargs[kw], expected[pos] = distinct_value(kind, i, handles)
        if kind in COUNTED:
            expected[pos + 1] = struct.pack("i", COUNTED[kind])
        if kind == "fstr[]":
            expected[pos + 1], expected[pos + 2] = struct.pack("i", 3), struct.pack("i", 2)
    getattr(z, fn)(**kwargs)
    for pos, want in expected.items():
        got = core.last_arg(fn, pos)
        if want is None:
            assert got is not None and got != bytes(8), (fn, pos)
        else:
            assert got == want, (fn, pos)


@pytest.mark.parametrize("value, items", [(0.5, [0.5]), (3, [3.0]), ([0.5, 1], [0.5, 1.0]),
                                          ([], [])])
def test_restraints_filter_items_and_count(z, core, value, items):
    z.zrv_restraints_pick(**valid_kwargs("zrv_restraints_pick", restraints_filter=value))
    assert core.last_arg("zrv_restraints_pick", 6) == struct.pack(f"{len(items)}f", *items)
    assert core.last_arg("zrv_restraints_pick", 7) == struct.pack("i", len(items))
    with pytest.raises(ValueError, match="^Expected a sequence for restraints_filter$"):
        z.zrv_restraints_pick(**valid_kwargs("zrv_restraints_pick", restraints_filter="0.5"))


def test_stub_lines_of_the_setters():
    stub = (STAGE / "_zorvane.pyi").read_text()
    for fn in SETTERS:
        line = next(ln for ln in stub.splitlines() if ln.startswith(f"def {fn}("))
        assert line.endswith(") -> None: ..."), line
        names = re.findall(r"(\w+): ", line[: line.rindex(")")])
        assert names == [kw for kw, _ in python_args(fn)], line


# ---- results ---------------------------------------------------------------

# Filled outputs show their C order: k-th scalar k+1 (k+1.5 for floats),
# k-th array k+1 items 10*(k+1)+j, numeric results 100.
@pytest.mark.parametrize("fn, changes, filled, plain", [
    ("zrv_restraints_get", {},
     [1, (10,), (20, 21), (30, 31, 32), (40.0, 41.0, 42.0, 43.0)], [0, (), (), (), ()]),
    ("zrv_restraints_add", {}, 1, 0),
    ("zrv_restraints_unpick_redundant", {}, 1, 0),
    ("zrv_schedule_update", {}, [1, 2], [0, 0]),
    ("zrv_schedule_optimizer_get", {}, 100, 0),
    ("zrv_feature_isangle", {}, True, False),
    ("zrv_feature_eval", {}, 100.0, 0.0),
    ("zrv_feature_delta", {}, 100.0, 0.0),
    ("zrv_feature_deriv", {"indatm": [4, 5, 6]},
     [(10.0, 11.0, 12.0), (20.0, 21.0, 22.0), (30.0, 31.0, 32.0)],
     [(0.0,) * 3, (0.0,) * 3, (0.0,) * 3]),
    ("zrv_feature_deriv", {"indatm": []}, [(), (), ()], [(), (), ()]),  # count 0 passed
    ("zrv_feature_deriv", {"indatm": 9}, [(10.0,), (20.0,), (30.0,)], [(0.0,), (0.0,), (0.0,)]),
    ("zrv_energy", {}, [1.5, (10.0,)], [0.0, ()]),
    ("zrv_selection_objfunc", {}, 1.5, 0.0),
    ("zrv_rms_profile", {}, [(10.0,), (20, 21), 1.5, 2.5], [(), (), 0.0, 0.0]),
    ("zrv_debug_function", {}, 1, 0),
    ("zrv_selection_hot_atoms", {}, (10,), ()),
    ("zrv_restraints_make", {}, None, None),
    ("zrv_gbsa_create", {}, None, None),
])
def test_result_shapes(z, core, fn, changes, filled, plain):
    kwargs = valid_kwargs(fn, **changes)
    assert_same(getattr(z, fn)(**kwargs), plain)
    core.fill_outputs(fn)
    assert_same(getattr(z, fn)(**kwargs), filled)
    assert core.calls(fn) == 2


def assert_same(got, want):
    """Equal, with the same container and element types (a list is not a
    tuple, an int is not a bool or a float)."""
    assert type(got) is type(want), (got, want)
    if isinstance(want, (list, tuple)):
        assert len(got) == len(want), (got, want)
        for g, w in zip(got, want):
            assert_same(g, w)
    else:
        assert got == want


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


def test_handles_from_constructors(z, core):
    g = z.zrv_group_restraints_new(object())
    assert "struct zrv_group_restraints *" in repr(g) and int(g) != 0
    z.zrv_group_restraints_free(g)
    e, i = z.zrv_energy_data_new(), z.zrv_io_data_new()
    assert "struct zrv_energy_data *" in repr(e) and "struct zrv_io_data *" in repr(i)
    z.zrv_energy_data_free(e)
    z.zrv_io_data_free(i)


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


# ---- core failures -----------------------------------------------------------

@pytest.mark.parametrize("fn, code, exc", [
    ("zrv_restraints_get", 6, IndexError),
    ("zrv_restraints_add", 7, ValueError),
    ("zrv_energy", 1, IOError),
    ("zrv_rms_profile", 9, OverflowError),
    ("zrv_feature_deriv", 2, MemoryError),
    ("zrv_feature_isangle", 4, TypeError),
    ("zrv_schedule_update", 12, UnicodeError),
    ("zrv_soap_pair_create", 0, ZeroDivisionError),
])
def test_status_failure_discards_outputs(z, core, fn, code, exc):
    core.fill_outputs(fn)
    core.fail_next(fn, code, f"{fn} failed")
    with pytest.raises(exc) as e:
        getattr(z, fn)(**valid_kwargs(fn))
    assert str(e.value) == f"{fn} failed"
    getattr(z, fn)(**valid_kwargs(fn))  # the error was consumed: this call succeeds
    assert core.calls(fn) == 2


def test_status_failure_classes_of_the_module(z, core):
    core.fail_next("zrv_restraints_read", 8, "bad restraints file")
    with pytest.raises(z.FileFormatError, match="^bad restraints file$"):
        z.zrv_restraints_read(None, None)
    core.fail_next("zrv_feature_delta", 20, "odd")
    with pytest.raises(z.ZorvaneError, match="^odd$"):
        z.zrv_feature_delta(0.0, 1.0, 2)
    core.fail_next("zrv_schedule_check", 7, None)
    with pytest.raises(z.ZorvaneError, match="^INTERNAL error"):
        z.zrv_schedule_check(None)


@pytest.mark.parametrize("fn, result", [
    ("zrv_restraints_unpick_redundant", 1),
    ("zrv_gbsa_create", None),
    ("zrv_soap_access_create", None),
    ("zrv_schedule_optimizer_get", 0),  # the failed call's value, not an exception
])
def test_functions_without_status_report_no_failure(z, core, fn, result):
    core.fill_outputs(fn)
    core.fail_next(fn, 7, "ignored")
    assert getattr(z, fn)(**valid_kwargs(fn)) == result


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
    from conftest import c_heap_in_use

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
