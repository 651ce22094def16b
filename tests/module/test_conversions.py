"""Scalars, strings and sequences crossing into the core, and results back."""
import ctypes
import math
import struct

import pytest

from support import c_heap_in_use, failing, heap_growth


class Int(int):
    pass


class Indexable:
    def __index__(self):
        return 3

    def __float__(self):
        return 3.0


@pytest.mark.parametrize("value, error", [
    (True, None), (Int(12), None), (-2**31, None), (2**31 - 1, None),
    (2.0, TypeError), ("7", TypeError), (Indexable(), TypeError), (None, TypeError),
    (2**31, OverflowError), (-2**31 - 1, OverflowError), (2**63, OverflowError),
    (-2**200, OverflowError),
])
def test_int_argument(z, core, libs, value, error):
    if error is None:
        z.zrv_libraries_rand_seed_set(libs, value)
        assert z.zrv_libraries_rand_seed_get(libs) == int(value)
        return
    core.reset()
    with pytest.raises(error) as info:
        z.zrv_libraries_rand_seed_set(libs, value)
    assert str(info.value) == "in method 'zrv_libraries_rand_seed_set', argument 2 of type 'int'"
    assert info.value.__context__ is None  # the interpreter's own overflow error is cleared
    assert core.calls("zrv_libraries_rand_seed_set") == 0


def test_gboolean_passes_any_int_unchanged(z, core):
    with pytest.raises(ValueError, match="no model"):  # refused by the core, after the call
        z.zrv_model_write(None, None, [], None, "PDB", 2, -5, "")
    assert struct.unpack("i", core.last_arg("zrv_model_write", 7))[0] == 2
    assert struct.unpack("i", core.last_arg("zrv_model_write", 8))[0] == -5
    with pytest.raises(TypeError, match="argument 8 of type 'gboolean'"):
        z.zrv_model_write(None, None, [], None, "PDB", 0, 1.0, "")


def write_data(z, **kw):
    args = dict(mdl=None, edat=None, libs=None, surftyp=1, neighbor_cutoff=1.0,
                accessibility_type=1, output="out", file="file", probe_radius=1.4,
                psa_integration_step=0.1, dnr_accpt_lib="lib")
    args.update(kw)
    return z.zrv_model_write_data(**args)


@pytest.mark.parametrize("value, expect", [
    (3, 3.0), (0.1, struct.unpack("f", struct.pack("f", 0.1))[0]), (math.inf, math.inf),
    (-math.inf, -math.inf), (3.4028234663852886e38, 3.4028234663852886e38), (True, 1.0),
])
def test_float_argument_values(z, core, value, expect):
    write_data(z, neighbor_cutoff=value)
    assert struct.unpack("f", core.last_arg("zrv_model_write_data", 5))[0] == expect


def test_float_nan_passes(z, core):
    write_data(z, neighbor_cutoff=math.nan)
    assert math.isnan(struct.unpack("f", core.last_arg("zrv_model_write_data", 5))[0])


@pytest.mark.parametrize("value, error", [
    (1e39, OverflowError), (-1e39, OverflowError), (2**1100, OverflowError),
    ("1.0", TypeError), (Indexable(), TypeError), (1j, TypeError),
])
def test_float_argument_refused(z, core, value, error):
    with pytest.raises(error) as info:
        write_data(z, neighbor_cutoff=value)
    assert str(info.value) == "in method 'zrv_model_write_data', argument 5 of type 'float'"
    assert core.calls("zrv_model_write_data") == 0


def saxs_ini(z, s_max):
    return z.zrv_saxs_ini(None, None, [], 0.0, s_max, 1, 1, 1, "r", "f", "w", 1.0, 1.0, 1.0,
                          "s", 1e300, 0, 1, 1.0, 1, 1.0, 0, 0, 0, 0, 0)


@pytest.mark.parametrize("value", [1e300, 3, 2**70, -0.0, math.inf, True])
def test_double_argument_accepts_beyond_float_range(z, core, value):
    # converted without loss; the core then refuses the missing SAXS record
    with pytest.raises(ValueError, match=r"\Azrv_saxs_ini: no SAXS record given\Z"):
        saxs_ini(z, value)
    assert core.calls("zrv_saxs_ini") == 1
    received = struct.unpack("d", core.last_arg("zrv_saxs_ini", 6))[0]
    assert received == float(value) and math.copysign(1, received) == math.copysign(1, value)


def test_double_argument_refused(z, core):
    for value, error in [(2**1100, OverflowError), ("x", TypeError)]:
        with pytest.raises(error, match=r"(?m)\Ain method 'zrv_saxs_ini', argument 6 of type 'double'$"):
            saxs_ini(z, value)
    assert core.calls("zrv_saxs_ini") == 0


@pytest.mark.parametrize("text, received", [
    ("plain", b"plain"), ("Grüße λ", "Grüße λ".encode()), ("", b""), ("ab\0cd", b"ab"),
    (None, None),
])
def test_string_argument(z, core, text, received):
    write_data(z, output=text)
    assert core.last_arg("zrv_model_write_data", 7) == received


@pytest.mark.parametrize("value, error", [
    (b"bytes", TypeError), (7, TypeError), (["a"], TypeError), ("\udcff", UnicodeEncodeError),
])
def test_string_argument_refused(z, core, value, error):
    with pytest.raises(error) as info:
        write_data(z, output=value)
    if error is TypeError:
        assert str(info.value) == ("in method 'zrv_model_write_data', argument 7 of type "
                                   "'char const *'")
    assert core.calls("zrv_model_write_data") == 0


def test_char_pointer_handle_passes_as_a_string(z, core):
    import _zrvpeer

    buf = ctypes.create_string_buffer(b"from a handle")
    write_data(z, output=_zrvpeer.make("_p_char", ctypes.addressof(buf)))
    assert core.last_arg("zrv_model_write_data", 7) == b"from a handle"


def test_string_results(z, core):
    # the core's own strings: undecodable bytes come back escaped
    core.set_out_strings("zrv_alignment_comment_get", b"ok\xff\xfe")
    assert z.zrv_alignment_comment_get(None, 0) == "ok\udcff\udcfe"
    assert z.zrv_alignment_comment_get(None, 0) is None
    # strings handed over through char ** slots are strict UTF-8
    core.set_out_strings("zrv_top_read", b"bad\xff")
    with pytest.raises(UnicodeDecodeError):
        z.zrv_top_read(1)


@pytest.mark.parametrize("first, second, result", [
    ("one", "two", ["one", "two"]), (None, "two", "two"), ("one", None, "one"),
    (None, None, None),
])
def test_present_output_strings_only(z, core, first, second, result):
    core.set_out_strings("zrv_init_cmdline", first, second)
    assert z.zrv_init_cmdline(0) == result


def test_returned_name_and_flag_combine(z, core, tmp_path):
    f = tmp_path / "plain.txt"
    f.write_text("x")
    assert z.zrv_file_prep(str(f), "r") == [str(f), 0]
    core.set_out_strings("zrv_file_prep", None)
    assert z.zrv_file_prep(str(f), "r") == 0


def test_output_combination_in_c_order(z, core):
    core.fill_outputs("zrv_alignment_next_insert")
    assert z.zrv_alignment_next_insert(None, 0, 1, 2, 3) == [1, 2, 3]
    core.fill_outputs("zrv_residue_sidechain_biso")
    assert z.zrv_residue_sidechain_biso(None, None, 0) == [1.5, 2]
    core.fill_outputs("zrv_model_fast_rmsd")
    assert z.zrv_model_fast_rmsd(None, None) == 1.5
    # an output array of count 0 is an empty tuple
    assert z.zrv_selection_defined(None, []) == ()
    core.fill_outputs("zrv_selection_defined")
    assert z.zrv_selection_defined(None, []) == (10,)


# ---- sequences -------------------------------------------------------------

def ints_passed(core, fn, pos):
    data = core.last_arg(fn, pos)
    count = struct.unpack("i", core.last_arg(fn, pos + 1))[0]
    return list(struct.unpack(f"{len(data) // 4}i", data)), count


@pytest.mark.parametrize("value, items", [
    ([], []), ([1, -2, 3], [1, -2, 3]), (5, [5]), ((True, False, Int(4)), [1, 0, 4]),
    (range(3), [0, 1, 2]), ([2**31 - 1, -2**31], [2**31 - 1, -2**31]),
])
def test_int_array(z, core, value, items):
    z.zrv_alnsequence_del(None, value)
    passed, count = ints_passed(core, "zrv_alnsequence_del", 2)
    assert passed == items and count == len(items)
    assert core.last_arg("zrv_alnsequence_del", 2) is not None  # never NULL, even empty


@pytest.mark.parametrize("value, error, message", [
    (None, ValueError, "Expected a sequence for indices"),
    ("12", ValueError, "Expected a sequence for indices"),
    (b"12", ValueError, "Expected a sequence for indices"),
    ((1, "a"), ValueError, "indices[1] must be an integer"),
    ([1, 2.0], ValueError, "indices[1] must be an integer"),
    ([0, 2**31], OverflowError, "indices[1] is outside the range of a 32-bit integer"),
    ([-2**31 - 1], OverflowError, "indices[0] is outside the range of a 32-bit integer"),
    (2**40, OverflowError, "indices[0] is outside the range of a 32-bit integer"),
])
def test_int_array_refused(z, core, value, error, message):
    with pytest.raises(error) as info:
        z.zrv_alnsequence_del(None, value)
    assert str(info.value) == message
    assert core.calls("zrv_alnsequence_del") == 0


def test_fixed_int_array(z):
    with pytest.raises(ValueError, match=r"(?m)\AExpected a sequence for indatm$"):
        z.zrv_excluded_pair_set(None, 0, 4)
    with pytest.raises(ValueError, match=r"(?m)\AExpected a sequence of length 2 for indatm; got 3$"):
        z.zrv_excluded_pair_set(None, 0, [1, 2, 3])
    assert z.zrv_excluded_pair_set(None, 0, [1, 2]) is None


def test_float_arrays(z, core):
    z.zrv_restraints_pick(None, [], [1, 2], 0, 0.5)
    assert core.last_arg("zrv_restraints_pick", 6) == struct.pack("f", 0.5)
    assert struct.unpack("i", core.last_arg("zrv_restraints_pick", 7))[0] == 1
    z.zrv_restraints_pick(None, [], [1, 2], 0, [1, True, Indexable(), 0.25])
    assert core.last_arg("zrv_restraints_pick", 6) == struct.pack("4f", 1, 1, 3, 0.25)
    with pytest.raises(ValueError, match=r"(?m)\Arestraints_filter\[1\] must be a number$"):
        z.zrv_restraints_pick(None, [], [1, 2], 0, [1.0, "2"])


class HugeIndex:
    def __index__(self):
        return 10**400


class FloatFails:
    def __float__(self):
        raise ZeroDivisionError("no value")


FLT_MAX = 3.4028234663852886e38


@pytest.mark.parametrize("value, passed", [
    ([math.inf, -math.inf], [math.inf, -math.inf]),
    ([FLT_MAX, -FLT_MAX, 2**127], [FLT_MAX, -FLT_MAX, 2.0**127]),
    (math.inf, [math.inf]),
])
def test_float_array_items_in_range(z, core, value, passed):
    z.zrv_restraints_pick(None, [], [1, 2], 0, value)
    data = core.last_arg("zrv_restraints_pick", 6)
    assert list(struct.unpack(f"{len(passed)}f", data)) == passed


def test_float_array_nan_passes(z, core):
    z.zrv_restraints_pick(None, [], [1, 2], 0, [math.nan])
    assert math.isnan(struct.unpack("f", core.last_arg("zrv_restraints_pick", 6))[0])


@pytest.mark.parametrize("value, error, message", [
    ([1.0, 1e39], OverflowError, "restraints_filter[1] is outside the range of a 32-bit float"),
    ([-1e39], OverflowError, "restraints_filter[0] is outside the range of a 32-bit float"),
    ([math.nextafter(FLT_MAX, math.inf)], OverflowError,
     "restraints_filter[0] is outside the range of a 32-bit float"),
    ([0, 10**300], OverflowError, "restraints_filter[1] is outside the range of a 32-bit float"),
    ([0, 0, -10**400], OverflowError,
     "restraints_filter[2] is outside the range of a 32-bit float"),
    ([HugeIndex()], OverflowError, "restraints_filter[0] is outside the range of a 32-bit float"),
    (1e39, OverflowError, "restraints_filter[0] is outside the range of a 32-bit float"),
    # an item's own failure stays as it was raised
    ([1.0, FloatFails()], ZeroDivisionError, "no value"),
])
def test_float_array_items_out_of_range(z, core, value, error, message):
    with pytest.raises(error) as info:
        z.zrv_restraints_pick(None, [], [1, 2], 0, value)
    assert str(info.value) == message
    assert info.value.__context__ is None
    assert core.calls("zrv_restraints_pick") == 0


def test_bool_arrays(z, core):
    with pytest.raises(ValueError, match=r"(?m)\Aadd_symmetry\[1\] must be a bool$"):
        z.zrv_symmetry_define(None, [], [], [True, 1], 1.0)
    with pytest.raises(ValueError, match=r"(?m)\AExpected a sequence of length 2 for add_symmetry; got 1$"):
        z.zrv_symmetry_define(None, [], [], [True], 1.0)
    assert core.calls("zrv_symmetry_define") == 0
    # each item as a gboolean, a 32-bit int
    z.zrv_symmetry_define(None, [], [], [True, False], 1.0)
    assert core.last_arg("zrv_symmetry_define", 6) == struct.pack("ii", 1, 0)
    z.zrv_symmetry_define(None, [], [], (False, True), 1.0)
    assert core.last_arg("zrv_symmetry_define", 6) == struct.pack("ii", 0, 1)


def block_passed(core, fn, pos, with_count=True):
    width = struct.unpack("i", core.last_arg(fn, pos + 1))[0]
    count = struct.unpack("i", core.last_arg(fn, pos + 2))[0] if with_count else None
    return core.last_arg(fn, pos), width, count


def rename_segments(z, segment_ids):
    return z.zrv_model_rename_segments(None, segment_ids, [])


@pytest.mark.parametrize("codes, block, width, count", [
    (["AB", "C", "DEFG"], b"AB  C   DEFG", 4, 3),
    ([], b"", 1, 0),
    ("ABCD", b"ABCD", 4, 1),
    ("", b"", 0, 1),
    (["é", "a"], "é".encode() + b"a ", 2, 2),
    (["a\0b", "cc"], b"a  cc ", 3, 2),
])
def test_fixed_width_block(z, core, codes, block, width, count):
    rename_segments(z, codes)
    assert block_passed(core, "zrv_model_rename_segments", 2) == (block, width, count)


def test_fixed_width_block_refused(z, core):
    with pytest.raises(ValueError, match=r"(?m)\Asegment_ids\[1\] must be a string$"):
        rename_segments(z, ["a", 2])
    with pytest.raises(ValueError, match=r"(?m)\AExpected a sequence for segment_ids$"):
        rename_segments(z, None)
    assert core.calls("zrv_model_rename_segments") == 0


# 2 GiB of text, once per make test: the quick suites, which make test runs
# side by side on every interpreter, leave it out.
@pytest.mark.bigmem
def test_string_too_wide_for_a_block(z, core):
    try:
        wide = "x" * 2**31
    except MemoryError:
        pytest.skip("no memory for a string of 2 GiB")
    for value, shown in ((wide, "str 'xxx"), (["a", wide], "list ['a', 'xxx")):
        with pytest.raises(ValueError, match=r"(?m)\AWidth of strings for segment_ids exceeds maximum size$") as info:
            rename_segments(z, value)
        # the note shows the text cut, never a copy of all of it
        (note,) = info.value.__notes__
        assert shown in note and note.endswith("...") and len(note) < 120
    del wide, info
    assert core.calls("zrv_model_rename_segments") == 0


def test_fixed_count_block(z, core):
    with pytest.raises(ValueError, match="no model"):  # refused by the core, after the call
        z.zrv_model_read(None, None, None, None, "PDB", ["1:A", "LAST:B"])
    block, width, _ = block_passed(core, "zrv_model_read", 6, with_count=False)
    assert width == 6 and block == b"1:A   LAST:B"  # both entries, blank-padded
    with pytest.raises(ValueError, match=r"(?m)\AExpected a sequence for model_segment$"):
        z.zrv_model_read(None, None, None, None, "PDB", "1:A")
    with pytest.raises(ValueError,
                       match=r"(?m)\AExpected a sequence of length 2 for model_segment; got 3$"):
        z.zrv_model_read(None, None, None, None, "PDB", ["a", "b", "c"])


def test_string_lists(z, core, tmp_path):
    (tmp_path / "found.pdb").write_text("x")
    # a lone string is a one-element list
    assert z.zrv_fullfn("found", str(tmp_path), ".pdb") == str(tmp_path / "found.pdb")
    assert z.zrv_fullfn("found", ["/nonexistent", str(tmp_path)], ["", ".pdb"]) == \
        str(tmp_path / "found.pdb")
    with pytest.raises(ValueError, match=r"(?m)\AExpected a sequence for dirs$"):
        z.zrv_fullfn("found", None, None)
    with pytest.raises(ValueError, match=r"(?m)\Adirs\[0\] must be a string$"):
        z.zrv_fullfn("found", b"ab", [])
    with pytest.raises(ValueError, match=r"(?m)\Aexts\[1\] must be a string$"):
        z.zrv_fullfn("found", [], ["", 3])
    with pytest.raises(UnicodeEncodeError):
        z.zrv_fullfn("found", ["\udcff"], [])
    assert core.calls("zrv_fullfn") == 2


def test_failed_conversions_free_what_was_made(z, core):
    big = ["x" * 4096] * 256  # a 1 MB block

    def failing():
        with pytest.raises(TypeError, match="argument 10 of type 'struct zrv_file \\*'"):
            z.zrv_alignment_read(None, None, None, big, big, "not a file", 0, "PIR", 0)

    for _ in range(3):
        failing()
    before = c_heap_in_use()
    for _ in range(40):
        failing()
    assert c_heap_in_use() - before < (1 << 20)
    assert core.calls("zrv_alignment_read") == 0


class ChangesOnSecondLook:
    """Strings on the first pass over it, then an int where the last one was."""

    def __init__(self, n):
        self.n, self.fetches = n, 0

    def __len__(self):
        return self.n

    def __getitem__(self, i):
        if not 0 <= i < self.n:
            raise IndexError(i)
        self.fetches += 1
        return 3 if self.fetches == 2 * self.n else "x" * 4096


@pytest.mark.anycore
@pytest.mark.parametrize("fn, args", [
    ("zrv_restraints_pick", (None, [], [1, 2], 0, [0.0] * 100_000 + ["x"])),
    ("zrv_restraints_pick", (None, [], [1, 2], 0, [0.0] * 100_000 + [1e39])),
    ("zrv_alnsequence_del", (None, [0] * 100_000 + [2**40])),
    ("zrv_fullfn", ("found", ["d" * 4096] * 100 + [None], [])),
    ("zrv_fullfn", ("found", ["d" * 4096] * 100 + ["\udcff"], [])),
])
def test_converters_release_what_they_made_on_failure(z, fn, args):
    call = failing((ValueError, OverflowError, UnicodeEncodeError), getattr(z, fn), *args)
    assert heap_growth(call, 40) < (1 << 20)


def test_block_released_when_an_item_changes_between_passes(z, core):
    def call():
        with pytest.raises(ValueError, match=r"(?m)\Asegment_ids\[99\] must be a string$"):
            rename_segments(z, ChangesOnSecondLook(100))

    assert heap_growth(call, 40) < (1 << 20)
    assert core.calls("zrv_model_rename_segments") == 0
