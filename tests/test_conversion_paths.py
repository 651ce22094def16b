"""The quick paths of the sequence conversions give what the general ones
give: items of exact lists and tuples read in place, strings read from the
encoded copy they hold or encoded first."""
import ctypes
import struct

import pytest

AS_UTF8 = ctypes.pythonapi.PyUnicode_AsUTF8
AS_UTF8.argtypes, AS_UTF8.restype = [ctypes.py_object], ctypes.c_char_p


def fresh(text):
    """An equal str that holds no encoded copy yet."""
    return "".join(list(text))


def block_of(z, core, codes):
    z.zrv_model_rename_segments(None, codes, [])
    width = struct.unpack("i", core.last_arg("zrv_model_rename_segments", 3))[0]
    return core.last_arg("zrv_model_rename_segments", 2), width


TEXTS = ["plain", "Å", "ÅBÇΔ", "Δx", "€uro", "a\U0001F600b", "é\0tail", "\U0001F600\0\u0394"]


@pytest.mark.parametrize("cached", [False, True], ids=["fresh", "cached"])
def test_block_holds_the_utf8_of_every_kind_of_str(z, core, cached):
    codes = [fresh(t) for t in TEXTS]
    if cached:
        for s in codes:
            AS_UTF8(s)
    width = max(len(t.encode()) for t in TEXTS)
    expect = b"".join(t.encode().split(b"\0")[0].ljust(width) for t in TEXTS)
    assert block_of(z, core, codes) == (expect, width)
    assert block_of(z, core, tuple(codes)) == (expect, width)


class Str(str):
    pass


def test_block_of_str_subclasses(z, core):
    assert block_of(z, core, [Str("ÅB"), Str("c")]) == ("ÅB".encode() + b"c  ", 3)


class Grows:
    """Short strings on the first pass over it, longer ones on the second."""

    def __init__(self, first, second):
        self.first, self.second, self.fetches = first, second, 0

    def __len__(self):
        return len(self.first)

    def __getitem__(self, i):
        if not 0 <= i < len(self.first):
            raise IndexError(i)
        self.fetches += 1
        return (self.first if self.fetches <= len(self.first) else self.second)[i]


@pytest.mark.parametrize("cached", [False, True], ids=["fresh", "cached"])
@pytest.mark.parametrize("first, block", [
    ("abc", b"a\xc3\xa9"),      # the width ends between two characters
    ("abcd", b"a\xc3\xa9\xe2"),  # and inside one, as a byte copy would cut it
])
def test_item_grown_between_passes_is_cut_at_the_width(z, core, cached, first, block):
    second = fresh("aé€")
    if cached:
        AS_UTF8(second)
    assert block_of(z, core, Grows([first], [second])) == (block, len(first))


@pytest.mark.parametrize("text, position", [("a\ud800", 1), ("é\0\udcff", 2), ("\U0001F600\udbff", 1)])
def test_surrogates_refused_with_the_encoders_error(z, core, text, position):
    calls = core.calls("zrv_model_rename_segments")
    with pytest.raises(UnicodeEncodeError, match=f"in position {position}: surrogates not allowed"):
        z.zrv_model_rename_segments(None, ["ok", text], [])
    assert core.calls("zrv_model_rename_segments") == calls


def test_non_str_item_of_an_exact_list_refused(z):
    for codes in (["a", "é", 3], ("a", b"b")):
        with pytest.raises(ValueError, match=r"^segment_ids\[\d\] must be a string$"):
            z.zrv_model_rename_segments(None, codes, [])


class Reversed(list):
    """A list subclass whose items read back to front."""

    def __getitem__(self, i):
        return list.__getitem__(self, len(self) - 1 - i)


def floats_passed(z, core, value):
    z.zrv_restraints_pick(None, [], [1, 2], 0, value)
    data = core.last_arg("zrv_restraints_pick", 6)
    return list(struct.unpack(f"{len(data) // 4}f", data))


def ints_passed(z, core, value):
    z.zrv_selection_unbuild(None, value)
    data = core.last_arg("zrv_selection_unbuild", 2)
    return list(struct.unpack(f"{len(data) // 4}i", data))


class Half:
    def __float__(self):
        return 0.5


@pytest.mark.parametrize("value, passed", [
    (Reversed([1.0, 2.0, 3.0]), [3.0, 2.0, 1.0]),
    ((1.0, Half(), 2**40, 4.0), [1.0, 0.5, 2.0**40, 4.0]),
    ([1, True, -(2**62), 4.0], [1.0, 1.0, -(2.0**62), 4.0]),
])
def test_floats_past_an_item_the_quick_pass_leaves(z, core, value, passed):
    assert floats_passed(z, core, value) == passed


@pytest.mark.parametrize("value, passed", [
    (Reversed([1, 2, 3]), [3, 2, 1]),
    ((1, 2**31 - 1, -(2**31), 4), [1, 2**31 - 1, -(2**31), 4]),
    ([1, 2**31 - 1, 3], [1, 2**31 - 1, 3]),
])
def test_ints_past_an_item_the_quick_pass_leaves(z, core, value, passed):
    assert ints_passed(z, core, value) == passed


def test_list_emptied_by_an_item_conversion(z):
    items = []

    class Empties:
        def __float__(self):
            items.clear()
            return 1.0

    items.extend([1.0, Empties(), 3.0, 4.0])
    with pytest.raises(IndexError):
        z.zrv_restraints_pick(None, [], [1, 2], 0, items)
