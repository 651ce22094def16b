"""Coordinates, residues and atoms: argument conversion, result shapes and
status handling of the wrappers, and the stand-in's lookups."""

import ctypes

import pytest

# Every function with its keywords and valid values (records as None), and
# whether the core function takes a status.
ROWS = [
    ("zrv_coordinates_atmnam_get", dict(cd=None, indx=0), False),
    ("zrv_coordinates_element_get", dict(cd=None, indx=0), False),
    ("zrv_coordinates_element_set", dict(cd=None, indx=0, val="C"), False),
    ("zrv_coordinates_resnum_get", dict(cd=None, indx=0), False),
    ("zrv_coordinates_resnum_set", dict(cd=None, indx=0, val="12A"), False),
    ("zrv_coordinates_mark_dirty", dict(cd=None), False),
    ("zrv_coordinates_dihedral_get",
     dict(cd=None, seq=None, libs=None, idihtyp=1, indx=2), True),
    ("zrv_coordinates_has_dihedral",
     dict(cd=None, seq=None, libs=None, idihtyp=1, indx=2), True),
    ("zrv_coordinates_dihatoms_get",
     dict(cd=None, seq=None, libs=None, idihtyp=1, indx=2), True),
    ("zrv_sequence_dihclass_get", dict(seq=None, libs=None, idihtyp=1, dih=-60.0, indx=2),
     False),
    ("zrv_coordinates_atom_type_get", dict(cd=None, seq=None, indx=0, libs=None), True),
    ("zrv_coordinates_find_atom", dict(cd=None, seq=None, atm="CA"), True),
    ("zrv_coordinates_find_atom_from_offset", dict(cd=None, seq=None, atm="CA", offset=0),
     True),
    ("zrv_coordinates_find_residue", dict(cd=None, seq=None, res="10:A"), False),
    ("zrv_residue_find_atom", dict(cd=None, seq=None, ir=0, atmnam="CA"), False),
    ("zrv_atom_find_equiv",
     dict(iatm=0, cd=None, seq=None, ires2=0, cd2=None, seq2=None, libs=None), False),
    ("zrv_residue_sidechain_biso", dict(cd=None, seq=None, ir=0), False),
    ("zrv_residue_name_from_type", dict(restyp=1, libs=None), False),
    ("zrv_residue_pdbnam_from_type", dict(restyp=1, libs=None), False),
    ("zrv_residue_code_from_type", dict(restyp=1, libs=None), False),
    ("zrv_residue_group_from_type", dict(restyp=1, residue_grouping=0, libs=None), False),
    ("zrv_residue_is_hetatm", dict(restyp=1, libs=None), False),
    ("zrv_residue_standard_type", dict(restyp=1, libs=None), False),
    ("zrv_residue_type_from_name", dict(resnam="ALA", libs=None), False),
    ("zrv_residue_type_from_pdbnam", dict(resnam="ALA", libs=None), False),
    ("zrv_residue_type_from_code", dict(resnam="A", libs=None), False),
    ("zrv_atom_name_from_type", dict(atmtyp=1, libs=None), True),
    ("zrv_atom_type_from_name", dict(chmnam="CA", libs=None), True),
    ("zrv_atom_is_hydrogen", dict(atmnam="H1"), False),
]
ROW_IDS = [r[0] for r in ROWS]
# The stand-in's atom searches refuse a missing coordinates record.
NEEDS_RECORD = {"zrv_coordinates_find_atom", "zrv_coordinates_find_atom_from_offset"}


def message(fn, pos, ctype):
    return f"in method '{fn}', argument {pos} of type '{ctype}'"


@pytest.mark.parametrize("fn, kwargs, status", ROWS, ids=ROW_IDS)
def test_keywords_and_positions_reach_the_core(z, core, fn, kwargs, status):
    f = getattr(z, fn)
    if fn in NEEDS_RECORD:
        for call in (lambda: f(**kwargs), lambda: f(*kwargs.values())):
            with pytest.raises(ValueError, match=fn):
                call()
    else:
        assert f(**kwargs) == f(*kwargs.values())
    assert core.calls(fn) == 2


@pytest.mark.parametrize("fn, kwargs, status", ROWS, ids=ROW_IDS)
def test_status_decides_whether_a_core_error_raises(z, core, fn, kwargs, status):
    core.fail_next(fn, 11, "the sequences do not match")
    f = getattr(z, fn)
    if status:
        with pytest.raises(z.SequenceMismatchError) as exc:
            f(**kwargs)
        assert str(exc.value) == "the sequences do not match"
    else:
        # No status: the pending error is not looked at.
        f(**kwargs)
    assert core.calls(fn) == 1


@pytest.mark.parametrize("fn, args, pos, ctype, error", [
    ("zrv_coordinates_atmnam_get", [None, 1.0], 2, "int", TypeError),
    ("zrv_coordinates_element_get", [None, 2**31], 2, "int", OverflowError),
    ("zrv_coordinates_element_set", [None, 0, 3], 3, "char const *", TypeError),
    ("zrv_coordinates_resnum_set", [None, 0, b"12"], 3, "char const *", TypeError),
    ("zrv_coordinates_resnum_get", [None, "0"], 2, "int", TypeError),
    ("zrv_coordinates_dihedral_get", [None, None, None, 1.0, 0], 4, "int", TypeError),
    ("zrv_coordinates_has_dihedral", [None, None, None, 0, -2**31 - 1], 5, "int",
     OverflowError),
    ("zrv_coordinates_dihatoms_get", [None, None, None, 0, 0.5], 5, "int", TypeError),
    ("zrv_sequence_dihclass_get", [None, None, 0, 1e39, 0], 4, "float", OverflowError),
    ("zrv_sequence_dihclass_get", [None, None, 0, "60", 0], 4, "float", TypeError),
    ("zrv_sequence_dihclass_get", [None, None, 0, 60.0, 2**31], 5, "int", OverflowError),
    ("zrv_coordinates_atom_type_get", [None, None, 0.0, None], 3, "int", TypeError),
    ("zrv_coordinates_find_atom", [None, None, 7], 3, "char const *", TypeError),
    ("zrv_coordinates_find_atom_from_offset", [None, None, "CA", 2**31], 4, "int",
     OverflowError),
    ("zrv_coordinates_find_residue", [None, None, ["10"]], 3, "char const *", TypeError),
    ("zrv_residue_find_atom", [None, None, 1.0, "CA"], 3, "int", TypeError),
    ("zrv_residue_find_atom", [None, None, 0, b"CA"], 4, "char const *", TypeError),
    ("zrv_atom_find_equiv", ["0", None, None, 0, None, None, None], 1, "int", TypeError),
    ("zrv_atom_find_equiv", [0, None, None, 2**31, None, None, None], 4, "int",
     OverflowError),
    ("zrv_residue_sidechain_biso", [None, None, 1.0], 3, "int", TypeError),
    ("zrv_residue_name_from_type", [1.0, None], 1, "int", TypeError),
    ("zrv_residue_group_from_type", [1, "0", None], 2, "int", TypeError),
    ("zrv_residue_is_hetatm", [2**31, None], 1, "int", OverflowError),
    ("zrv_residue_type_from_name", [5, None], 1, "char const *", TypeError),
    ("zrv_residue_type_from_code", [b"A", None], 1, "char const *", TypeError),
    ("zrv_atom_name_from_type", [None, None], 1, "int", TypeError),
    ("zrv_atom_type_from_name", [1, None], 1, "char const *", TypeError),
    ("zrv_atom_is_hydrogen", [1], 1, "char const *", TypeError),
])
def test_bad_scalar_raises_before_the_core(z, core, fn, args, pos, ctype, error):
    with pytest.raises(error) as exc:
        getattr(z, fn)(*args)
    assert type(exc.value) is error
    assert str(exc.value) == message(fn, pos, ctype)
    assert core.calls(fn) == 0


CD = "struct zrv_coordinates const *"
SEQ = "struct zrv_sequence const *"
LIBS = "struct zrv_libraries const *"


@pytest.mark.parametrize("fn, args, pos, ctype", [
    ("zrv_coordinates_atmnam_get", ["W", 0], 1, CD),
    ("zrv_coordinates_element_set", ["W", 0, "C"], 1, "struct zrv_coordinates *"),
    ("zrv_coordinates_resnum_set", ["W", 0, "1"], 1, "struct zrv_coordinates *"),
    ("zrv_coordinates_mark_dirty", ["W"], 1, "struct zrv_coordinates *"),
    ("zrv_coordinates_dihedral_get", [None, "W", None, 0, 0], 2, SEQ),
    ("zrv_coordinates_has_dihedral", [None, None, "M", 0, 0], 3, LIBS),
    ("zrv_coordinates_dihatoms_get", ["W", None, None, 0, 0], 1, CD),
    ("zrv_sequence_dihclass_get", ["W", None, 0, 0.0, 0], 1, SEQ),
    ("zrv_sequence_dihclass_get", [None, "M", 0, 0.0, 0], 2, LIBS),
    ("zrv_coordinates_atom_type_get", [None, None, 0, "M"], 4, LIBS),
    ("zrv_coordinates_find_atom", ["M", None, "CA"], 1, CD),
    ("zrv_coordinates_find_atom_from_offset", [None, "W", "CA", 0], 2, SEQ),
    ("zrv_coordinates_find_residue", ["M", None, "1"], 1, CD),
    ("zrv_residue_find_atom", [None, "M", 0, "CA"], 2, SEQ),
    ("zrv_atom_find_equiv", [0, "M", None, 0, None, None, None], 2, CD),
    ("zrv_atom_find_equiv", [0, None, None, 0, "M", None, None], 5, CD),
    ("zrv_atom_find_equiv", [0, None, None, 0, None, "W", None], 6, SEQ),
    ("zrv_atom_find_equiv", [0, None, None, 0, None, None, "M"], 7, LIBS),
    ("zrv_residue_sidechain_biso", [None, "W", 0], 2, SEQ),
    ("zrv_residue_code_from_type", [1, "M"], 2, LIBS),
    ("zrv_residue_group_from_type", [1, 0, "M"], 3, LIBS),
    ("zrv_residue_type_from_pdbnam", ["ALA", "M"], 2, LIBS),
    ("zrv_atom_name_from_type", [1, "M"], 2, LIBS),
    ("zrv_atom_type_from_name", ["CA", "M"], 2, LIBS),
])
def test_wrong_handle_kind_names_the_c_type(z, core, libs, model, fn, args, pos, ctype):
    # "M" stands for a model handle, "W" for a libraries handle: neither is
    # the record the argument wants, though a model embeds coordinates.
    stand_in = {"M": model, "W": libs}
    args = [stand_in[a] if a in ("M", "W") else a for a in args]
    with pytest.raises(TypeError) as exc:
        getattr(z, fn)(*args)
    assert str(exc.value) == message(fn, pos, ctype)
    assert core.calls(fn) == 0


# ---- results ----------------------------------------------------------------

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


def test_sidechain_biso_is_a_list_float_first(z, core):
    assert z.zrv_residue_sidechain_biso(None, None, 0) == [0.0, 0]
    core.fill_outputs("zrv_residue_sidechain_biso")
    result = z.zrv_residue_sidechain_biso(cd=None, seq=None, ir=3)
    assert result == [1.5, 2]
    assert type(result) is list
    assert [type(v) for v in result] == [float, int]


def test_dihedral_results(z, core):
    value = z.zrv_coordinates_dihedral_get(None, None, None, 1, 1)
    assert value == 0.0 and type(value) is float
    assert z.zrv_coordinates_has_dihedral(None, None, None, 1, 1) is False
    for fn in ("zrv_coordinates_dihedral_get", "zrv_coordinates_has_dihedral",
               "zrv_sequence_dihclass_get", "zrv_coordinates_atom_type_get"):
        core.fill_outputs(fn)
    assert z.zrv_coordinates_dihedral_get(None, None, None, 1, 1) == 100.0
    assert z.zrv_coordinates_has_dihedral(None, None, None, 1, 1) is True
    assert z.zrv_sequence_dihclass_get(None, None, 1, 180.0, 1) == 100
    assert z.zrv_coordinates_atom_type_get(None, None, 0, None) == 100


def test_dihatoms_get_tuple_and_discard_on_failure(z, core):
    assert z.zrv_coordinates_dihatoms_get(None, None, None, 1, 1) == ()
    core.fill_outputs("zrv_coordinates_dihatoms_get")
    atoms = z.zrv_coordinates_dihatoms_get(None, None, None, 1, 1)
    assert atoms == (10,) and type(atoms) is tuple
    core.fail_next("zrv_coordinates_dihatoms_get", 8, "bad dihedral")
    with pytest.raises(z.FileFormatError, match="^bad dihedral$"):
        z.zrv_coordinates_dihatoms_get(None, None, None, 1, 1)
    core.fail_next("zrv_coordinates_dihatoms_get", 1, None)
    with pytest.raises(z.ZorvaneError, match="^INTERNAL error"):
        z.zrv_coordinates_dihatoms_get(None, None, None, 1, 1)


def test_float_for_dih_accepts_infinity_and_ints(z, core):
    assert z.zrv_sequence_dihclass_get(None, None, 0, float("inf"), 0) == 0
    assert z.zrv_sequence_dihclass_get(None, None, 0, -180, 0) == 0
    assert core.calls("zrv_sequence_dihclass_get") == 2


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

class Coordinates(ctypes.Structure):
    _fields_ = [("natm", ctypes.c_int), ("natmp", ctypes.c_int), ("maxatm", ctypes.c_int),
                ("dirty", ctypes.c_int)] + [
        (name, ctypes.c_void_p * 9) for name in (
            "iresatm", "iatmr1", "occ", "biso", "x", "y", "z", "atmacc",
            "atmnam", "element", "resnum")]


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


class GError(ctypes.Structure):
    _fields_ = [("domain", ctypes.c_uint32), ("code", ctypes.c_int), ("message", ctypes.c_char_p)]


def take_error(lib):
    """The core's pending error as (code, message), consumed."""
    lib.zrv_error_get.restype = ctypes.POINTER(GError)
    err = lib.zrv_error_get()
    assert err
    got = (err.contents.code, err.contents.message.decode())
    glib = ctypes.CDLL("libglib-2.0.so.0")
    glib.g_error_free.argtypes = [ctypes.POINTER(GError)]
    glib.g_error_free(err)
    return got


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
