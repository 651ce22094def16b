"""Blocks of strings read from exact lists and tuples in place, each str's
UTF-8 read from the copy it holds or encoded first: the same block as
through the sequence protocol."""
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


TEXTS = ["plain", "Ås", "ÅBÇΔ", "Δx", "€uro", "a\U0001F600b", "é\0tail", "\U0001F600\0\u0394"]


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
        with pytest.raises(ValueError, match=r"(?m)\Asegment_ids\[\d\] must be a string$"):
            z.zrv_model_rename_segments(None, codes, [])
