"""Array views: the element functions' rows, and the stand-in core's storage
behind the descriptors."""

import ctypes
import math
from types import SimpleNamespace

import pytest

from record_layouts import offset_of
from rows import Table

ROWS = Table({
    "zrv_int1_get": ("ptarr: int1_array const, indx: int", "", "int"),
    "zrv_int1_pt": ("ptarr: int1_array const", "", "int *"),
    "zrv_int641_pt": ("ptarr: int641_array const", "", "gint64 *"),
    "zrv_int1_set": ("ptarr: int1_array, indx: int, val: int", "", "None"),
    "zrv_float1_pt": ("ptarr: float1_array const", "", "float *"),
    "zrv_float1_get": ("ptarr: float1_array const, indx: int", "", "float"),
    "zrv_float1_set": ("ptarr: float1_array, indx: int, val: float", "", "None"),
    "zrv_double1_pt": ("ptarr: double1_array const", "", "double *"),
    "zrv_double1_get": ("ptarr: double1_array const, indx: int", "", "float"),
    "zrv_double1_set": ("ptarr: double1_array, indx: int, val: double", "", "None"),
    "zrv_uchar1_pt": ("ptarr: uchar1_array const", "", "unsigned char *"),
    "zrv_int2_get": ("ptarr: int2_array const, indx1: int, indx2: int", "", "int"),
    "zrv_int2_set": ("ptarr: int2_array, indx1: int, indx2: int, val: int", "", "None"),
    "zrv_float2_get": ("ptarr: float2_array const, indx1: int, indx2: int", "", "float"),
    "zrv_float2_set": ("ptarr: float2_array, indx1: int, indx2: int, val: float", "", "None"),
    "zrv_double2_get": ("ptarr: double2_array const, indx1: int, indx2: int", "", "float"),
    "zrv_double2_set": ("ptarr: double2_array, indx1: int, indx2: int, val: double", "", "None"),
    "zrv_int3_get": ("ptarr: int3_array const, indx1: int, indx2: int, indx3: int", "", "int"),
    "zrv_int3_set": (
        "ptarr: int3_array, indx1: int, indx2: int, indx3: int, val: int", "", "None"),
    "zrv_float3_get": (
        "ptarr: float3_array const, indx1: int, indx2: int, indx3: int", "", "float"),
    "zrv_float3_set": (
        "ptarr: float3_array, indx1: int, indx2: int, indx3: int, val: float", "", "None"),
    "zrv_float3_dimension": (
        "ptarr: float3_array, dim1: int, dim2: int, dim3: int, retain: bool", "", "None"),
    "zrv_float3_pt": ("ptarr: float3_array const", "", "float *"),
}, computed=[
    "zrv_int1_get", "zrv_float1_get", "zrv_double1_get", "zrv_int2_get", "zrv_float2_get",
    "zrv_double2_get", "zrv_int3_get", "zrv_float3_get",
], unrecorded=[
    "zrv_int1_get", "zrv_int1_set", "zrv_float1_get", "zrv_float1_set", "zrv_double1_get",
    "zrv_double1_set", "zrv_int2_get", "zrv_int2_set", "zrv_float2_get", "zrv_float2_set",
    "zrv_double2_get", "zrv_double2_set", "zrv_int3_get", "zrv_int3_set", "zrv_float3_get",
    "zrv_float3_set", "zrv_float3_dimension",
])
test_rows = ROWS.test

NULL_RESULTS = {"int": 0, "float": 0.0}  # the data addresses and the setters give None


@pytest.mark.parametrize("fn", list(ROWS.rows))
def test_null_descriptor_reads_zero_and_points_nowhere(z, core, fn):
    expected = NULL_RESULTS.get(ROWS.rows[fn].result)
    kwargs = ROWS.good(fn)
    for result in (getattr(z, fn)(*kwargs.values()), getattr(z, fn)(**kwargs)):
        assert result == expected and type(result) is type(expected)


# ---- the stand-in's storage, driven through ctypes ---------------------------


@pytest.fixture
def lib(core):
    lib = core.lib
    vp, ci = ctypes.c_void_p, ctypes.c_int
    for name, res, args in [
        ("zrvdev_array_dimension", None, [vp, ci, ci, ci, ci, ci]),
        ("zrvdev_new_descriptor", vp, [ci]),
        ("zrvdev_free_descriptor", None, [vp]),
        ("zrvdev_array_element", vp, [vp, ci, ci, ci, ci, ci]),
        ("zrvdev_array_extent", ci, [vp, ci]),
        ("zrvdev_array_elem_size", ci, [vp]),
        ("zrvdev_array_blocks", ctypes.c_long, []),
        ("zrvdev_release_arrays", None, [vp, ctypes.c_size_t]),
        ("zrv_float3_dimension", None, [vp, ci, ci, ci, ci]),
        ("zrv_float3_get", ctypes.c_float, [vp, ci, ci, ci]),
        ("zrv_float3_set", None, [vp, ci, ci, ci, ctypes.c_float]),
        ("zrv_model_new", vp, [vp]),
        ("zrv_model_free", None, [vp]),
    ] + [(f"zrv_{t}_pt", vp, [vp])
         for t in ("int1", "int641", "float1", "double1", "uchar1", "float3")]:
        f = getattr(lib, name)
        f.restype = res
        f.argtypes = args
    return lib


@pytest.fixture
def descriptors(lib):
    """Fresh descriptors of the stand-in, released after the test."""
    made = []

    def new(rank):
        d = lib.zrvdev_new_descriptor(rank)
        assert d
        made.append(d)
        return d

    blocks = lib.zrvdev_array_blocks()
    yield new
    for d in made:
        lib.zrvdev_free_descriptor(d)
    assert lib.zrvdev_array_blocks() == blocks


# rank, element size, getter, setter, C value type, a value to store
TYPED = [
    (1, 4, "zrv_int1_get", "zrv_int1_set", ctypes.c_int, -123456),
    (1, 4, "zrv_float1_get", "zrv_float1_set", ctypes.c_float, -2.75),
    (1, 8, "zrv_double1_get", "zrv_double1_set", ctypes.c_double, 1e300),
    (2, 4, "zrv_int2_get", "zrv_int2_set", ctypes.c_int, 2**31 - 1),
    (2, 4, "zrv_float2_get", "zrv_float2_set", ctypes.c_float, 0.5),
    (2, 8, "zrv_double2_get", "zrv_double2_set", ctypes.c_double, -1e-300),
    (3, 4, "zrv_int3_get", "zrv_int3_set", ctypes.c_int, -2**31),
    (3, 4, "zrv_float3_get", "zrv_float3_set", ctypes.c_float, 1.25),
]
EXTENTS = (3, 4, 5)


def bind(lib, getter, setter, rank, ctype):
    g, s = getattr(lib, getter), getattr(lib, setter)
    g.restype = ctype
    g.argtypes = [ctypes.c_void_p] + [ctypes.c_int] * rank
    s.restype = None
    s.argtypes = [ctypes.c_void_p] + [ctypes.c_int] * rank + [ctype]
    return g, s


def out_of_range(rank):
    """Index tuples just outside the array, one per side and dimension."""
    inside = [e - 1 for e in EXTENTS[:rank]]
    for k in range(rank):
        for bad in (-1, EXTENTS[k], 2**31 - 1, -2**31):
            idx = list(inside)
            idx[k] = bad
            yield idx


@pytest.fixture(params=TYPED, ids=[t[2] for t in TYPED])
def typed(request, lib):
    """An element type of a rank: its size, its getter and setter bound, a value."""
    rank, size, getter, setter, ctype, value = request.param
    get, put = bind(lib, getter, setter, rank, ctype)
    return SimpleNamespace(rank=rank, size=size, ctype=ctype, value=value, get=get, put=put)


@pytest.fixture
def dimensioned(lib, descriptors, typed):
    """A descriptor of the type's rank, its storage made for EXTENTS."""
    d = descriptors(typed.rank)
    lib.zrvdev_array_dimension(d, typed.rank, typed.size, *EXTENTS)
    return d


def test_elements_are_stored_where_the_descriptor_says(lib, typed, dimensioned):
    t, d = typed, dimensioned
    assert [lib.zrvdev_array_extent(d, k) for k in range(t.rank)] == list(EXTENTS[:t.rank])
    last = [e - 1 for e in EXTENTS[:t.rank]]
    pad = [0] * (3 - t.rank)
    assert t.get(d, *last) == 0  # fresh storage is zeroed
    t.put(d, *last, t.value)
    assert t.get(d, *last) == t.value
    addr = lib.zrvdev_array_element(d, t.rank, t.size, *last, *pad)
    assert t.ctype.from_address(addr).value == t.value
    # Another element is untouched.
    assert t.get(d, *([0] * t.rank)) == 0


def test_index_outside_reads_zero_and_writes_nothing(lib, typed, dimensioned):
    t, d = typed, dimensioned
    count = math.prod(EXTENTS[:t.rank])
    start = lib.zrvdev_array_element(d, t.rank, t.size, 0, 0, 0)
    buf = (ctypes.c_char * (count * t.size)).from_address(start)
    ctypes.memset(buf, 0x11, len(buf))
    before = bytes(buf)
    for idx in out_of_range(t.rank):
        assert t.get(d, *idx) == 0
        t.put(d, *idx, t.value)
    assert bytes(buf) == before


def test_null_empty_and_mismatched_descriptors_are_harmless(lib, descriptors, typed):
    t = typed
    zero = [0] * t.rank
    empty = descriptors(t.rank)
    other_rank = descriptors(3)
    lib.zrvdev_array_dimension(other_rank, 3 if t.rank < 3 else 2, t.size, 4, 4, 4)
    other_size = descriptors(t.rank)
    lib.zrvdev_array_dimension(other_size, t.rank, 2, 4, 4, 4)
    for d in (None, empty, other_rank, other_size):
        t.put(d, *zero, t.value)
        assert t.get(d, *zero) == 0
    # Nothing was written into the mismatched storage either.
    raw = (ctypes.c_char * 2).from_address(lib.zrvdev_array_element(other_size, t.rank, 2,
                                                                    0, 0, 0))
    assert bytes(raw) == b"\0\0"


@pytest.mark.parametrize("fn, rank, size", [
    ("zrv_int1_pt", 1, 4),
    ("zrv_int641_pt", 1, 8),
    ("zrv_float1_pt", 1, 4),
    ("zrv_double1_pt", 1, 8),
    ("zrv_uchar1_pt", 1, 1),
    ("zrv_float3_pt", 3, 4),
])
def test_pt_is_the_data_address_or_null(lib, descriptors, fn, rank, size):
    pt = getattr(lib, fn)
    d = descriptors(rank)
    assert pt(None) is None
    assert pt(d) is None
    lib.zrvdev_array_dimension(d, rank, size, 6, 2, 2)
    assert pt(d) is not None
    assert pt(d) == lib.zrvdev_array_element(d, rank, size, 0, 0, 0)
    wrong = descriptors(rank)
    lib.zrvdev_array_dimension(wrong, rank, 2 if size != 2 else 4, 6, 2, 2)
    assert pt(wrong) is None
    lib.zrvdev_array_dimension(d, rank, size, 0, 2, 2)
    assert pt(d) is None


def fill3(lib, d, dims, base=1.0):
    for i in range(dims[0]):
        for j in range(dims[1]):
            for k in range(dims[2]):
                lib.zrv_float3_set(d, i, j, k, base + 100 * i + 10 * j + k)


def read3(lib, d, dims):
    return {(i, j, k): lib.zrv_float3_get(d, i, j, k)
            for i in range(dims[0]) for j in range(dims[1]) for k in range(dims[2])}


@pytest.mark.parametrize("old, new", [
    ((2, 3, 4), (3, 2, 5)),
    ((4, 4, 4), (2, 2, 2)),
    ((1, 5, 2), (6, 5, 3)),
    ((3, 3, 3), (3, 3, 3)),
])
def test_float3_dimension_retain_keeps_the_overlap(lib, descriptors, old, new):
    d = descriptors(3)
    lib.zrv_float3_dimension(d, *old, 0)
    fill3(lib, d, old)
    lib.zrv_float3_dimension(d, *new, 1)
    assert [lib.zrvdev_array_extent(d, k) for k in range(3)] == list(new)
    for (i, j, k), v in read3(lib, d, new).items():
        kept = i < old[0] and j < old[1] and k < old[2]
        assert v == (1.0 + 100 * i + 10 * j + k if kept else 0.0), (i, j, k)


def test_float3_dimension_without_retain_zeroes(lib, descriptors):
    d = descriptors(3)
    lib.zrv_float3_dimension(d, 2, 2, 2, 0)
    fill3(lib, d, (2, 2, 2))
    lib.zrv_float3_dimension(d, 2, 2, 2, 0)
    assert set(read3(lib, d, (2, 2, 2)).values()) == {0.0}


@pytest.mark.parametrize("dims", [(-1, 3, 3), (3, 0, 3), (3, 3, -2**31), (0, 0, 0)])
def test_float3_dimension_empty_extents(lib, descriptors, dims):
    d = descriptors(3)
    lib.zrv_float3_dimension(d, 2, 2, 2, 0)
    fill3(lib, d, (2, 2, 2))
    blocks = lib.zrvdev_array_blocks()
    lib.zrv_float3_dimension(d, *dims, 1)
    assert lib.zrvdev_array_blocks() == blocks - 1
    assert [lib.zrvdev_array_extent(d, k) for k in range(3)] == [max(x, 0) for x in dims]
    assert lib.zrv_float3_pt(d) is None
    assert lib.zrv_float3_get(d, 0, 0, 0) == 0.0
    lib.zrv_float3_set(d, 0, 0, 0, 5.0)
    # Growing again with retain finds nothing to keep.
    lib.zrv_float3_dimension(d, 2, 2, 2, 1)
    assert set(read3(lib, d, (2, 2, 2)).values()) == {0.0}


def test_float3_dimension_null_and_impossible_sizes(lib, descriptors):
    lib.zrv_float3_dimension(None, 2, 2, 2, 1)
    d = descriptors(3)
    lib.zrv_float3_dimension(d, 2, 2, 2, 0)
    lib.zrv_float3_set(d, 1, 1, 1, 4.0)
    # Far more than memory can hold: the array stays as it was.
    lib.zrv_float3_dimension(d, 2**31 - 1, 2**31 - 1, 2**31 - 1, 1)
    assert [lib.zrvdev_array_extent(d, k) for k in range(3)] == [2, 2, 2]
    assert lib.zrv_float3_get(d, 1, 1, 1) == 4.0


def test_float3_dimension_replaces_storage_of_another_shape(lib, descriptors):
    d = descriptors(3)
    lib.zrvdev_array_dimension(d, 3, 8, 2, 2, 2)
    ctypes.c_double.from_address(lib.zrvdev_array_element(d, 3, 8, 0, 0, 0)).value = 9.0
    lib.zrv_float3_dimension(d, 2, 2, 2, 1)
    assert lib.zrvdev_array_elem_size(d) == 4
    assert set(read3(lib, d, (2, 2, 2)).values()) == {0.0}


def test_storage_of_embedded_descriptors_is_released(lib):
    # A record holding a plain word, two descriptors and a trailing int.
    class Record(ctypes.Structure):
        _fields_ = [("n", ctypes.c_int), ("a", ctypes.c_void_p * 9),
                    ("b", ctypes.c_void_p * 15), ("tail", ctypes.c_int)]

    rec = Record(n=7, tail=8)
    a = ctypes.addressof(rec) + Record.a.offset
    b = ctypes.addressof(rec) + Record.b.offset
    blocks = lib.zrvdev_array_blocks()
    lib.zrvdev_array_dimension(a, 1, 4, 10, 0, 0)
    lib.zrvdev_array_dimension(b, 3, 4, 2, 2, 2)
    assert lib.zrvdev_array_blocks() == blocks + 2

    # A copy of a descriptor elsewhere claims none of its storage.
    copy = (ctypes.c_void_p * 9)()
    ctypes.memmove(copy, a, ctypes.sizeof(copy))
    lib.zrvdev_release_arrays(copy, ctypes.sizeof(copy))
    assert lib.zrvdev_array_blocks() == blocks + 2
    assert lib.zrvdev_array_extent(copy, 0) == 0

    lib.zrvdev_release_arrays(ctypes.byref(rec), ctypes.sizeof(rec))
    assert lib.zrvdev_array_blocks() == blocks
    assert (rec.n, rec.tail) == (7, 8)
    assert lib.zrvdev_array_extent(a, 0) == lib.zrvdev_array_extent(b, 0) == 0
    # Releasing twice is harmless.
    lib.zrvdev_release_arrays(ctypes.byref(rec), ctypes.sizeof(rec))
    assert lib.zrvdev_array_blocks() == blocks


def test_freeing_a_record_releases_its_array_storage(lib):
    mdl = lib.zrv_model_new(None)
    x = mdl + offset_of("zrv_model", "cd") + offset_of("zrv_coordinates", "x")
    blocks = lib.zrvdev_array_blocks()
    lib.zrvdev_array_dimension(x, 1, 4, 1000, 0, 0)
    assert lib.zrvdev_array_blocks() == blocks + 1
    lib.zrv_model_free(mdl)
    assert lib.zrvdev_array_blocks() == blocks


def test_hooks_refuse_what_they_cannot_size(lib, descriptors):
    d = descriptors(1)
    blocks = lib.zrvdev_array_blocks()
    for rank, size in [(0, 4), (4, 4), (1, 0), (1, 65), (-1, 4)]:
        lib.zrvdev_array_dimension(d, rank, size, 3, 3, 3)
    lib.zrvdev_array_dimension(None, 1, 4, 3, 0, 0)
    assert lib.zrvdev_array_blocks() == blocks
    assert lib.zrvdev_array_elem_size(d) == 0
    assert lib.zrvdev_new_descriptor(0) is None and lib.zrvdev_new_descriptor(5) is None
    assert lib.zrvdev_array_element(None, 1, 4, 0, 0, 0) is None
    assert lib.zrvdev_array_extent(None, 0) == 0
