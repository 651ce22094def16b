"""Python file-like objects as the core's files, and the core's file functions."""
import ctypes
import gc
import gzip
import io
import os
import sys
import weakref

import pytest

from support import heap_growth
from rows import Table

ROWS = Table({
    "zrv_file_open_python": ("obj: file-like", "", "new file"),
    "zrv_file_open": ("path: str, mode: str", "", "new file"),
    "zrv_file_close": ("fh: file", "E", "None"),
    "zrv_file_check_errors": ("fh: file", "E", "None"),
    "zrv_file_clear_errors": ("fh: file", "", "None"),
    "zrv_file_write_buffer": ("fh: file, buffer: bytes", "E", "bool"),
    "zrv_file_read_buffer": ("fh: file, buffer: size", "E", "[bool, bytes]"),
    # a str is required, but the core gets no line buffer
    "zrv_file_read_line": ("fh: file, str: str only, [out int]", "", "[bool, int]"),
    "zrv_file_read_contents": ("fh: file, [out str], filelen: unsigned int *", "pending", "[bool, str]"),
},
    null_fails=["zrv_file_open_python", "zrv_file_open"],
    # a file the core can open, in the test's directory
    given={"zrv_file_open": {"path": "p" * 200, "mode": "w"}},
    computed=["zrv_file_write_buffer", "zrv_file_read_contents"],
    # each file's calls leave an empty stream as it was; a file closed once
    # stays closed, so the opening rows' leak checks close theirs instead
    live=["zrv_file_check_errors", "zrv_file_clear_errors", "zrv_file_write_buffer",
          "zrv_file_read_buffer", "zrv_file_read_line", "zrv_file_read_contents"])
test_rows = ROWS.test


@pytest.fixture
def opened(z):
    """Opens Python objects as files; closes at the end those still open."""
    handles = []

    def open_(obj):
        fh = z.zrv_file_open_python(obj)
        handles.append(fh)
        return fh

    yield open_
    for fh in handles:
        try:
            z.zrv_file_close(fh)
        except ValueError:
            pass  # the test closed it


def test_stub_lines(z):
    from support import STUB
    stub = STUB.read_text().splitlines()
    for line in [
        "def zrv_file_open_python(obj: FileLike) -> FileHandle:",
        "def zrv_file_read_buffer(fh: FileHandle | HasThis[FileHandle] | None, buffer: int)"
        " -> FileReadBufferResult:",
        "    def __getitem__(self, i: Literal[0, -2], /) -> bool: ...",
        "    def __getitem__(self, i: Literal[1, -1], /) -> bytes: ...",
        "def zrv_file_write_buffer(fh: FileHandle | HasThis[FileHandle] | None, buffer: bytes)"
        " -> bool:",
        "def zrv_file_read_line(fh: FileHandle | HasThis[FileHandle] | None, str: str)"
        " -> FileReadLineResult:",
        "def zrv_file_read_contents(fh: FileHandle | HasThis[FileHandle] | None,"
        " filelen: UnsignedIntPointer | HasThis[UnsignedIntPointer] | None) -> Any:",
    ]:
        assert line in stub


# ---- opening -----------------------------------------------------------------

class Methods:
    """An object with the methods it is given, and nothing else."""

    def __init__(self, **methods):
        self.__dict__.update(methods)


def no_op(*args):
    return b""


@pytest.mark.anycore
@pytest.mark.parametrize("methods, missing", [
    (dict(readline=no_op, write=no_op), "read"),
    (dict(read=no_op, write=no_op), "readline"),
    (dict(read=no_op, readline=no_op), "write"),
    ({}, "read"),
])
def test_objects_without_a_method_keep_nothing(z, methods, missing):
    obj = Methods(**methods)
    before = [sys.getrefcount(m) for m in methods.values()]
    with pytest.raises(TypeError, match=f"'{missing}' method") as info:
        z.zrv_file_open_python(obj)
    assert info.value.__context__ is None  # the lookup's own error is replaced
    del info
    # the methods found before the missing one are not kept
    assert [sys.getrefcount(m) for m in methods.values()] == before


def test_methods_are_looked_up_once(z, opened):
    obj = Methods(read=lambda n: b"first", readline=no_op, write=no_op)
    fh = opened(obj)
    obj.read = lambda n: b"later"
    assert z.zrv_file_read_buffer(fh, 5) == [True, b"first"]


class Binary:
    """A binary stream answering read and readline from fixed lists."""

    def __init__(self, reads=(), lines=()):
        self.reads, self.lines, self.asked, self.written = list(reads), list(lines), [], []

    def read(self, n):
        self.asked.append(n)
        return self.reads.pop(0) if self.reads else b""

    def readline(self):
        return self.lines.pop(0) if self.lines else b""

    def write(self, data):
        self.written.append(data)


class Text(io.TextIOBase):
    """A text stream answering from fixed lists."""

    def __init__(self, reads=(), lines=()):
        self.reads, self.lines, self.written = list(reads), list(lines), []

    def read(self, n=-1):
        return self.reads.pop(0) if self.reads else ""

    def readline(self, size=-1):
        return self.lines.pop(0) if self.lines else ""

    def write(self, s):
        self.written.append(s)
        return len(s)


class UnknownClass(Binary):
    """Its class cannot be asked for, so it cannot be told from a text stream."""

    @property
    def __class__(self):
        raise RuntimeError("no class to tell")


@pytest.mark.parametrize("make, data", [
    (lambda: io.StringIO("tëxt"), b"t\xc3\xab"),
    (lambda: io.BytesIO(b"\xffbytes"), b"\xffby"),
    (lambda: Text(reads=["str"]), b"str"),
    (lambda: Binary(reads=[b"raw"]), b"raw"),
    # an instance test that fails counts as text
    (lambda: UnknownClass(reads=["str"]), b"str"),
])
def test_text_or_binary_by_text_io_base(z, opened, make, data):
    assert z.zrv_file_read_buffer(opened(make()), 3) == [True, data]


# ---- what each method may return -----------------------------------------------

def read(z, fh):
    return z.zrv_file_read_buffer(fh, 8)


def read_line(z, fh):
    return z.zrv_file_read_line(fh, "")


def read_contents(z, fh):
    return z.zrv_file_read_contents(fh, None)


def write_and_close(z, fh):
    z.zrv_file_write_buffer(fh, b"abc")
    z.zrv_file_close(fh)


class Boom(Exception):
    pass


def raising(exc):
    def method(*args):
        raise exc("from the method")
    return method


@pytest.mark.parametrize("make, operation, error, message", [
    (lambda: Binary(reads=["str"]), read, TypeError,
     "Python file-like object read method should return a 'bytes' object"),
    (lambda: Binary(reads=[None]), read_contents, TypeError,
     "Python file-like object read method should return a 'bytes' object"),
    (lambda: Binary(lines=[bytearray(b"x\n")]), read_line, TypeError,
     "Python file-like object readline method should return a 'bytes' object"),
    (lambda: Text(reads=[b"bytes"]), read, TypeError,
     "Python file-like object read method should return a 'str' object"),
    (lambda: Text(lines=[5]), read_line, TypeError,
     "Python file-like object readline method should return a 'str' object"),
    # text that UTF-8 cannot carry
    (lambda: Text(reads=["\ud800"]), read, UnicodeEncodeError, "surrogates not allowed"),
    (lambda: Text(lines=["\udc80\n"]), read_line, UnicodeEncodeError, "surrogates not allowed"),
])
def test_wrong_results_fail_the_call(z, opened, make, operation, error, message):
    fh = opened(make())
    with pytest.raises(error) as info:
        operation(z, fh)
    assert message in str(info.value)
    # the file stays usable
    assert z.zrv_file_read_buffer(fh, 0) == [True, b""]


def test_undecodable_text_written_fails_at_the_write(z, opened):
    out = Text()
    fh = opened(out)
    z.zrv_file_write_buffer(fh, b"ok \xff")
    with pytest.raises(UnicodeDecodeError, match="invalid start byte"):
        z.zrv_file_close(fh)
    assert out.written == []


@pytest.mark.parametrize("exc", [Boom, KeyboardInterrupt, OSError, MemoryError])
@pytest.mark.parametrize("method, operation", [
    ("read", read), ("read", read_contents), ("readline", read_line),
    ("write", write_and_close),
])
def test_raising_methods_reach_the_caller_unchanged(z, opened, exc, method, operation):
    methods = dict(read=no_op, readline=no_op, write=no_op)
    methods[method] = raising(exc)
    fh = opened(Methods(**methods))
    with pytest.raises(exc) as info:
        operation(z, fh)
    assert type(info.value) is exc and str(info.value) == "from the method"


def test_raising_readline_fails_a_core_reader_unchanged(z, core, opened, libs):
    prf = z.zrv_profile_new(None)
    # an error the core left pending earlier does not take the exception's place
    core.fail_next("zrv_file_clear_errors", 8, "stale")
    z.zrv_file_clear_errors(None)
    try:
        fh = opened(Methods(read=no_op, readline=raising(KeyboardInterrupt), write=no_op))
        with pytest.raises(KeyboardInterrupt, match="^from the method$"):
            z.zrv_profile_read_text(prf, libs, fh)
    finally:
        z.zrv_profile_free(prf)


def test_read_returning_more_than_asked_loses_nothing(z, opened):
    obj = Binary(reads=[b"abcdefgh", b"ij"])
    fh = opened(obj)
    assert z.zrv_file_read_buffer(fh, 3) == [True, b"abc"]
    assert z.zrv_file_read_buffer(fh, 3) == [True, b"def"]
    # the rest of the first read, then the second read's bytes
    assert z.zrv_file_read_buffer(fh, 3) == [True, b"ghi"]
    assert z.zrv_file_read_buffer(fh, 3) == [False, b"j\0\0"]
    # the held-back bytes were delivered without asking again
    assert obj.asked == [3, 1, 2]


def test_held_back_bytes_come_before_the_next_line(z, opened, libs):
    obj = Text(reads=["é\nzorvane-profile 1\ncounts 1 4\n1abé strüc"], lines=["tureN\n"])
    fh = opened(obj)
    prf = z.zrv_profile_new(None)
    try:
        assert z.zrv_file_read_buffer(fh, 3) == [True, "é\n".encode()]
        # two lines from the bytes held back, then their rest joined to the
        # line the object gives
        z.zrv_profile_read_text(prf, libs, fh)
        assert obj.lines == []
        assert (z.zrv_profile_code_get(prf, 0), z.zrv_profile_prottyp_get(prf, 0)) == (
            "1abé", "strüctureN")
    finally:
        z.zrv_profile_free(prf)


def serialized_counts(z, opened, libs):
    out = io.StringIO()
    fh = opened(out)
    z.zrv_libraries_serialize(fh, libs)
    z.zrv_file_close(fh)
    return [int(v) for v in out.getvalue().splitlines()[1].split()[1:3]]


@pytest.mark.parametrize("make, entries", [
    # every readline result is a line, whether it ends one or not
    (lambda: Text(lines=["ALA", "GLY", "# note", "CYS\n"]), 3),
    (lambda: Binary(lines=[b"ALA", b"GLY\n", b"x" * 100000]), 3),
    # a line reaches the core up to its first NUL
    (lambda: Text(lines=["ALA\n", "\0GLY\n", "CYS\0\n"]), 2),
    (lambda: Binary(lines=[b"\0ALA\n", b"GLY\0x\n"]), 1),
])
def test_lines_as_readline_gives_them(z, opened, libs, make, entries):
    z.zrv_libraries_read_libs(libs, opened(make()))
    assert serialized_counts(z, opened, libs) == [entries, entries]


# ---- round trips ---------------------------------------------------------------

# Characters of one to four bytes, so that pieces cut at any byte split some.
WIDE = "aé€😀"


def profile_text(n):
    lines = ["zorvane-profile 1", f"counts {n} 7"]
    lines += [f"{WIDE * (i % 5)}c{i} type{WIDE}{i}" for i in range(n)]
    return "".join(line + "\n" for line in lines)


def profile_copy(z, libs, source, sink, opened):
    """Reads a profile from one object and writes it to another."""
    prf = z.zrv_profile_new(None)
    try:
        fh = opened(source)
        z.zrv_profile_read_text(prf, libs, fh)
        z.zrv_file_close(fh)
        out = opened(sink)
        z.zrv_profile_write_text(prf, libs, out)
        z.zrv_file_close(out)
        return [(z.zrv_profile_code_get(prf, i), z.zrv_profile_prottyp_get(prf, i))
                for i in range(3)]
    finally:
        z.zrv_profile_free(prf)


def test_profile_text_through_string_streams(z, opened, libs):
    text = profile_text(600)  # many pieces of the core's output
    assert len(text.encode()) > 5 * 4096
    sink = io.StringIO()
    first = profile_copy(z, libs, io.StringIO(text), sink, opened)
    assert first == [("c0", f"type{WIDE}0"), (f"{WIDE}c1", f"type{WIDE}1"),
                     (f"{WIDE * 2}c2", f"type{WIDE}2")]
    assert sink.getvalue() == text


def test_profile_text_through_byte_streams(z, opened, libs):
    text = profile_text(600).encode()
    sink = io.BytesIO()
    profile_copy(z, libs, io.BytesIO(text), sink, opened)
    assert sink.getvalue() == text


@pytest.mark.parametrize("mode_in, mode_out", [("r", "w"), ("rb", "wb")])
def test_profile_text_through_real_files(z, opened, libs, tmp_path, mode_in, mode_out):
    src, dst = tmp_path / "in.prf", tmp_path / "out.prf"
    src.write_bytes(profile_text(300).encode())
    kw = {} if "b" in mode_in else {"encoding": "utf-8"}
    with open(src, mode_in, **kw) as source, open(dst, mode_out, **kw) as sink:
        profile_copy(z, libs, source, sink, opened)
    assert dst.read_bytes() == src.read_bytes()


def test_profile_text_through_files_opened_by_name(z, libs, tmp_path):
    src, dst = tmp_path / "in.prf", tmp_path / "out.prf"
    src.write_bytes(profile_text(300).encode())
    opened_by_name = lambda path: z.zrv_file_open(str(path), "r" if path == src else "w")
    profile_copy(z, libs, src, dst, opened_by_name)
    assert dst.read_bytes() == src.read_bytes()


def test_core_pieces_split_characters_and_text_streams_join_them(z, opened):
    data = (WIDE * 3000).encode()
    raw, text = Binary(), Text()
    for obj in (raw, text):
        fh = opened(obj)
        for i in range(0, len(data), 7):
            z.zrv_file_write_buffer(fh, data[i:i + 7])
        z.zrv_file_close(fh)
    # the core cut its output inside characters ...
    assert b"".join(raw.written) == data

    def whole(piece):
        try:
            piece.decode()
        except UnicodeDecodeError:
            return False
        return True

    assert not all(whole(p) for p in raw.written)
    # ... and the text stream got every character whole
    assert len(text.written) == len(raw.written)
    assert "".join(text.written) == WIDE * 3000


def test_incomplete_character_at_close_is_a_decoding_error(z, opened):
    out = io.StringIO()
    before = sys.getrefcount(out)
    fh = opened(out)
    z.zrv_file_write_buffer(fh, "ok é".encode() + "€".encode()[:2])
    with pytest.raises(UnicodeDecodeError, match="unexpected end of data"):
        z.zrv_file_close(fh)
    assert out.getvalue() == "ok é"
    assert sys.getrefcount(out) == before


@pytest.mark.parametrize("size", [1, 2, 3, 5, 4096])
def test_text_reads_in_bytes_lose_nothing(z, opened, size):
    text = WIDE * 2000
    fh = opened(io.StringIO(text))
    pieces = []
    while True:
        filled, data = z.zrv_file_read_buffer(fh, size)
        pieces.append(data)
        if not filled:
            break
    assert b"".join(pieces).rstrip(b"\0") == text.encode()


@pytest.mark.parametrize("make", [
    lambda: io.StringIO(WIDE * 5000), lambda: io.BytesIO((WIDE * 5000).encode())])
def test_contents_read_whole(z, opened, make):
    fh = opened(make())
    assert z.zrv_file_read_contents(fh, None) == [True, WIDE * 5000]
    # at the end nothing is left
    assert z.zrv_file_read_contents(fh, None) == [True, ""]


def test_libraries_serialized_and_read_back(z, opened):
    def draws(libs):
        return [z.zrv_random_integer(libs, 1, 10**6) for _ in range(5)]

    for stream in (io.StringIO(), io.BytesIO()):
        libs, copy = z.zrv_libraries_new(None), z.zrv_libraries_new(None)
        try:
            z.zrv_libraries_rand_seed_set(libs, 17)
            draws(libs)
            out = opened(stream)
            assert z.zrv_libraries_serialize(out, libs) is True
            z.zrv_file_close(out)
            stream.seek(0)
            assert z.zrv_libraries_unserialize(opened(stream), copy) is True
            assert draws(copy) == draws(libs)
        finally:
            z.zrv_libraries_free(libs)
            z.zrv_libraries_free(copy)


# ---- the core's files by name --------------------------------------------------

def test_write_append_and_read_by_name(z, tmp_path):
    path = str(tmp_path / "plain.txt")
    for mode, data in (("w", b"one\n"), ("a", "twö\nthree".encode())):
        fh = z.zrv_file_open(path, mode)
        assert z.zrv_file_write_buffer(fh, data) is True
        z.zrv_file_close(fh)
    fh = z.zrv_file_open(path, "r")
    try:
        assert z.zrv_file_read_line(fh, "") == [True, 1]
        assert z.zrv_file_read_buffer(fh, 4) == [True, "twö".encode()]
        assert z.zrv_file_read_contents(fh, None) == [True, "\nthree"]
        assert z.zrv_file_read_line(fh, "") == [False, 1]
    finally:
        z.zrv_file_close(fh)


def test_compressed_files_are_read_transparently(z, opened, libs, tmp_path):
    path = tmp_path / "restyp.lib.gz"
    with gzip.open(path, "wt", encoding="utf-8") as f:
        f.write("ALA\nGLY\n# none\nCYS\n")
    fh = z.zrv_file_open(str(path), "r")
    try:
        if z.zrv_file_read_buffer(fh, 2) == [True, b"\x1f\x8b"]:
            pytest.skip("the stand-in was built without zlib")
    finally:
        z.zrv_file_close(fh)
    fh = z.zrv_file_open(str(path), "r")
    try:
        z.zrv_libraries_read_libs(libs, fh)
    finally:
        z.zrv_file_close(fh)
    assert serialized_counts(z, opened, libs) == [3, 3]
    fh = z.zrv_file_open(str(path), "r")
    try:
        assert z.zrv_file_read_contents(fh, None) == [True, "ALA\nGLY\n# none\nCYS\n"]
    finally:
        z.zrv_file_close(fh)


@pytest.mark.parametrize("where, mode, error, message", [
    ("missing.txt", "r", OSError,
     "zrv_file_open: cannot open file '{path}' for reading: No such file or directory"),
    ("no/dir/out.txt", "w", OSError,
     "zrv_file_open: cannot open file '{path}' for writing: No such file or directory"),
    ("x.txt", "rw", ValueError,
     "zrv_file_open: unknown mode 'rw' for file '{path}' (not \"r\", \"w\" or \"a\")"),
])
def test_files_that_cannot_be_opened(z, tmp_path, where, mode, error, message):
    path = str(tmp_path / where)
    with pytest.raises(error) as info:
        z.zrv_file_open(path, mode)
    assert str(info.value) == message.format(path=path)


@pytest.mark.parametrize("path, mode", [(None, "r"), ("x", None)])
def test_open_without_a_name_or_mode(z, path, mode):
    with pytest.raises(ValueError, match="^zrv_file_open: no (file name|mode) given$"):
        z.zrv_file_open(path, mode)


def test_null_result_without_error_record(z, core):
    core.fail_next("zrv_file_open", 0, None)
    with pytest.raises(z.ZorvaneError, match="^INTERNAL error: Error code returned"):
        z.zrv_file_open("x", "r")


def test_read_errors_stay_until_cleared(z, tmp_path):
    # a directory opens, but every read of it fails
    fh = z.zrv_file_open(str(tmp_path), "r")
    try:
        z.zrv_file_check_errors(fh)
        assert z.zrv_file_read_contents(fh, None) is False
        with pytest.raises(OSError, match="^zrv_file_check_errors: Error reading file .*: Is a "
                                          "directory$"):
            z.zrv_file_check_errors(fh)
        with pytest.raises(OSError, match="Is a directory"):
            z.zrv_file_check_errors(fh)
        z.zrv_file_clear_errors(fh)
        z.zrv_file_check_errors(fh)
        with pytest.raises(OSError, match="^zrv_file_read_buffer: Error reading"):
            z.zrv_file_read_buffer(fh, 4)
    finally:
        z.zrv_file_close(fh)


@pytest.mark.parametrize("mode, operation, message", [
    ("r", lambda z, fh: z.zrv_file_write_buffer(fh, b"x"),
     "zrv_file_write_buffer: Cannot write file '{path}'"),
    ("w", lambda z, fh: z.zrv_file_read_buffer(fh, 1),
     "zrv_file_read_buffer: Cannot read file '{path}'"),
])
def test_files_are_used_as_they_were_opened(z, tmp_path, mode, operation, message):
    path = tmp_path / "f.txt"
    path.write_text("x")
    fh = z.zrv_file_open(str(path), mode)
    try:
        with pytest.raises(OSError) as info:
            operation(z, fh)
        assert str(info.value) == message.format(path=path)
    finally:
        z.zrv_file_close(fh)


def test_failed_callback_stays_in_the_files_error_state(z, opened):
    fh = opened(Methods(read=no_op, readline=raising(Boom), write=no_op))
    with pytest.raises(Boom):
        z.zrv_file_read_line(fh, "")
    with pytest.raises(OSError, match="^zrv_file_check_errors: a callback of file .* reported "
                                      "a failure$"):
        z.zrv_file_check_errors(fh)
    z.zrv_file_clear_errors(fh)
    z.zrv_file_check_errors(fh)


def test_short_reads_are_padded_with_zeros(z, opened):
    # the buffer of the first read is likely to be the memory of the second
    assert z.zrv_file_read_buffer(opened(io.BytesIO(b"x" * 300)), 300) == [True, b"x" * 300]
    fh = opened(io.BytesIO(b"ab"))
    # the core fills only what it reads
    assert z.zrv_file_read_buffer(fh, 300) == [False, b"ab" + bytes(298)]
    assert z.zrv_file_read_buffer(fh, 0) == [True, b""]


def test_close_passes_on_what_was_written_and_releases_once(z):
    out = Binary()
    before = sys.getrefcount(out)
    fh = z.zrv_file_open_python(out)
    z.zrv_file_write_buffer(fh, b"held ")
    z.zrv_file_write_buffer(fh, b"back")
    assert out.written == []
    z.zrv_file_close(fh)
    assert out.written == [b"held back"] and sys.getrefcount(out) == before


def test_a_failing_write_at_close_still_releases(z):
    write = raising(KeyboardInterrupt)
    before = sys.getrefcount(write)
    fh = z.zrv_file_open_python(Methods(read=no_op, readline=no_op, write=write))
    z.zrv_file_write_buffer(fh, b"lost")
    # caught here, so that no traceback keeps the method's frame
    try:
        z.zrv_file_close(fh)
    except KeyboardInterrupt:
        pass
    else:
        pytest.fail("the close did not report the write's failure")
    assert sys.getrefcount(write) == before
    with pytest.raises(ValueError, match="closed"):
        z.zrv_file_close(fh)


# ---- references and the end of a file ----------------------------------------

def test_opening_takes_three_references_and_closing_drops_them(z):
    obj = io.StringIO()
    before = sys.getrefcount(obj)
    fh = z.zrv_file_open_python(obj)
    # one in each bound method
    assert sys.getrefcount(obj) == before + 3
    z.zrv_file_close(fh)
    assert sys.getrefcount(obj) == before


def test_a_stream_the_core_does_not_make_keeps_nothing(z, core):
    obj = io.StringIO()
    before = sys.getrefcount(obj)
    core.fail_next("zrv_file_open_stream", 1, "no streams today")
    with pytest.raises(OSError, match="^no streams today$"):
        z.zrv_file_open_python(obj)
    assert sys.getrefcount(obj) == before


def test_a_dropped_handle_keeps_the_object_until_the_core_closes(z):
    class Stream(io.StringIO):
        pass

    obj = Stream()
    alive = weakref.ref(obj)
    address = int(z.zrv_file_open_python(obj))  # the handle is dropped at once
    del obj
    gc.collect()
    assert alive() is not None
    # the core's own close, with the interpreter lock held
    core = ctypes.PyDLL("libzorvane.so.11", mode=os.RTLD_NOLOAD)
    ierr = ctypes.c_int(0)
    core.zrv_file_close(ctypes.c_void_p(address), ctypes.byref(ierr))
    gc.collect()
    assert alive() is None and ierr.value == 0


@pytest.mark.parametrize("operation, result", [
    (lambda z, fh: z.zrv_file_close(fh), "zrv_file_close: the file is closed"),
    (lambda z, fh: z.zrv_file_check_errors(fh), "zrv_file_check_errors: the file is closed"),
    (lambda z, fh: z.zrv_file_write_buffer(fh, b"x"),
     "zrv_file_write_buffer: the file is closed"),
    (lambda z, fh: z.zrv_file_read_buffer(fh, 2), "zrv_file_read_buffer: the file is closed"),
    # the functions without a status find nothing to read
    (lambda z, fh: z.zrv_file_read_line(fh, ""), [False, 0]),
    (lambda z, fh: z.zrv_file_read_contents(fh, None), False),
    (lambda z, fh: z.zrv_file_clear_errors(fh), None),
])
@pytest.mark.parametrize("named", [False, True])
def test_closed_files(z, core, libs, tmp_path, operation, result, named):
    obj = io.StringIO("text\n")
    before = sys.getrefcount(obj)
    fh = z.zrv_file_open(str(tmp_path / "f"), "w") if named else z.zrv_file_open_python(obj)
    z.zrv_file_close(fh)
    # another file opened since does not take the closed one's place
    other = z.zrv_file_open_python(io.StringIO("other\n"))
    try:
        if isinstance(result, str):
            with pytest.raises(ValueError) as info:
                operation(z, fh)
            assert str(info.value) == result
        else:
            assert operation(z, fh) == result
        with pytest.raises(ValueError, match="^zrv_libraries_read_libs: the file is closed$"):
            z.zrv_libraries_read_libs(libs, fh)
        assert z.zrv_file_read_line(other, "") == [True, 1]
    finally:
        z.zrv_file_close(other)
    # nothing was released twice
    assert sys.getrefcount(obj) == before


@pytest.mark.parametrize("named", [False, True])
def test_closed_files_leave_nothing_behind(z, tmp_path, named):
    path = str(tmp_path / "f")
    open(path, "w").close()

    def open_and_close():
        z.zrv_file_close(z.zrv_file_open(path, "r") if named else
                         z.zrv_file_open_python(io.StringIO("x\n")))

    # a closed file's stale handle is known without its record
    assert heap_growth(open_and_close, 5000) < 64 * 1024


@pytest.mark.parametrize("method", ["write", "readline", "read"])
def test_a_file_is_not_closed_under_its_own_callback(z, method):
    handle, refused = [], []

    class ClosesItself(io.StringIO):
        def closing(self, *args):
            try:
                z.zrv_file_close(handle[0])
            except ValueError as e:
                refused.append(str(e))
            return getattr(io.StringIO, method)(self, *args)

    obj = ClosesItself("line\n" * 3)
    setattr(obj, method, obj.closing)
    fh = z.zrv_file_open_python(obj)
    handle.append(fh)
    before = sys.getrefcount(obj)
    if method == "write":
        z.zrv_file_write_buffer(fh, b"x" * 10000)
    elif method == "readline":
        assert z.zrv_file_read_line(fh, "") == [True, 1]
    else:
        assert z.zrv_file_read_buffer(fh, 2) == [True, b"li"]
    assert refused and set(refused) == {"zrv_file_close: the file is in use by one of its callbacks"}
    # the refused closes released nothing; the file still closes once
    assert sys.getrefcount(obj) == before
    z.zrv_file_close(fh)
    with pytest.raises(ValueError, match="^zrv_file_close: the file is closed$"):
        z.zrv_file_close(fh)


# ---- methods that use their own file ---------------------------------------------

STREAM = bytes(range(48, 123)) * 40


class ReadsAhead(io.BytesIO):
    """Its read returns 64 bytes more than asked; `nested` (given the file)
    runs inside the first call of `method`, then the method does its work."""

    def __init__(self, data, method, nested):
        super().__init__(data)
        self.fh, self.method, self.nested, self.got = None, method, nested, []

    def _first(self, name):
        if self.method == name and self.nested:
            nested, self.nested = self.nested, None
            self.got.append(nested(self.fh))

    def read(self, n=-1):
        self._first("read")
        return super().read(n + 64)

    def readline(self, size=-1):
        self._first("readline")
        return super().readline()


def open_reading_ahead(z, opened, data, method, nested):
    obj = ReadsAhead(data, method, nested)
    obj.fh = opened(obj)
    return obj, obj.fh


def test_readline_reading_its_own_file_keeps_the_line_whole(z, opened):
    # the line begins with the 64 bytes its first read left over; the read
    # inside readline gets the stream's next bytes and leaves 64 in turn
    data = b"x" * 200 + b"\n" + STREAM
    obj, fh = open_reading_ahead(z, opened, data, "readline",
                                 lambda fh: z.zrv_file_read_buffer(fh, 64))
    assert z.zrv_file_read_buffer(fh, 1) == [True, b"x"]
    assert z.zrv_file_read_line(fh, "") == [True, 1]
    assert obj.got == [[True, data[65:129]]]
    assert z.zrv_file_read_buffer(fh, 64) == [True, data[129:193]]
    assert z.zrv_file_read_buffer(fh, len(STREAM)) == [True, STREAM]


def read_nested_in_read(z):
    obj = ReadsAhead(STREAM, "read", lambda fh: z.zrv_file_read_buffer(fh, 2))
    obj.fh = z.zrv_file_open_python(obj)
    try:
        got = [z.zrv_file_read_buffer(obj.fh, 3), z.zrv_file_read_buffer(obj.fh, len(STREAM) - 5)]
    finally:
        z.zrv_file_close(obj.fh)
    return obj.got + got


def test_read_reading_its_own_file_loses_nothing(z):
    # the nested read's leftover came back first, so it goes first
    assert read_nested_in_read(z) == [[True, STREAM[:2]], [True, STREAM[2:5]],
                                      [True, STREAM[5:]]]


def test_read_reading_its_own_file_keeps_nothing(z):
    assert heap_growth(lambda: read_nested_in_read(z), 2000) < 32 * 1024


def test_a_failing_readline_keeps_the_bytes_held_back(z, opened):
    class FailsOnce(io.BytesIO):
        fail = True

        def read(self, n=-1):
            return super().read(n + 10)

        def readline(self, size=-1):
            if self.fail:
                self.fail = False
                raise Boom("no line")
            return super().readline()

    fh = opened(FailsOnce(b"abcdefghijklmnop\nqr\n"))
    assert z.zrv_file_read_buffer(fh, 2) == [True, b"ab"]
    with pytest.raises(Boom, match="^no line$"):
        z.zrv_file_read_line(fh, "")
    assert z.zrv_file_read_buffer(fh, 10) == [True, b"cdefghijkl"]


def test_a_write_writing_its_own_text_file_keeps_its_tail(z, opened):
    # the outer write's first piece ends inside a character; the write
    # method writes ASCII to the same file before writing that piece
    class WritesAlso(io.StringIO):
        fh, nested = None, True

        def write(self, s):
            if self.nested:
                self.nested = False
                z.zrv_file_write_buffer(self.fh, b"n" * 8192)
            return super().write(s)

    out = WritesAlso()
    out.fh = opened(out)
    text = "€" * 2000
    assert z.zrv_file_write_buffer(out.fh, text.encode()) is True
    z.zrv_file_close(out.fh)
    assert out.getvalue() == "n" * 8192 + text


class NoisyInt(int):
    """An int whose comparisons and conversions are Python code, which
    the size conversion must never run."""

    ran = []

    def _recorded(name):
        def method(self, *args):
            NoisyInt.ran.append(name)
            return getattr(int, name)(self, *args)
        return method

    for _name in ("__lt__", "__le__", "__gt__", "__ge__", "__eq__", "__ne__", "__index__",
                  "__int__", "__float__", "__bool__", "__hash__"):
        locals()[_name] = _recorded(_name)
    del _name, _recorded


SIZE_MESSAGE = "(?m)\\Ain method 'zrv_file_read_buffer', argument 2 of type '\\(size_t bufsize\\)'$"


@pytest.mark.parametrize("size, error", [
    (-5, OverflowError), (-2**70, OverflowError), (2**64, TypeError), (2**70, TypeError),
])
def test_sizes_are_read_without_running_python_code(z, opened, size, error):
    NoisyInt.ran.clear()
    fh = opened(io.BytesIO(b"abc"))
    with pytest.raises(error, match=SIZE_MESSAGE):
        z.zrv_file_read_buffer(fh, NoisyInt(size))
    assert z.zrv_file_read_buffer(fh, NoisyInt(2)) == [True, b"ab"]
    assert z.zrv_file_read_buffer(fh, NoisyInt(1)) == [True, b"c"]
    assert NoisyInt.ran == []


@pytest.mark.parametrize("size", [1.5, "3", None, b"3", 3j])
def test_a_size_must_be_an_int(z, core, opened, size):
    fh = opened(io.BytesIO(b"abc"))
    with pytest.raises(TypeError, match=SIZE_MESSAGE):
        z.zrv_file_read_buffer(fh, size)
    assert core.calls("zrv_file_read_buffer") == 0
    assert z.zrv_file_read_buffer(fh, True) == [True, b"a"]


@pytest.mark.parametrize("make", [
    lambda: io.StringIO("abc\0def" + WIDE), lambda: io.BytesIO(b"abc\0def")])
def test_contents_with_a_nul_are_refused_not_cut_short(z, opened, make):
    fh = opened(make())
    with pytest.raises(ValueError, match=(
            r"^zrv_file_read_contents: the contents of file '\(stream\)' hold a NUL byte "
            r"\(at offset 3\), which a C string cannot carry$")):
        z.zrv_file_read_contents(fh, None)


class Counted(io.RawIOBase):
    """A stream, text or binary, that counts the calls of its methods."""

    def __init__(self, data):
        self.data, self.calls = data, []

    def read(self, size=-1):
        self.calls.append("read")
        return self.data[:0]

    def readline(self, size=-1):
        self.calls.append("readline")
        return self.data[:0]


class CountedText(io.TextIOBase):
    read, readline = Counted.read, Counted.readline

    def __init__(self, data):
        self.data, self.calls = data, []


# (the stream, the call that reads through it): the call has no status, so
# with the scripted exception pending its body reads on, as a core may after
# a callback failed; no method of the stream may run then
@pytest.mark.parametrize("stream", [Counted, CountedText], ids=["binary", "text"])
@pytest.mark.parametrize("name, args", [
    ("zrv_file_read_line", ("",)), ("zrv_file_read_contents", (None,))], ids=["readline", "read"])
def test_no_file_method_runs_while_an_exception_is_pending(z, core, opened, stream, name, args):
    obj = stream(b"" if stream is Counted else "")
    fh = opened(obj)
    call = getattr(z, name)
    core.raise_python_next(name, "pending")
    with pytest.raises(RuntimeError, match=r"(?m)\Apending$"):
        call(fh, *args)
    assert obj.calls == []
    # with nothing pending the same call reaches the method
    call(fh, *args)
    assert obj.calls
