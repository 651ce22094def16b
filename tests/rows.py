"""The row harness: every wrapper row, kept as text, and the checks each row gets.

A domain keeps its rows the way the function tables give them, name to
(arguments, flags, what Python receives); the flags are words, as the
module's rows spell them: E (a status), P (positional only) and pending
(no status: a failure is the error the core leaves pending, which the call
raises):

    ROWS = Table({
        "zrv_profile_code_set": ("prf: profile, indx: int, code: str", "E", "None"),
        ...
    })
    test_rows = ROWS.test

From that text alone the harness works out the C parameters of each row
(positions from 1, hidden counts, widths and output slots included), their
C types, what each must receive, the messages of refused arguments, the
result a call builds from the core's outputs, and whether a core failure is
reported; `test_rows` checks every row against the module and the stand-in
core, leaks included.
"""

import ctypes
import functools
import gc
import io
import math
import re
import struct
import sys
from dataclasses import dataclass

import pytest

import _zorvane
from support import (HOOKS, Records, callee_of, failing, header_functions, makers, mallinfo,
                     releaser)

SCALAR_C = {"int": "int", "bool": "gboolean", "float": "float", "double": "double",
            "str": "char const *"}
# Kinds of the bridges and the accessors, by the C parameters each expands
# to: a Python stream (four callbacks and their data), a bytes object (its
# bytes and their count), a size (a buffer and its size), a str the core
# never sees (zrv_file_read_line's line buffer, a GString member's value),
# a callable (callback and data, or callback, release function and data).
WIDTH = {"file-like": 5, "bytes": 2, "size": 2, "str only": 1, "callable": 2,
         "callable+free": 3}
SEQUENCE = re.compile(r"^(int|float|bool|fstr|str)\[(\d*)\]$")
OUTPUT = re.compile(r"^\[out (int|float|str)(?:\[(\d*|len\((\w+)\))\])?\]$")
FLT_MAX = 3.4028234663852886e38
INTERNAL = ("INTERNAL error: Error code returned, but no error information set. This is a "
            "bug in Zorvane. Please report it to the Zorvane developers, including any input "
            "files necessary to reproduce the problem.")
# Scripted failure codes and what they raise; rows take them in turn.
CODES = [(0, ZeroDivisionError), (1, OSError), (2, MemoryError), (3, EOFError), (4, TypeError),
         (5, NotImplementedError), (6, IndexError), (7, ValueError), (8, "FileFormatError"),
         (9, OverflowError), (10, "StatisticsError"), (11, "SequenceMismatchError"),
         (12, UnicodeError), (13, "ZorvaneError"), (20, "ZorvaneError"), (-3, "ZorvaneError")]


# ---- reading the rows ----------------------------------------------------------

# The flags a row may carry, spelled as in the module's rows.
FLAGS = {"E", "P", "pending"}


@dataclass
class Item:
    """An argument (keyword set) or an output slot (keyword None) of a row."""
    keyword: str | None
    kind: str                     # as written, without " const"
    const: bool
    pos: int                      # its first C parameter, from 1
    width: int = 1                # how many C parameters it takes
    element: str = ""             # sequences and output arrays: the element kind
    length: int | None = None     # fixed-size kinds: the number of elements
    length_of: str | None = None  # [out float[len(x)]]: the argument x
    # "<kind> record": the record whose member an accessor reaches, which
    # None cannot stand for, unless (`null_ok`) the accessor then does nothing
    record: bool = False
    null_ok: bool = False
    spelled: str | None = None    # the C type its messages name, where not the kind's

    @property
    def family(self):
        if self.keyword is None:
            return "output"
        if self.record:
            return "record"
        if SEQUENCE.match(self.kind):
            return "sequence"
        if self.kind in SCALAR_C or self.kind in WIDTH or self.kind == "object":
            return self.kind
        return "pointer" if "*" in self.kind else "handle"

    @property
    def shows(self):
        """Whether Python receives it: an output slot, or the buffer a size makes."""
        return self.keyword is None or self.kind == "size"

    @property
    def ctype(self):
        """The C type an argument message names."""
        if self.spelled:
            return self.spelled
        if self.kind in SCALAR_C:
            return SCALAR_C[self.kind]
        if self.kind == "size":
            return "(size_t bufsize)"
        if "*" in self.kind:
            return self.kind
        return f"struct zrv_{self.kind}{' const' if self.const else ''} *"

    @property
    def shown_as(self):
        """What an output slot adds to the result, in the notation of the rows."""
        if self.kind == "size":
            return "bytes"
        base, size = OUTPUT.match(self.kind).group(1, 2)
        if size is None:
            return base
        return f"({base}×{size})" if size.isdigit() else f"({base}…)"


def parse_items(text):
    """The arguments and output slots of a row, with their C positions."""
    items, pos = [], 1
    for part in filter(None, (p.strip() for p in re.split(r",\s*(?![^\[]*\])", text))):
        out = OUTPUT.match(part)
        if out:
            base, size, of = out.groups()
            item = Item(None, part, False, pos, 2 if size == "" else 1,
                        base if size is not None else "",
                        int(size) if size and size.isdigit() else None, of)
        else:
            keyword, kind = (s.strip() for s in part.split(":", 1))
            const = kind.endswith(" const")
            kind = kind.removesuffix(" const")
            item = Item(keyword, kind.removesuffix(" record"), const, pos, WIDTH.get(kind, 1),
                        record=kind.endswith(" record"))
            seq = SEQUENCE.match(item.kind)
            if seq:
                item.element, n = seq.group(1), seq.group(2)
                item.length = int(n) if n else None
                if item.element != "str":  # a width for blocks, a count for free lengths
                    item.width += (item.element == "fstr") + (item.length is None)
        items.append(item)
        pos += item.width
    return items


@dataclass
class Row:
    name: str
    items: list
    flags: str
    result: str  # what the C function returns itself: None, int, float, bool, str, new <kind>
    core: str = ""            # the core function it calls (support.callee_of)
    null_fails: bool = False  # the core reports failure by a NULL result

    @functools.cached_property
    def args(self):
        return [i for i in self.items if i.keyword]

    @functools.cached_property
    def outputs(self):
        return [i for i in self.items if i.shows]

    @property
    def status(self):
        """Whether the wrapper checks the core's failure: a status, or a NULL result."""
        return "E" in self.flag_words or self.null_fails

    @property
    def reports_pending(self):
        """Whether the call raises the error the core leaves pending."""
        return "pending" in self.flag_words

    @property
    def positional(self):
        return "P" in self.flag_words

    @functools.cached_property
    def flag_words(self):
        words = set(self.flags.split())
        assert words <= FLAGS, f"{self.name}: unknown flags {sorted(words - FLAGS)}"
        return words

    @functools.cached_property
    def strings(self):
        """Whether the core hands back strings, which tests script."""
        return self.result.startswith("str") or any(o.kind == "[out str]" for o in self.outputs)

    @property
    def handle_result(self):
        """Whether the C function returns a record or raw pointer, as a handle."""
        return self.result.startswith("new ") or "*" in self.result

    @property
    def frees(self):
        """Whether the row frees the record its first argument names."""
        return bool(self.args) and self.name == releaser(self.args[0].kind)

    @property
    def made_kind(self):
        """The kind of record the row makes for the caller to free, if any."""
        kind = self.result.removeprefix("new ")
        return kind if self.name in makers(kind) else None


def make_row(name, given):
    """Reads one row; what Python receives names the C result and then the
    outputs, and must agree with the output slots."""
    args, flags, returns = given
    items = parse_items(args)
    if items and items[0].record:
        # a number setter without a record stores nothing; a C string member
        # is named by its own type
        items[0].null_ok = len(items) == 2 and items[1].kind in ("int", "float", "double")
        for item in items[1:]:
            item.spelled = "char *" if item.kind == "str" else None
    shown = [i.shown_as for i in items if i.shows]
    if returns == "present strings":
        values = ["str"] * len(shown)
    elif returns == "None":
        values = []
    elif returns.startswith("["):
        values = [v.strip() for v in returns[1:-1].split(",")]
    else:
        values = [returns]
    result = values.pop(0) if len(values) == len(shown) + 1 else "None"
    assert len(values) == len(shown), f"{name}: {returns!r} does not list its outputs"
    for value, out in zip(values, shown):
        assert value in (out, out.replace("str", "str or None"), re.sub(r"×\d+", "…", out)), \
            f"{name}: {value} where the row has {out}"
    return Row(name, items, flags, result.removesuffix(" or None"), callee_of(name))


# ---- values and what the core must receive ---------------------------------------

def fresh_int(n):
    """An int object of its own, so that its reference count is the caller's."""
    return int(str(n))


def fresh_callable():
    """A function object of its own, whose references a leak check can count."""
    return lambda *args: None


class Methods:
    """An object with the stream methods it is given, as plain attributes:
    no text stream, so it exchanges bytes."""

    def __init__(self, *names):
        for name in names:
            setattr(self, name, fresh_callable())

    def bound(self, *args):
        return None


class BytesOf(bytes):
    """A subclass of bytes."""


ELEMENTS = {  # element j of a sequence given for argument i
    "int": lambda i, j: fresh_int(100 * i + j), "float": lambda i, j: i + j / 4,
    "bool": lambda i, j: j % 2 == 0, "fstr": lambda i, j: f"s{i}" + "ü" * j,
    "str": lambda i, j: f"d{i}" + "é" * j}


def good_value(item, records=None, big=False, key=0):
    """A value every conversion accepts; `big` makes it large enough for a
    leaked C copy to show, `records` gives real records for handles (one per
    argument and `key`)."""
    fam = item.family
    if fam == "handle":
        return records.of(item.kind, (item.pos, key)) if records else None
    if fam == "record":
        return records.live(item.kind, (item.pos, key)) if records else None
    if fam == "object":
        return object()
    if fam == "pointer":
        return None
    if fam == "file-like":
        return io.StringIO("r" * (4096 if big else 1))
    if fam in ("callable", "callable+free"):
        return fresh_callable()
    if fam == "sequence":
        if item.element in ("fstr", "str"):
            return [("t" * (1024 if big else 2)) + str(j)
                    for j in range(item.length or (16 if big else 1))]
        return [ELEMENTS[item.element](item.pos, j)
                for j in range(item.length or (1024 if big else 1))]
    return {"int": fresh_int(1001), "bool": fresh_int(1002), "float": item.pos + 0.5,
            "double": item.pos + 0.25, "str": "s" * (4096 if big else 1) + "x",
            "str only": "s" * (4096 if big else 1) + "x",
            "bytes": b"b" * (4096 if big else 1) + b"x",
            "size": fresh_int(1 << 14 if big else 1)}[fam]


def distinct_value(item, index, records, call=0):
    """A value for the row's argument `index` that no other argument gets
    (nor, for records, any other call)."""
    fam = item.family
    if fam in ("handle", "record"):
        return good_value(item, records, key=call)
    if fam == "sequence":
        return [ELEMENTS[item.element](index, j) for j in range(item.length or 3)]
    return {"int": lambda: fresh_int(1000 + index),
            "bool": lambda: fresh_int(2000 + index),  # passed unchanged, not reduced to 0/1
            "float": lambda: index + 0.25,
            "double": lambda: (index + 1) * 1e299,  # beyond the float range
            "str": lambda: f"v{index}-é", "str only": lambda: f"v{index}-é",
            "bytes": lambda: f"v{index}-é".encode(), "size": lambda: fresh_int(3 + index),
            "file-like": lambda: io.StringIO(f"v{index}")}.get(
                fam, lambda: good_value(item, records))()


def alternates(item):
    """Other forms the conversion accepts: lone items, empty and other
    sequences, edge values."""
    fam, n = item.family, item.length
    if fam == "sequence":
        if item.element == "fstr":
            if n:
                return [tuple(("AB", "C", "DEFG", "é")[j % 4] for j in range(n)), ("",) * n]
            return ["ABCD", [], ("AB", "C", "DEFG"), ("é", "x")]
        if item.element == "str":
            return ["lone", [], ("a", "bé")]
        if n:
            return {"int": [(True,) + tuple(range(2, n + 1)), range(-n, 0)],
                    "float": [tuple(range(n)), [math.inf] * n],
                    "bool": [(False,) * n, (True,) * n]}[item.element]
        return {"int": [7, [], (True, 3, -4)], "float": [3, [], (0.5, 2, -math.inf)],
                "bool": [True, [], (False, True)]}[item.element]
    return {"int": [True, -2**31, 2**31 - 1], "bool": [2**31 - 1, False, -7],
            "float": [3, math.inf, -math.inf, FLT_MAX, True, math.nan],
            "double": [1e300, -1e300, 3], "str": [None, "", "Grüße λ"],
            "object": [object()], "str only": ["", "Grüße λ", "a\0b"],
            # the count is the whole length, NULs included
            "bytes": [b"", b"a\0b", BytesOf(b"of a subclass")], "size": [0, True, 5000],
            "file-like": [io.BytesIO(b"raw"), Methods("read", "readline", "write")],
            # any callable object: a bound method, a builtin, a class, an instance
            "callable": [Methods().bound, print, Methods, functools.partial(print)],
            "callable+free": [Methods().bound, print, Methods, functools.partial(print)]}.get(
                fam, [None])


class Address:
    """A pointer to what the module made for the call (a buffer, a record of
    its own): any but NULL."""

    @staticmethod
    def matches(got):
        return got is not None and len(got) == 8 and got != bytes(8)

    def __repr__(self):
        return "an address"


class Unseen:
    """A C parameter the stand-in keeps nothing of (a callback's address)."""

    def __repr__(self):
        return "unseen"


UNSEEN = Unseen()


class Null:
    """A null pointer, which the stand-in keeps as nothing or as address 0."""

    @staticmethod
    def matches(got):
        return got in (None, bytes(8))

    def __repr__(self):
        return "NULL"


def matches(got, want):
    return want.matches(got) if hasattr(want, "matches") else got == want


def received(item, value):
    """What each C parameter of an argument must receive, from its first:
    bytes, or None for a null pointer."""
    fam = item.family
    if fam in ("int", "bool"):
        return [struct.pack("i", value)]
    if fam in ("float", "double"):
        return [struct.pack("f" if fam == "float" else "d", value)]
    if fam == "str":
        return [None if value is None else value.encode()]
    if fam == "object":
        return [struct.pack("P", id(value))]
    if fam in ("handle", "pointer", "record"):
        return [Null() if value is None else struct.pack("P", int(value))]
    if fam in ("callable", "callable+free"):  # the data is the callable itself
        return [UNSEEN] * (item.width - 1) + [struct.pack("P", id(value))]
    if fam == "file-like":  # the module's record of the stream's methods
        return [UNSEEN] * 4 + [Address()]
    if fam == "bytes":  # kept up to a NUL, with the whole count
        return [value.split(b"\0")[0], struct.pack("N", len(value))]
    if fam == "size":
        return [Address(), struct.pack("N", value)]
    if fam == "str only":  # no line buffer
        return [Null()]
    lone = isinstance(value, str) or not hasattr(value, "__len__") and item.element != "str"
    values = [value] if lone else list(value)
    if item.element == "str":
        return [b"".join(v.encode() + b"\0" for v in values)]
    if item.element == "fstr":
        encoded = [v.encode() for v in values]
        width = len(encoded[0]) if lone else max([1] + [len(e) for e in encoded])
        block = b"".join(e.ljust(width) for e in encoded)
        if item.length:
            return [block, struct.pack("i", width)]
        return [block, struct.pack("i", width), struct.pack("i", len(values))]
    code = {"int": "i", "float": "f", "bool": "i"}[item.element]
    data = struct.pack(f"{len(values)}{code}", *values)
    if item.length:
        return [data]
    return [data, struct.pack("i", len(values))]


def encoding_error(text):
    """The interpreter's own error for a string that UTF-8 cannot hold."""
    try:
        text.encode()
    except UnicodeEncodeError as e:
        return str(e)
    raise AssertionError(f"{text!r} encodes")


class Huge:
    """A sequence longer than a C int can count."""

    def __len__(self):
        return 2**31

    def __getitem__(self, i):
        return 0


def refusals(item, fn, records):
    """(value, exception, message) for values the conversion of `item` refuses."""
    fam, key, n = item.family, item.keyword, item.length
    arg = f"in method '{fn}', argument {item.pos} of type '{item.ctype}'"
    if fam in ("int", "bool"):
        return [(v, e, arg) for v, e in [(1.5, TypeError), ("1", TypeError), (None, TypeError),
                                         (2**31, OverflowError), (-2**31 - 1, OverflowError),
                                         (2**63, OverflowError)]]
    if fam == "float":
        return [(v, e, arg) for v, e in [("x", TypeError), (None, TypeError), ([1.0], TypeError),
                                         (3.5e38, OverflowError), (-1e39, OverflowError)]]
    if fam == "double":
        return [("x", TypeError, arg), (None, TypeError, arg), (1j, TypeError, arg)]
    if fam == "str":
        return [(5, TypeError, arg), (b"bytes", TypeError, arg), (["x"], TypeError, arg),
                (records.unlike("char *")[0], TypeError, arg),
                ("\udcff", UnicodeEncodeError, encoding_error("\udcff"))]
    if fam in ("handle", "pointer", "record"):
        cases = [(r, TypeError, arg) for r in records.unlike(item.kind)] + [(5, TypeError, arg)]
        if fam == "record":
            cases.append(("model", TypeError, arg))
            if not item.null_ok:
                cases.append((None, ValueError, f"{fn}: the record is NULL"))
        return cases
    if fam in ("callable", "callable+free"):
        return [(v, TypeError, "Need a callable object!") for v in (3, None, "print")]
    if fam == "file-like":
        lacking = "Expecting an object with a '{}' method"
        return [(object(), TypeError, lacking.format("read")),
                (None, TypeError, lacking.format("read")),
                (Methods("read", "write"), TypeError, lacking.format("readline")),
                (Methods("read", "readline"), TypeError, lacking.format("write"))]
    if fam == "bytes":  # the interpreter's own messages
        return [(v, TypeError, f"expected bytes, {type(v).__name__} found")
                for v in ("text", bytearray(b"x"), memoryview(b"x"), None)]
    if fam == "size":
        return [(-1, OverflowError, arg), ("4", TypeError, arg), (1.0, TypeError, arg),
                (None, TypeError, arg), (2**64, TypeError, arg),
                # no buffer that large
                (2**62, MemoryError, ""), (2**63, MemoryError, "")]
    if fam == "str only":
        only = f"Expected a string for argument number {item.pos}"
        return [(None, TypeError, only), (5, TypeError, only), (b"line", TypeError, only),
                ("\udcff", UnicodeEncodeError, encoding_error("\udcff"))]
    if fam != "sequence":
        return []
    expected = f"Expected a sequence for {key}"
    wrong = {"int": 2.5, "float": "x", "bool": 1, "fstr": 1, "str": 1}[item.element]
    word = {"int": "an integer", "float": "a number", "bool": "a bool"}.get(item.element,
                                                                          "a string")
    last = (n or 2) - 1  # a wrong last item, in a sequence of the right length
    if item.element in ("fstr", "str"):
        cases = [(None, ValueError, expected), (5, ValueError, expected),
                 (["a"] * last + [wrong], ValueError, f"{key}[{last}] must be {word}")]
        cases.append((["a"] * last + ["\udcff"], UnicodeEncodeError, encoding_error("\udcff")))
        if item.element == "str":  # bytes are a sequence, of integers
            cases.append((b"ab", ValueError, f"{key}[0] must be {word}"))
        else:
            cases.append((b"ab", ValueError, expected))
        if n:
            cases.append(("ab", ValueError, expected))
    else:
        one = good_value(item)[0]
        cases = [(None, ValueError, expected), ("12", ValueError, expected),
                 (b"12", ValueError, expected), (object(), ValueError, expected),
                 ([one] * last + [wrong], ValueError, f"{key}[{last}] must be {word}")]
        if n:
            cases.append((one, ValueError, expected))
            cases.append(([wrong] * n, ValueError, f"{key}[0] must be {word}"))
    cases.append((Huge(), ValueError, f"Length of sequence for {key} exceeds maximum size"))
    if n:
        filler = good_value(item)[0]
        for m in (n - 1, n + 1):
            cases.append(([filler] * m, ValueError,
                          f"Expected a sequence of length {n} for {key}; got {m}"))
    return cases


# ---- results ------------------------------------------------------------------------

def combine(result, outputs):
    """Output values joined onto a result, in C order."""
    for value in outputs:
        if result is None:
            result = value
        elif isinstance(result, list):
            result = result + [value]
        else:
            result = [result, value]
    return result


def expected_result(row, values, filled):
    """The result of a call whose core stored zeros and no strings, or (when
    `filled`) the values that show the outputs' C order and the strings
    "s1" and "s2"."""
    scalars = arrays = 0
    strings = iter(["s1", "s2"] if filled else [])
    outputs = []
    for out in row.outputs:
        if out.kind == "size":  # the zeroed buffer whole: no call here fills it
            outputs.append(bytes(values[out.keyword]))
            continue
        if out.kind == "[out str]":
            outputs.extend(s for s in [next(strings, None)] if s is not None)
            continue
        number = float if "float" in out.kind else int
        if not out.element:
            outputs.append(number(scalars + 1 + (number is float) / 2) if filled else number(0))
            scalars += 1
            continue
        if out.length_of or out.length:
            size = len(as_list(values[out.length_of])) if out.length_of else out.length
        else:
            size = arrays + 1 if filled else 0
        base = 10 * (arrays + 1)
        outputs.append(tuple(number(base + j if filled else 0) for j in range(size)))
        arrays += 1
    result = {"int": 100 if filled else 0, "float": 100.0 if filled else 0.0,
              "bool": filled, "str": next(strings, None)}.get(row.result)
    return combine(result, outputs)


def as_list(value):
    return list(value) if hasattr(value, "__len__") else [value]


def assert_same(got, want, where):
    """Equal, and of the same types all through (a list is no tuple, an int no
    bool or float)."""
    assert type(got) is type(want), (where, got, want)
    if isinstance(want, (list, tuple)):
        assert len(got) == len(want), (where, got, want)
        for g, w in zip(got, want):
            assert_same(g, w, where)
    else:
        assert got == want, (where, got, want)


# ---- leaks ----------------------------------------------------------------------------

# Records an alignment holds for its sequences live apart from it: the
# stand-in does not see their parent.
APART = {"alignment"}


def stale_argument(row):
    """The index of the first argument a freed record can be given to: a
    record of a kind the caller frees, or one reached through such a record."""
    for i, a in enumerate(row.args):
        if a.family not in ("handle", "record"):
            continue
        parent = Records.INSIDE.get(a.kind, (None,))[0]
        if a.kind in Records.PARENT or (parent and parent not in APART):
            return i
        if hasattr(_zorvane, f"zrv_{a.kind}_new") and hasattr(_zorvane, releaser(a.kind)):
            return i
    return None


def stale_record(ctx, item):
    """A handle to a record of item's kind, freed already: the record itself,
    or one reached through a parent that was freed."""
    records, key = ctx.records, ("freed", item.pos)
    if item.kind in Records.INSIDE:
        parent, getter = Records.INSIDE[item.kind]
        owner = records.of(parent, key)
        handle = getattr(ctx.z, getter)(owner)
        records.free(parent, owner)
        records.forget(owner)
        return handle
    handle = records.of(item.kind, key)
    records.free(item.kind, handle)
    records.forget(handle)
    return handle


def settle():
    """Lets go of what the interpreter keeps only for a while: garbage, its
    free lists, and the names its attribute cache holds (a lookup by a name
    made for it, such as a stream's methods, leaves the name there)."""
    gc.collect()
    sys._clear_type_cache()


def assert_no_leaks(call, watched=(), times=100):
    """Calls `call` repeatedly and fails if Python objects pile up, if any
    watched object gains references, or if the C heap grows by more than a
    few bytes a call."""
    watched = list(watched)
    refs = [sys.getrefcount(o) for o in watched]
    for _ in range(10):
        call()
    gc.freeze()  # what exists now is not ours to collect, which keeps collecting cheap
    try:
        settle()
        blocks, grown_heap = sys.getallocatedblocks(), mallinfo().uordblks
        for _ in range(times):
            call()
        settle()
        grown = sys.getallocatedblocks() - blocks
        grown_heap = mallinfo().uordblks - grown_heap
    finally:
        gc.unfreeze()
    after = [sys.getrefcount(o) for o in watched]
    gained = [(o if len(repr(o)) < 80 else type(o), a - r)
              for o, a, r in zip(watched, after, refs) if a != r]
    assert not gained, f"references gained over {times + 10} calls: {gained}"
    assert grown < times // 2, f"{grown} Python objects left behind by {times} calls"
    assert grown_heap < times * 256, \
        f"C heap grew by {grown_heap} bytes over {times} calls"


def watchable(values):
    """The argument objects (and items of sequences) whose references a leak
    check can count: not the shared singletons (small ints, and the strings
    of one Latin-1 character, whose counts move with whatever else runs
    first)."""
    def own(v):
        return not (v is None or isinstance(v, bool) or isinstance(v, int) and -5 <= v <= 256
                    or isinstance(v, str) and len(v) <= 1 and v <= "\xff")

    out = [v for v in values if own(v)]
    out += [x for v in values if isinstance(v, (list, tuple)) for x in v if own(x)]
    return out


# ---- the checks -------------------------------------------------------------------

@dataclass
class Context:
    z: object
    core: object
    records: object

    def function(self, row):
        return getattr(self.z, row.name)


class Table:
    """One domain's rows and the checks they get.

    `computed`: rows whose results the stand-in works out itself, so that
    scripted outputs do not show (their domain tests check the results);
    `unrecorded`: rows whose stand-in keeps no record of what it was passed;
    `no_core`: rows that read or write records without calling the core;
    `null_fails`: rows whose core reports failure by a NULL result, which
    the wrapper checks as it checks a status;
    `given`: values of a row's arguments, by keyword, where the core would
    refuse the ones every conversion accepts;
    `live`: rows whose calls succeed only on live records, which they leave
    as they were, so that their leak checks run on such records;
    `kept_for_good`: rows whose successful calls the core keeps for the rest
    of the process, so that only their failing calls can be leak checked;
    `released_by`: rows whose successful call leaves the core holding what
    it was given, with the function (of the call's values, by keyword) that
    makes the core let go of it."""

    CHECKS = ("lengths", "reach", "parser", "arguments", "status", "results", "leaks", "freed")
    CALLING = ("reach", "status", "results", "leaks", "freed")  # the checks whose calls reach the core
    # The checks whose calls never reach the core, so that they run against
    # any core; the stand-in's hooks, where it has them, show that no call did.
    ANY_CORE = ("parser", "arguments")

    def __init__(self, rows, computed=(), unrecorded=(), no_core=(),
                 null_fails=(), given=None, live=(), kept_for_good=(),
                 released_by=None):
        self.rows = {name: make_row(name, text) for name, text in rows.items()}
        self.computed, self.unrecorded, self.no_core = set(computed), set(unrecorded), set(no_core)
        self.live, self.kept_for_good = set(live), set(kept_for_good)
        self.given, self.released_by = given or {}, released_by or {}
        for names in (self.computed, self.unrecorded, self.no_core, self.live,
                      self.kept_for_good, set(null_fails),
                      set(self.given), set(self.released_by)):
            assert names <= set(self.rows), names - set(self.rows)
        for name in null_fails:
            self.rows[name].null_fails = True
        self.test = self._make_test()

    def values(self, row, records=None, big=False, key=0):
        """Values every conversion of a row accepts (and its core, where
        given), by keyword; see good_value."""
        values = {a.keyword: good_value(a, records, big, key) for a in row.args}
        values.update(self.given.get(row.name, {}))
        return values

    def good(self, fn, **changes):
        """Values every conversion of a row accepts, by keyword (records None)."""
        return dict(self.values(self.rows[fn]), **changes)

    def applies(self, check, row):
        """None where `check` applies to `row`; otherwise why it does not."""
        if check in ("reach", "status", "results") and row.name in self.no_core:
            return ("no core function: the row reads or writes a record in place (its domain "
                    "tests check the record)")
        if check == "results" and row.name in self.computed:
            return "the stand-in works out the result itself (its domain tests check it)"
        if check == "lengths" and row.core not in header_functions():
            return "no core function whose header could declare array lengths"
        if check == "arguments" and all(a.family == "object" for a in row.args):
            return "no argument that a conversion could refuse"
        if check == "freed" and (row.name in self.no_core or stale_argument(row) is None):
            return "no record argument that a free could leave stale"
        return None

    def _make_test(self):
        cases = [pytest.param(name, check, id=f"{name}-{check}",
                              marks=[pytest.mark.anycore] if check in self.ANY_CORE else [])
                 for name, row in self.rows.items() for check in self.CHECKS
                 if self.applies(check, row) is None]

        @pytest.mark.parametrize("fn, check", cases)
        def test_rows(z, records, request, fn, check):
            if check in self.CALLING and fn not in self.no_core:
                # whatever a core function writes lands in a temporary directory
                request.getfixturevalue("monkeypatch").chdir(
                    request.getfixturevalue("tmp_path"))
            core = request.getfixturevalue("core") if HOOKS or check not in self.ANY_CORE \
                else None
            getattr(self, "check_" + check)(self.rows[fn], Context(z, core, records))

        return test_rows

    # One call, whose core call is scripted to fail where a status reports it
    # (so that the stand-in does no work), and whose new record is freed.
    def call_once(self, row, ctx, args, kwargs):
        f = ctx.function(row)
        if row.status:
            ctx.core.fail_next(row.core, 13, "stopped here")
            with pytest.raises(ctx.z.ZorvaneError) as info:
                f(*args, **kwargs)
            assert str(info.value) == "stopped here"
        else:
            values = dict(zip((a.keyword for a in row.args), args), **kwargs)
            self.succeeded(row, ctx, f(*args, **kwargs), values)

    def succeeded(self, row, ctx, result, values):
        """After a call that succeeded: the record it freed is gone, the one
        it made is freed, what the core holds of it is let go."""
        if row.frees:
            ctx.records.forget(values[row.args[0].keyword])
        if row.made_kind and result is not None:
            ctx.records.free(row.made_kind, result)
        if row.name in self.released_by:
            self.released_by[row.name](values)

    def check_lengths(self, row, ctx):
        """The row's fixed lengths are the array lengths its core function's
        header declares, at the same C parameters."""
        declared = {p.index + 1: p.length for p in header_functions()[row.core].params
                    if p.length}
        written = {i.pos: i.length for i in row.items
                   if i.length and i.family in ("sequence", "output")}
        assert written == declared

    def check_reach(self, row, ctx):
        """Distinct values, by position, by keyword in reverse order, and
        split between the two, and the other accepted forms of each kind:
        each C parameter receives what its argument says."""
        args = row.args
        keys = [a.keyword for a in args]
        values = [[distinct_value(a, i, ctx.records, k) for i, a in enumerate(args)]
                  for k in range(3)]
        calls = [("by position", values[0], values[0], {})]
        if not row.positional:
            half = len(args) // 2
            calls += [("by keyword", values[1], [], dict(reversed(list(zip(keys, values[1]))))),
                      ("split", values[2], values[2][:half],
                       dict(zip(keys[half:], values[2][half:])))]
        forms = [alternates(a) for a in args]
        for k in range(max((len(f) for f in forms), default=0)):
            other = [f[k % len(f)] for f in forms]
            calls.append((f"other forms {k}", other, other, {}))
        for label, given, pos_args, kwargs in calls:
            before = ctx.core.calls(row.core)
            self.call_once(row, ctx, pos_args, kwargs)
            assert ctx.core.calls(row.core) == before + 1, label
            if row.name in self.unrecorded:
                continue
            wrong = {}
            for a, v in zip(args, given):
                for pos, want in enumerate(received(a, v), start=a.pos):
                    if want is UNSEEN:
                        continue
                    got = ctx.core.last_arg(row.core, pos)
                    if not matches(got, want):
                        wrong[f"{a.keyword}@{pos}"] = (got, want)
            assert not wrong, (label, wrong)

    def check_parser(self, row, ctx):
        """Calls the argument parser refuses never reach the core."""
        f, fn = ctx.function(row), row.name
        values = list(self.values(row).values())
        if row.positional:
            n = len(values)
            wrong_counts = [values + [None]] + ([values[:-1]] if values else [])
            for given in wrong_counts:
                with pytest.raises(TypeError) as info:
                    f(*given)
                assert str(info.value) == (f"{fn}() takes exactly {n} argument"
                                           f"{'' if n == 1 else 's'} ({len(given)} given)")
            # the last argument by keyword, or any keyword at all
            keyword = {row.args[-1].keyword: values[-1]} if values else {"x": 1}
            with pytest.raises(TypeError) as info:
                f(*values[:-1], **keyword)
            assert str(info.value) == f"{fn}() takes no keyword arguments"
        else:
            kwargs = dict(zip((a.keyword for a in row.args), values))
            first, last = row.args[0].keyword, row.args[-1].keyword
            without = {k: {n: v for n, v in kwargs.items() if n != k} for k in (first, last)}
            refused = [
                ((), dict(kwargs, no_such_argument=1), fn),
                ((*values, None), {}, fn),
                (values[:-1], {}, fn),
                ((), without[first], first),
                ((), without[last], last),
            ]
            for args, kw, named in refused:
                with pytest.raises(TypeError) as info:
                    f(*args, **kw)
                assert fn in str(info.value) and named in str(info.value), (args, kw)
        if ctx.core:
            assert ctx.core.calls(row.core) == 0

    def check_arguments(self, row, ctx):
        """Each argument spoilt in turn, by position and (where keywords are
        taken) by keyword: the exact message, naming the C position and type,
        no core call, and no reference kept to any of the call's values; with
        later arguments spoilt as well, the first is the one reported.  A
        number setter without a record does nothing."""
        f, args = ctx.function(row), row.args
        good = list(self.values(row).values())
        keys = [a.keyword for a in args]
        spoilt = [refusals(a, row.name, ctx.records) for a in args]
        hows = ("position",) if row.positional else ("position", "keyword")

        def refuse_each():
            for index, cases in enumerate(spoilt):
                for value, error, message in cases:
                    values = good[:index] + [value] + good[index + 1:]
                    for how in hows:
                        with pytest.raises(error) as info:
                            if how == "position":
                                f(*values)
                            else:
                                f(**dict(zip(keys, values)))
                        assert type(info.value) is error and str(info.value) == message, \
                            (keys[index], value, how, str(info.value))
                if cases:
                    values = good[:index] + [cases[0][0]] + [
                        s[0][0] if s else g for s, g in zip(spoilt[index + 1:], good[index + 1:])]
                    with pytest.raises(cases[0][1]) as info:
                        f(*values)
                    assert str(info.value) == cases[0][2], "a later argument was looked at"
            # the exception's traceback would keep this frame, and its values
            info = None  # noqa: F841

        watched = watchable(good + [case[0] for cases in spoilt for case in cases])
        # A collection in between would drop references that garbage of
        # earlier tests held (to shared strs, say): none runs while counting.
        gc.collect()
        gc.disable()
        try:
            refs = [sys.getrefcount(o) for o in watched]
            refuse_each()
            after = [sys.getrefcount(o) for o in watched]  # counted as they were before
        finally:
            gc.enable()
        gained = [o for o, a, r in zip(watched, after, refs) if a != r]
        assert not gained, f"references kept by refused calls: {gained}"
        if args and args[0].null_ok:
            assert f(None, *good[1:]) is None
        if ctx.core and row.name not in self.no_core:
            assert ctx.core.calls(row.core) == 0

    def check_status(self, row, ctx):
        """With a status every scripted core failure raises (the results made
        are dropped) and consumes the pending error; without one the call
        returns as if nothing happened."""
        f, fn, core, z = ctx.function(row), row.core, ctx.core, ctx.z
        values = self.values(row, ctx.records)
        core.fill_outputs(fn)
        if not row.status and not row.reports_pending:
            core.fail_next(fn, 7, "left pending")
            self.succeeded(row, ctx, f(*values.values()), values)
            assert core.calls(fn) == 1
            return
        code, error = CODES[list(self.rows).index(row.name) % len(CODES)]
        error = getattr(z, error) if isinstance(error, str) else error
        failures = [
            (lambda: core.fail_next(fn, code, f"{fn} failed"), error, f"{fn} failed"),
            (lambda: core.fail_next_foreign(fn, "from elsewhere"), z.ZorvaneError,
             "from elsewhere"),
            (lambda: core.raise_python_next(fn, "raised by a callback"), RuntimeError,
             "raised by a callback"),
        ]
        if row.reports_pending:
            # without a status, nothing left pending is no failure
            core.fail_next(fn, 1, None)
            self.succeeded(row, ctx, f(*values.values()), values)
        else:
            # nothing left pending: the error before was consumed
            failures.insert(2, (lambda: core.fail_next(fn, 1, None), z.ZorvaneError, INTERNAL))
        for script, error, message in failures:
            if row.reports_pending:
                # the function did its work before the error it left was seen
                values = self.values(row, ctx.records)
            script()
            with pytest.raises(error) as info:
                f(*values.values())
            assert type(info.value) is error and str(info.value) == message
            if row.reports_pending:
                self.succeeded(row, ctx, None, values)
        assert core.calls(fn) == len(failures) + row.reports_pending

    def check_freed(self, row, ctx):
        """Given a record freed already (or one reached through a freed record),
        the core refuses the call: with a status (or, for a free, by the error
        it leaves) the call raises ValueError; without one it returns and
        leaves no error pending. Either way a callable it was handed is
        released exactly once: its references are as before the call."""
        f, z = ctx.function(row), ctx.z
        values = self.values(row, ctx.records)
        index = stale_argument(row)
        values[row.args[index].keyword] = stale_record(ctx, row.args[index])
        callables = [v for a, v in zip(row.args, values.values())
                     if a.family in ("callable", "callable+free")]
        counts = [sys.getrefcount(c) for c in callables]
        calls = ctx.core.calls(row.core)
        if row.status or row.reports_pending:
            with pytest.raises(ValueError) as info:
                f(*values.values())
            message = ("no such record (freed already?)" if row.frees and index == 0
                       else "a record it was given has been freed")
            assert str(info.value) == f"{row.core}: {message}"
        else:
            f(*values.values())
        assert ctx.core.calls(row.core) == calls + 1
        ctx.core.lib.zrv_error_get.restype = ctypes.c_void_p
        assert ctx.core.lib.zrv_error_get() is None, "an error left pending"
        assert [sys.getrefcount(c) for c in callables] == counts

    def check_results(self, row, ctx):
        """The result built from the core's result and outputs: zeros and no
        strings, then scripted values that show the C order."""
        f, fn, core = ctx.function(row), row.core, ctx.core
        for filled in (False, True):
            values = self.values(row, ctx.records, key=filled)
            core.fill_outputs(fn, filled)
            if filled and row.strings:
                core.set_out_strings(fn, "s1", "s2")
            result = f(*values.values())
            self.succeeded(row, ctx, result, values)
            if row.handle_result:
                # a handle that does not own what it points to, or None for NULL
                ctype = row.result.removeprefix("new ")
                ctype = ctype if "*" in ctype else f"struct zrv_{ctype} *"
                assert result is None or (f"'{ctype}'" in repr(result) and not result.own())
                assert result is not None or not row.made_kind, "a constructor made nothing"
                continue
            assert_same(result, expected_result(row, values, filled), ("filled", filled))

    def check_leaks(self, row, ctx):
        """No Python object, reference or C copy stays behind: after calls
        that succeed (unless the core keeps them for good), that the core
        fails, whose last argument is refused, or that the parser refuses."""
        f, fn, core = ctx.function(row), row.core, ctx.core
        big = self.values(row, ctx.records if row.name in self.live else None, big=True)

        def script():
            core.reset()  # the stand-in lets go of strings it kept for earlier calls
            core.fill_outputs(fn)
            if row.strings:
                core.set_out_strings(fn, "s1" * 500, "s2" * 500)

        def call():
            script()
            try:
                self.succeeded(row, ctx, f(*big.values()), big)
            except Exception:  # noqa: BLE001 - what the stand-in makes of the values is not at issue
                pass

        def core_fails():
            script()
            core.fail_next(fn, 7, "scripted")
            f(*big.values())

        paths = [] if row.name in self.kept_for_good else [(call, list(big.values()))]
        if row.status:
            paths.append((failing(ValueError, core_fails), list(big.values())))
        last = next((i for i in reversed(range(len(row.args)))
                     if refusals(row.args[i], row.name, ctx.records)), None)
        if last is not None:
            value, error, _ = refusals(row.args[last], row.name, ctx.records)[0]
            given = list(self.values(row, ctx.records, big=True).values())[:last] + [value] + \
                list(self.values(row).values())[last + 1:]
            paths.append((failing(error, f, *given), given))
        paths.append((failing(TypeError, f, *big.values(), None), list(big.values())))
        for run, values in paths:
            assert_no_leaks(run, watchable(values))
