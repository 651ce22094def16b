"""Coordinates, residues and atoms: the wrappers' rows, string results, and
the stand-in's lookups."""

import ctypes

import pytest

from record_layouts import structure
from rows import Table
from support import take_error

ROWS = Table({
    "zrv_coordinates_atmnam_get": ("cd: coordinates const, indx: int", "", "str or None"),
    "zrv_coordinates_element_get": ("cd: coordinates const, indx: int", "", "str or None"),
    "zrv_coordinates_element_set": ("cd: coordinates, indx: int, val: str", "", "None"),
    "zrv_coordinates_resnum_get": ("cd: coordinates const, indx: int", "", "str or None"),
    "zrv_coordinates_resnum_set": ("cd: coordinates, indx: int, val: str", "", "None"),
    "zrv_coordinates_mark_dirty": ("cd: coordinates", "", "None"),
    "zrv_coordinates_dihedral_get": (
        "cd: coordinates const, seq: sequence const, libs: libraries const, idihtyp: int, "
        "indx: int", "E", "float"),
    "zrv_coordinates_has_dihedral": (
        "cd: coordinates const, seq: sequence const, libs: libraries const, idihtyp: int, "
        "indx: int", "E", "bool"),
    "zrv_coordinates_dihatoms_get": (
        "cd: coordinates const, seq: sequence const, libs: libraries const, idihtyp: int, "
        "indx: int, [out int[]]", "E", "(int…)"),
    "zrv_sequence_dihclass_get": (
        "seq: sequence const, libs: libraries const, idihtyp: int, dih: float, indx: int",
        "", "int"),
    "zrv_coordinates_atom_type_get": (
        "cd: coordinates const, seq: sequence const, indx: int, libs: libraries const",
        "E", "int"),
    "zrv_coordinates_find_atom": (
        "cd: coordinates const, seq: sequence const, atm: str", "E", "int"),
    "zrv_coordinates_find_atom_from_offset": (
        "cd: coordinates const, seq: sequence const, atm: str, offset: int", "E", "int"),
    "zrv_coordinates_find_residue": (
        "cd: coordinates const, seq: sequence const, res: str", "", "int"),
    "zrv_residue_find_atom": (
        "cd: coordinates const, seq: sequence const, ir: int, atmnam: str", "", "int"),
    "zrv_atom_find_equiv": (
        "iatm: int, cd: coordinates const, seq: sequence const, ires2: int, "
        "cd2: coordinates const, seq2: sequence const, libs: libraries const", "", "int"),
    "zrv_residue_sidechain_biso": (
        "cd: coordinates const, seq: sequence const, ir: int, [out float], [out int]",
        "", "[float, int]"),
    "zrv_residue_name_from_type": ("restyp: int, libs: libraries const", "", "str or None"),
    "zrv_residue_pdbnam_from_type": ("restyp: int, libs: libraries const", "", "str or None"),
    "zrv_residue_code_from_type": ("restyp: int, libs: libraries const", "", "str or None"),
    "zrv_residue_group_from_type": (
        "restyp: int, residue_grouping: int, libs: libraries const", "", "int"),
    "zrv_residue_is_hetatm": ("restyp: int, libs: libraries const", "", "bool"),
    "zrv_residue_standard_type": ("restyp: int, libs: libraries const", "", "int"),
    "zrv_residue_type_from_name": ("resnam: str, libs: libraries const", "", "int"),
    "zrv_residue_type_from_pdbnam": ("resnam: str, libs: libraries const", "", "int"),
    "zrv_residue_type_from_code": ("resnam: str, libs: libraries const", "", "int"),
    "zrv_atom_name_from_type": ("atmtyp: int, libs: libraries const", "E", "str or None"),
    "zrv_atom_type_from_name": ("chmnam: str, libs: libraries const", "E", "int"),
    "zrv_atom_is_hydrogen": ("atmnam: str", "", "bool"),
}, computed=[
    "zrv_coordinates_find_atom", "zrv_coordinates_find_atom_from_offset", "zrv_residue_find_atom",
    "zrv_residue_is_hetatm", "zrv_residue_standard_type", "zrv_residue_type_from_name",
    "zrv_residue_type_from_pdbnam", "zrv_residue_type_from_code", "zrv_atom_name_from_type",
    "zrv_atom_type_from_name", "zrv_atom_is_hydrogen", "zrv_atom_find_equiv",
    "zrv_coordinates_find_residue",
], unrecorded=[
    "zrv_coordinates_atmnam_get", "zrv_coordinates_element_get", "zrv_coordinates_element_set",
    "zrv_coordinates_resnum_get", "zrv_coordinates_resnum_set", "zrv_coordinates_find_atom",
    "zrv_coordinates_find_atom_from_offset", "zrv_residue_find_atom",
    "zrv_residue_name_from_type", "zrv_residue_pdbnam_from_type", "zrv_residue_code_from_type",
    "zrv_residue_is_hetatm", "zrv_residue_standard_type", "zrv_residue_type_from_name",
    "zrv_residue_type_from_pdbnam", "zrv_residue_type_from_code", "zrv_atom_name_from_type",
    "zrv_atom_type_from_name", "zrv_atom_is_hydrogen",
])
test_rows = ROWS.test

# The stand-in keeps no record of what its lookups were passed: that keywords
# land where positions do shows in what they find.
LOOKUPS = [
    ("zrv_residue_name_from_type", dict(restyp=19, libs=None)),
    ("zrv_residue_pdbnam_from_type", dict(restyp=2, libs=None)),
    ("zrv_residue_code_from_type", dict(restyp=3, libs=None)),
    ("zrv_residue_is_hetatm", dict(restyp=21, libs=None)),
    ("zrv_residue_standard_type", dict(restyp=21, libs=None)),
    ("zrv_residue_type_from_name", dict(resnam="TRP", libs=None)),
    ("zrv_residue_type_from_pdbnam", dict(resnam="CYS", libs=None)),
    ("zrv_residue_type_from_code", dict(resnam="W", libs=None)),
    ("zrv_atom_name_from_type", dict(atmtyp=3, libs=None)),
    ("zrv_atom_type_from_name", dict(chmnam="NH1", libs=None)),
    ("zrv_atom_is_hydrogen", dict(atmnam="HG12")),
]


@pytest.mark.parametrize("fn, kwargs", LOOKUPS, ids=[c[0] for c in LOOKUPS])
def test_lookups_by_keyword_find_what_they_find_by_position(z, fn, kwargs):
    f = getattr(z, fn)
    found = f(*kwargs.values())
    assert found not in (None, 0, False)
    assert f(**dict(reversed(list(kwargs.items())))) == found


# ---- string results -----------------------------------------------------------

STRING_ROWS = [
    ("zrv_coordinates_atmnam_get", [None, 0]),
    ("zrv_coordinates_element_get", [None, 0]),
    ("zrv_coordinates_resnum_get", [None, 0]),
    ("zrv_residue_name_from_type", [0, None]),
    ("zrv_residue_pdbnam_from_type", [99, None]),
    ("zrv_residue_code_from_type", [-1, None]),
]


@pytest.mark.parametrize("fn, args", STRING_ROWS, ids=[r[0] for r in STRING_ROWS])
def test_string_rows_give_none_for_null_and_decode_text(z, core, fn, args):
    f = getattr(z, fn)
    assert f(*args) is None
    # The text stays the core's: a wrapper that freed it would abort here
    # or when the stand-in drops its copy at reset.
    core.set_out_strings(fn, "N\u00e9 1")
    assert f(*args) == "N\u00e9 1"
    core.set_out_strings(fn, "")
    assert f(*args) == ""


def test_invalid_utf8_from_the_core_comes_back_escaped(z, core):
    core.set_out_strings("zrv_residue_name_from_type", b"A\xffB")
    assert z.zrv_residue_name_from_type(1, None) == "A\udcffB"


def test_atom_name_from_type_string_and_status(z, core):
    assert z.zrv_atom_name_from_type(1, None) == "C"
    core.set_out_strings("zrv_atom_name_from_type", None)
    assert z.zrv_atom_name_from_type(1, None) is None
    core.fail_next("zrv_atom_name_from_type", 6, "no atom type 1")
    core.set_out_strings("zrv_atom_name_from_type", "C")
    with pytest.raises(IndexError, match="^no atom type 1$"):
        z.zrv_atom_name_from_type(1, None)


# ---- the stand-in's lookups, through the wrappers ---------------------------

STANDARD = ["ALA", "CYS", "ASP", "GLU", "PHE", "GLY", "HIS", "ILE", "LYS", "LEU",
            "MET", "ASN", "PRO", "GLN", "ARG", "SER", "THR", "VAL", "TRP", "TYR"]
CODES = "ACDEFGHIKLMNPQRSTVWY"


def test_residue_tables_translate_both_ways(z, libs):
    for restyp, (name, code) in enumerate(zip(STANDARD, CODES), start=1):
        assert z.zrv_residue_name_from_type(restyp, libs) == name
        assert z.zrv_residue_pdbnam_from_type(restyp, None) == name
        assert z.zrv_residue_code_from_type(restyp, libs) == code
        assert z.zrv_residue_type_from_name(name, libs) == restyp
        assert z.zrv_residue_type_from_pdbnam(name, None) == restyp
        assert z.zrv_residue_type_from_code(code, libs) == restyp
        assert z.zrv_residue_standard_type(restyp, libs) == restyp
        assert z.zrv_residue_is_hetatm(restyp, libs) is False


@pytest.mark.parametrize("fn, arg, expected", [
    ("zrv_residue_type_from_name", "XYZ", 0),
    ("zrv_residue_type_from_name", None, 0),
    ("zrv_residue_type_from_name", "ala", 0),
    ("zrv_residue_type_from_name", "TRP ", 19),
    ("zrv_residue_type_from_code", "", 0),
    ("zrv_residue_type_from_code", "w", 22),
    ("zrv_residue_type_from_name", "MSE", 21),
    ("zrv_residue_standard_type", 21, 11),
    ("zrv_residue_standard_type", 0, 0),
    ("zrv_residue_standard_type", 2**31 - 1, 0),
    ("zrv_residue_is_hetatm", 21, True),
    ("zrv_residue_is_hetatm", 22, True),
    ("zrv_residue_is_hetatm", -5, False),
])
def test_residue_lookups_at_the_edges(z, fn, arg, expected):
    assert getattr(z, fn)(arg, None) == expected


@pytest.mark.parametrize("name, expected", [
    ("H1", True), ("HA", True), ("1HB", True), ("HG12", True),
    ("CA", False), ("N", False), ("OH", False), ("", False), (None, False), ("12", False),
])
def test_atom_is_hydrogen(z, name, expected):
    assert z.zrv_atom_is_hydrogen(atmnam=name) is expected


def test_atom_types_and_their_failures(z, core):
    assert z.zrv_atom_type_from_name("CT1", None) == 3
    assert z.zrv_atom_name_from_type(z.zrv_atom_type_from_name("NH1", None), None) == "NH1"
    with pytest.raises(ValueError, match="unknown atom type 'XX'"):
        z.zrv_atom_type_from_name("XX", None)
    with pytest.raises(ValueError, match="unknown atom type"):
        z.zrv_atom_type_from_name(None, None)
    for bad in (0, 17, -2**31):
        with pytest.raises(IndexError, match=f"atom type {bad} out of range"):
            z.zrv_atom_name_from_type(bad, None)


# ---- the stand-in's text columns and atom searches, through ctypes ----------

Coordinates = structure("zrv_coordinates")


@pytest.fixture
def lib(core):
    lib = core.lib
    vp, ci, cs = ctypes.c_void_p, ctypes.c_int, ctypes.c_char_p
    for name, res, args in [
        ("zrvdev_array_dimension", None, [vp, ci, ci, ci, ci, ci]),
        ("zrvdev_array_element", vp, [vp, ci, ci, ci, ci, ci]),
        ("zrvdev_array_blocks", ctypes.c_long, []),
        ("zrvdev_release_arrays", None, [vp, ctypes.c_size_t]),
        ("zrv_coordinates_atmnam_get", cs, [vp, ci]),
        ("zrv_coordinates_element_get", cs, [vp, ci]),
        ("zrv_coordinates_element_set", None, [vp, ci, cs]),
        ("zrv_coordinates_resnum_get", cs, [vp, ci]),
        ("zrv_coordinates_resnum_set", None, [vp, ci, cs]),
        ("zrv_coordinates_mark_dirty", None, [vp]),
        ("zrv_coordinates_find_atom", ci, [vp, vp, cs, ctypes.POINTER(ci)]),
        ("zrv_coordinates_find_atom_from_offset", ci, [vp, vp, cs, ci, ctypes.POINTER(ci)]),
        ("zrv_residue_find_atom", ci, [vp, vp, ci, cs]),
    ]:
        f = getattr(lib, name)
        f.restype = res
        f.argtypes = args
    return lib


ATOMS = [("N", "1", 0), ("CA", "1", 0), ("C", "1", 0), ("N", "2", 1), ("CA", "2", 1),
         ("OXT", "2", 1)]


@pytest.fixture
def cd(lib):
    """Coordinates of six atoms: atom names 4 wide, residue numbers 5 wide."""
    rec = Coordinates(natm=len(ATOMS))
    blocks = lib.zrvdev_array_blocks()
    for field, size in (("atmnam", 4), ("resnum", 5), ("element", 2), ("iresatm", 4)):
        lib.zrvdev_array_dimension(ctypes.addressof(getattr(rec, field)), 1, size,
                                   len(ATOMS), 0, 0)
    for i, (name, resnum, ires) in enumerate(ATOMS):
        ctypes.memmove(lib.zrvdev_array_element(rec.atmnam, 1, 4, i, 0, 0),
                       name.ljust(4).encode(), 4)
        lib.zrv_coordinates_resnum_set(ctypes.byref(rec), i, resnum.encode())
        ctypes.c_int.from_address(lib.zrvdev_array_element(rec.iresatm, 1, 4, i, 0, 0)).value = ires
    yield rec
    lib.zrvdev_release_arrays(ctypes.byref(rec), ctypes.sizeof(rec))
    assert lib.zrvdev_array_blocks() == blocks


def test_text_columns_read_and_write(lib, cd):
    p = ctypes.byref(cd)
    assert [lib.zrv_coordinates_atmnam_get(p, i) for i in range(6)] == \
        [a[0].encode() for a in ATOMS]
    assert lib.zrv_coordinates_resnum_get(p, 3) == b"2"
    assert lib.zrv_coordinates_element_get(p, 0) == b""
    lib.zrv_coordinates_element_set(p, 1, b"C")
    lib.zrv_coordinates_element_set(p, 2, b"FEX")  # cut to the width of 2
    lib.zrv_coordinates_resnum_set(p, 5, None)
    assert lib.zrv_coordinates_element_get(p, 1) == b"C"
    assert lib.zrv_coordinates_element_get(p, 2) == b"FE"
    assert lib.zrv_coordinates_resnum_get(p, 5) == b""
    raw = ctypes.string_at(lib.zrvdev_array_element(cd.element, 1, 2, 0, 0, 0), 6)
    assert raw == b"\0\0C FE"


@pytest.mark.parametrize("indx", [-1, 6, 2**31 - 1, -2**31])
def test_text_columns_outside_or_without_a_record(lib, cd, indx):
    p = ctypes.byref(cd)
    before = ctypes.string_at(lib.zrvdev_array_element(cd.element, 1, 2, 0, 0, 0), 12)
    lib.zrv_coordinates_element_set(p, indx, b"XX")
    lib.zrv_coordinates_element_set(None, 0, b"XX")
    assert ctypes.string_at(lib.zrvdev_array_element(cd.element, 1, 2, 0, 0, 0), 12) == before
    for getter in ("atmnam", "element", "resnum"):
        assert getattr(lib, f"zrv_coordinates_{getter}_get")(p, indx) is None
        assert getattr(lib, f"zrv_coordinates_{getter}_get")(None, 0) is None
    # A record whose columns hold no storage.
    empty = Coordinates()
    assert lib.zrv_coordinates_atmnam_get(ctypes.byref(empty), 0) is None


def test_mark_dirty(lib, cd):
    lib.zrv_coordinates_mark_dirty(ctypes.byref(cd))
    lib.zrv_coordinates_mark_dirty(None)
    assert cd.dirty == 1


@pytest.mark.parametrize("atm, offset, expected", [
    ("N", 0, 0), ("CA", 0, 1), ("OXT", 0, 5), ("CA:2", 0, 4), ("N:2", 0, 3),
    ("CA", 2, 4), ("N", 4, -1), ("CB", 0, -1), ("CA:3", 0, -1), ("CA", 99, -1),
])
def test_find_atom(lib, cd, atm, offset, expected):
    ierr = ctypes.c_int(-1)
    p = ctypes.byref(cd)
    if offset == 0:
        assert lib.zrv_coordinates_find_atom(p, None, atm.encode(), ctypes.byref(ierr)) == expected
        assert ierr.value == 0
    ierr.value = -1
    assert lib.zrv_coordinates_find_atom_from_offset(p, None, atm.encode(), offset,
                                                     ctypes.byref(ierr)) == expected
    assert ierr.value == 0


@pytest.mark.parametrize("record, atm, offset, code, text", [
    (False, b"CA", 0, 7, "zrv_coordinates_find_atom_from_offset: no coordinates"),
    (True, None, 0, 7, "zrv_coordinates_find_atom_from_offset: no coordinates"),
    (True, b"CA", -1, 6, "zrv_coordinates_find_atom_from_offset: atom offset -1 out of range"),
])
def test_find_atom_failures_report_an_error(lib, cd, record, atm, offset, code, text):
    ierr = ctypes.c_int(0)
    lib.zrv_coordinates_find_atom_from_offset(ctypes.byref(cd) if record else None, None, atm,
                                              offset, ctypes.byref(ierr))
    assert ierr.value == 1
    got_code, message = take_error(lib)
    assert got_code == code and message.startswith(text)


def test_find_atom_without_a_record_raises_through_the_wrapper(z, core):
    with pytest.raises(ValueError, match="^zrv_coordinates_find_atom: no coordinates"):
        z.zrv_coordinates_find_atom(None, None, "CA")
    with pytest.raises(ValueError, match="^zrv_coordinates_find_atom_from_offset: no coord"):
        z.zrv_coordinates_find_atom_from_offset(None, None, "CA", -5)
    # The error was consumed by the wrapper.
    assert core.calls("zrv_error_get") == 2


@pytest.mark.parametrize("ir, name, expected", [
    (0, "CA", 1), (1, "CA", 4), (1, "OXT", 5), (0, "OXT", -1), (2, "N", -1), (-1, "N", -1),
])
def test_residue_find_atom(lib, cd, ir, name, expected):
    assert lib.zrv_residue_find_atom(ctypes.byref(cd), None, ir, name.encode()) == expected


def test_residue_find_atom_without_a_record(lib):
    assert lib.zrv_residue_find_atom(None, None, 0, b"CA") == -1
