"""The module's reads of the interpreter's internals: a str's UTF-8 read in
place, an int's digit read in place.  On the checked versions the quick paths are taken; in
the build that takes none of them (ZORVANE_PUBLIC_API_ONLY, which make test
runs the quick suite against) every conversion goes through the public API.  Both
give the core the same bytes for every kind of str, int and float, and the
same values back."""
import ctypes
import struct
import sys

import _zrvpeer
import pytest

from support import STAGE

AS_UTF8 = ctypes.pythonapi.PyUnicode_AsUTF8
AS_UTF8.argtypes, AS_UTF8.restype = [ctypes.py_object], ctypes.c_char_p

CHECKED_VERSIONS = {(3, 10), (3, 11), (3, 12), (3, 13)}


def build_option(name):
    """A boolean option of the CMake build the module came from, or None
    where the stage holds no build tree above it."""
    cache = STAGE.parents[2] / "CMakeCache.txt"
    if not cache.exists():
        return None
    for line in cache.read_text().splitlines():
        if line.startswith(f"{name}:"):
            return line.split("=", 1)[1].upper() in ("ON", "TRUE", "1", "YES")
    return False


def test_internals_are_read_exactly_where_they_were_checked():
    public_only = build_option("ZORVANE_PUBLIC_API_ONLY")
    if public_only is None:
        pytest.skip(f"no build tree above {STAGE}: its options are unknown")
    expect = sys.version_info[:2] in CHECKED_VERSIONS and not public_only
    assert bool(_zrvpeer.checked_internals) == expect


class Str(str):
    pass


def fresh(text):
    """An equal str made at run time, holding no encoded copy yet."""
    return "".join(list(text))


# Each kind of str, made afresh for every use.
STRS = {
    "ascii": lambda: fresh("plain text"),
    "empty": lambda: fresh(""),
    "latin-1": lambda: fresh("Grüße, Ærø"),
    "bmp": lambda: fresh("ΔΣ€ – ☃"),
    "emoji": lambda: fresh("a\U0001F600b\U0001F9EC"),
    "subclass ascii": lambda: Str("plain"),
    "subclass emoji": lambda: Str("Å\U0001F600"),
    "interned ascii": lambda: sys.intern(fresh("interned_name")),
    "interned non-ascii": lambda: sys.intern(fresh("intérné_Δ")),
    "sliced ascii": lambda: "xxabcdefyy"[2:-2],
    "sliced emoji": lambda: "x\u00e9\U0001F600\u0394y"[1:-1],
    "long": lambda: fresh("é" * 5000 + "\U0001F600"),
}


def made(kind, cached):
    s = STRS[kind]()
    if cached:
        AS_UTF8(s)
    return s


class List(list):
    """Read through the sequence protocol, not in place."""


def write_data(z, output):
    z.zrv_model_write_data(None, None, None, 1, 1.0, 1, output, "file", 1.4, 0.1, "lib")


@pytest.mark.parametrize("cached", [False, True], ids=["utf8 not asked", "utf8 asked"])
@pytest.mark.parametrize("kind", list(STRS))
def test_str_reaches_the_core_byte_exact(z, core, kind, cached):
    expect = STRS[kind]().encode()
    write_data(z, made(kind, cached))
    assert core.last_arg("zrv_model_write_data", 7) == expect


@pytest.mark.parametrize("cached", [False, True], ids=["utf8 not asked", "utf8 asked"])
@pytest.mark.parametrize("container", [list, tuple, List], ids=["list", "tuple", "list subclass"])
def test_str_lists_and_blocks_reach_the_core_byte_exact(z, core, tmp_path, cached, container):
    texts = [STRS[k]().encode() for k in STRS]
    # fstr[]: blank-padded to the widest item
    z.zrv_model_rename_segments(None, container([made(k, cached) for k in STRS]), [])
    width = max(len(t) for t in texts)
    assert core.last_arg("zrv_model_rename_segments", 2) == b"".join(t.ljust(width) for t in texts)
    assert core.last_arg("zrv_model_rename_segments", 3) == struct.pack("i", width)
    # str[]: each string with its NUL
    (tmp_path / "found").write_text("")
    found = z.zrv_fullfn("found", container([made(k, cached) for k in STRS] + [str(tmp_path)]),
                         [])
    assert found == str(tmp_path / "found")
    assert core.last_arg("zrv_fullfn", 2) == b"".join(
        t + b"\0" for t in texts + [str(tmp_path).encode()])


@pytest.mark.parametrize("cached", [False, True], ids=["utf8 not asked", "utf8 asked"])
@pytest.mark.parametrize("kind", list(STRS))
def test_str_comes_back_equal(z, records, kind, cached):
    seq = records.live("sequence")
    z.zrv_sequence_name_set(seq, made(kind, cached))
    back = z.zrv_sequence_name_get(seq)
    assert type(back) is str and back == STRS[kind]()


class Int(int):
    pass


# Around the interpreter's digit boundaries (30-bit digits) and the C int's.
INTS = [0, 1, -1, 7, -7, 2**15, 2**30 - 1, -(2**30 - 1), 2**30, -2**30, 2**30 + 1,
        2**31 - 1, -2**31, True, False, Int(5), Int(-2**30), Int(2**31 - 1)]


def test_ints_reach_the_core_byte_exact(z, core, libs):
    for value in INTS:
        z.zrv_libraries_rand_seed_set(libs, value)
        assert core.last_arg("zrv_libraries_rand_seed_set", 2) == struct.pack("i", value)
        assert z.zrv_libraries_rand_seed_get(libs) == int(value)
    z.zrv_alnsequence_del(None, INTS)
    assert core.last_arg("zrv_alnsequence_del", 2) == struct.pack(f"{len(INTS)}i", *INTS)
    z.zrv_alnsequence_del(None, tuple(INTS))
    assert core.last_arg("zrv_alnsequence_del", 2) == struct.pack(f"{len(INTS)}i", *INTS)


class Float(float):
    pass


# Ints convert to the nearest double, then to the nearest float.
NUMBERS = [0.0, -0.0, 0.1, 1 / 3, 1e-45, 3.4028234663852886e38, float("inf"), Float(2.5),
           Float(-1e-30), *INTS, 2**53 + 1, -2**62]


def test_floats_reach_the_core_byte_exact(z, core):
    for value in NUMBERS:
        z.zrv_model_write_data(None, None, None, 1, value, 1, "o", "f", 1.4, 0.1, "l")
        assert core.last_arg("zrv_model_write_data", 5) == struct.pack("f", float(value))
    z.zrv_restraints_pick(None, [], [1, 2], 0, NUMBERS)
    assert core.last_arg("zrv_restraints_pick", 6) == struct.pack(f"{len(NUMBERS)}f", *NUMBERS)
