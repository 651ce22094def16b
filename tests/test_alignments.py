"""Alignments, sequences and chains."""
import io
import struct

import pytest

from conftest import c_heap_in_use

# Each function as Python sees it: flags, what it returns, and its arguments
# as "name: kind" in C order, output slots written where they stand.
FUNCTIONS = [
    ("zrv_alignment_new", "", "new alignment handle",
     "scriptobj: object"),
    ("zrv_alignment_free", "", "None",
     "aln: alignment"),
    ("zrv_alignment_clear", "", "None",
     "aln: alignment"),
    ("zrv_alignment_comment_get", "", "str or None",
     "aln: alignment const, indx: int"),
    ("zrv_alignment_comment_set", "", "None",
     "aln: alignment, indx: int, val: str"),
    ("zrv_alignment_ncomment_set", "", "None",
     "aln: alignment, val: int"),
    ("zrv_alignment_find_code", "", "int",
     "aln: alignment const, code: str"),
    ("zrv_alignment_read", "E", "int",
     "aln: alignment, io: io_data const, libs: libraries const, align_codes: fstr[], "
     "atom_files: fstr[], fh: file, remove_gaps: bool, alignment_format: str, [out int], "
     "allow_alternates: bool"),
    ("zrv_alignment_read_one", "E", "int",
     "aln: alignment, fh: file, io: io_data const, libs: libraries const, remove_gaps: "
     "bool, alignment_format: str, allow_alternates: bool, [out int]"),
    ("zrv_alignment_write", "E", "None",
     "aln: alignment, libs: libraries const, fh: file, alignment_format: str, "
     "alignment_features: str, align_block: int, align_alignment: bool"),
    ("zrv_alignment_describe", "E", "None",
     "aln: alignment, io: io_data const, libs: libraries"),
    ("zrv_alignment_append_model", "", "None",
     "aln: alignment, mdl: model, libs: libraries const, atom_files: str, align_codes: str"),
    ("zrv_alignment_append_sequence", "E", "None",
     "aln: alignment, newseq: str, libs: libraries const"),
    ("zrv_alnsequence_del", "", "None",
     "aln: alignment, indices: int[]"),
    ("zrv_alnresidue_type_set", "", "None",
     "aln: alignment, ires: int, iseq: int, irestyp: int, libs: libraries const"),
    ("zrv_alnresidue_add_gaps", "", "None",
     "aln: alignment, ires: int, iseq: int, ngap: int"),
    ("zrv_alnresidue_remove_gaps", "", "None",
     "aln: alignment, ires: int, iseq: int, ngap: int"),
    ("zrv_alnsequence_check_model", "E", "None",
     "aln: alignment const, seq: int, mdl: model const, libs: libraries const"),
    ("zrv_alnsequence_has_structure", "", "bool",
     "aln: alignment, iseq: int"),
    ("zrv_transfer_res_prop", "", "None",
     "aln: alignment, iseq: int"),
    ("zrv_alignment_next_insert", "", "[int, int, int]",
     "aln: alignment const, pos: int, [out int], [out int], [out int], minlength: int, "
     "maxlength: int, extension: int"),
    ("zrv_alignment_next_delete", "", "[int, int, int]",
     "aln: alignment const, pos: int, [out int], [out int], [out int], extension: int"),
    ("zrv_alignment_edit", "E", "(int…)",
     "aln: alignment, io: io_data const, libs: libraries const, overhang: int, "
     "edit_align_codes: fstr[], base_align_codes: fstr[], min_base_entries: int, by_chain: "
     "bool, [out int[]]"),
    ("zrv_alnstructure_read", "E", "None",
     "aln: alignment, iseq: int, io: io_data const, libs: libraries"),
    ("zrv_alnstructure_read_pdb", "E", "None",
     "fh: file, aln: alignment, iseq: int, io: io_data const, libs: libraries"),
    ("zrv_alnstructure_write", "E", "None",
     "cd: coordinates const, seq: sequence const, fh: file, libs: libraries const"),
    ("zrv_alnstructure_invalidate", "", "None",
     "aln: alignment, iseq: int"),
    ("zrv_alignment_check_structures", "E", "int",
     "aln: alignment, io: io_data const, libs: libraries, eqvdst: float, [out int]"),
    ("zrv_alignment_check_seqstruc", "E", "int",
     "aln: alignment, io: io_data const, libs: libraries, gapdist: float, [out int]"),
    ("zrv_alignment_sequence_get", "", "new sequence handle",
     "aln: alignment const, indx: int"),
    ("zrv_alignment_structure_get", "", "new structure handle",
     "aln: alignment const, indx: int"),
    ("zrv_alignment_alnsequence_get", "", "new alnsequence handle",
     "aln: alignment const, indx: int"),
    ("zrv_sequence_segid_get", "", "str or None",
     "seq: sequence const, indx: int"),
    ("zrv_sequence_segid_set", "", "None",
     "seq: sequence, indx: int, val: str"),
    ("zrv_sequence_rng_get", "", "str or None",
     "seq: sequence const, indx: int"),
    ("zrv_sequence_rng_set", "", "None",
     "seq: sequence, indx: int, val: str"),
    ("zrv_sequence_mark_dirty", "", "None",
     "seq: sequence"),
    ("zrv_sequence_chain_for_res", "", "int",
     "seq: sequence const, indx: int"),
    ("zrv_sequence_find_chain", "", "int",
     "segid: str, seq: sequence const"),
    ("zrv_chain_filter", "", "bool",
     "seq: sequence const, indx: int, structure_types: str, minimal_resolution: float, "
     "minimal_chain_length: int, max_nonstdres: int, chop_nonstd_termini: bool, "
     "minimal_stdres: int"),
    ("zrv_chain_write", "E", "None",
     "seq: sequence const, cd: coordinates const, indx: int, fh: file, atom_file: str, "
     "align_code: str, comment: str, format: str, chop_nonstd_termini: bool, libs: "
     "libraries const"),
    ("zrv_chain_atom_file_and_code", "", "present strings",
     "seq: sequence const, indx: int, filename: str, [out str], [out str]"),
    ("zrv_chain_join", "", "None",
     "seq: sequence, indx1: int, indx2: int"),
]

HANDLE_KINDS = {"alignment", "alnsequence", "coordinates", "energy_data", "file",
                "io_data", "libraries", "model", "sequence", "structure"}
SCALAR_TYPES = {"int": "int", "bool": "gboolean", "float": "float", "str": "char const *"}


class Arg:
    """One item of a signature: its keyword (None for an output slot), its
    kind, its first C position and the C type its messages name."""

    def __init__(self, text, cpos):
        self.cpos = cpos
        if text.startswith("[out"):
            self.name, self.kind = None, text
            self.width = 2 if text.endswith("[]]") else 1
            return
        self.name, self.kind = text.split(": ")
        base, _, const = self.kind.partition(" ")
        self.length = None
        if base in HANDLE_KINDS:
            self.ctype = f"struct zrv_{base} const *" if const else f"struct zrv_{base} *"
            self.base, self.width = "handle", 1
        elif base in SCALAR_TYPES or base == "object":
            self.ctype = SCALAR_TYPES.get(base)
            self.base, self.width = base, 1
        else:
            elem, n = base[:-1].split("[")
            self.base = elem + "[]"
            self.length = int(n) if n else None
            widths = {"int[]": 2, "float[]": 2, "fstr[]": 3}
            self.width = widths[self.base] if self.length is None else (
                2 if elem == "fstr" else 1)

    def good(self, h):
        if self.base == "handle":
            return {"alignment": h.aln, "file": h.fh}.get(self.kind.split()[0])
        n = self.length or 2
        return {"int": 3, "bool": 1, "float": 1.25, "str": "s", "object": object(),
                "int[]": [1, 2], "float[]": [0.5] * n, "fstr[]": ["x"] * n}[self.base]

    def bad(self, h, fn):
        """A value the conversion refuses, with the exception it must raise."""
        if self.base == "object":
            return None
        if self.base in ("handle", "int", "bool", "float", "str"):
            value = {"int": "1", "bool": "1", "float": "1", "str": 5}.get(self.base)
            if self.base == "handle":
                value = h.aln if self.kind.startswith("libraries") else h.libs
            return value, TypeError, (f"in method '{fn}', argument {self.cpos} "
                                      f"of type '{self.ctype}'")
        if self.length is None:
            return 5.5, ValueError, f"Expected a sequence for {self.name}"
        n = self.length
        return (self.good(h) + self.good(h)[:1], ValueError,
                f"Expected a sequence of length {n} for {self.name}; got {n + 1}")


def parse(args):
    items, cpos = [], 1
    for text in args.split(", "):
        items.append(Arg(text, cpos))
        cpos += items[-1].width
    return items


def expected_result(returns, items, fill):
    """The result of a call whose outputs are all zero, or all filled with the
    values that show their C order."""
    has_outputs = any(a.name is None for a in items)
    if returns == "int":
        return (1 if has_outputs else 100) if fill else 0
    if returns.startswith("new "):
        return None  # the core returned a null record
    return {
        "None": None, "bool": bool(fill), "float": 1.5 if fill else 0.0,
        "str or None": None, "present strings": None,
        "[int, int, int]": [1, 2, 3] if fill else [0, 0, 0],
        "(int…)": (10,) if fill else (),
        "[float, float]": [1.5, 2.5] if fill else [0.0, 0.0],
    }[returns]


class Handles:
    def __init__(self, z):
        self.z = z
        self.aln = z.zrv_alignment_new(None)
        self.libs = z.zrv_libraries_new(None)
        self.mdl = z.zrv_model_new(None)
        self.fh = z.zrv_file_open_python(io.StringIO())

    def close(self):
        self.z.zrv_file_close(self.fh)
        self.z.zrv_alignment_free(self.aln)
        self.z.zrv_libraries_free(self.libs)
        self.z.zrv_model_free(self.mdl)


@pytest.fixture
def h(z, core):
    handles = Handles(z)
    yield handles
    handles.close()


# Where the stand-in's own behaviour needs other values than the generic
# ones, or answers otherwise: those values, and the result of the call.
REAL = {
    "zrv_alignment_find_code": ({}, -1),
    "zrv_sequence_chain_for_res": ({}, -1),
    "zrv_sequence_find_chain": ({}, -1),
    "zrv_alignment_append_sequence": ({"newseq": "S"}, None),
    "zrv_alignment_read": (dict(alignment_format="PIR", align_codes="all", atom_files=[]), 0),
    "zrv_alignment_read_one": ({"alignment_format": "PIR"}, 0),
    "zrv_alignment_write": ({"alignment_format": "PIR"}, None),
}


def check_function(z, core, h, fn, flags, returns, args, real=REAL):
    """Calls fn by keyword (in reverse order) and by position, checks its
    result shapes, and that a bad value for any argument is refused before
    the core is reached, naming the argument's C position and type."""
    items = parse(args)
    f = getattr(z, fn)
    good = {a.name: a.good(h) for a in items if a.name}
    values, plain = real.get(fn, ({}, expected_result(returns, items, False)))
    good.update(values)
    if fn == "zrv_alignment_free":
        good["aln"] = None  # the shared alignment must outlive the test
    made = []  # alignments the calls create
    base = core.calls(fn)

    results = [f(**dict(reversed(list(good.items()))))]
    core.fill_outputs(fn)
    results.append(f(*good.values()))
    core.fill_outputs(fn, False)
    assert core.calls(fn) == base + 2
    if returns == "new alignment handle":
        assert all(type(r).__name__ == "SwigPyObject" for r in results)
        made += results
    else:
        for fill, result in zip((False, True), results):
            want = expected_result(returns, items, fill) if fill else plain
            assert result == want and type(result) is type(want), (fill, result)

    names = list(good)
    with pytest.raises(TypeError, match=fn):
        f(*[good[n] for n in names[:-1]])
    with pytest.raises(TypeError, match=fn):
        f(**good, extra=1)

    problems = []
    for a in items:
        bad = a.bad(h, fn) if a.name else None
        if bad is None:
            continue
        value, exc, message = bad
        try:
            f(**dict(good, **{a.name: value}))
        except exc as e:
            if str(e) != message:
                problems.append((a.name, str(e), message))
        else:
            problems.append((a.name, "accepted", message))
    assert not problems
    assert core.calls(fn) == base + 2

    # Only a function with a status reports the core's failure.
    core.fail_next(fn, 8, "scripted failure")
    if flags == "E":
        with pytest.raises(z.FileFormatError, match="^scripted failure$"):
            f(**good)
    else:
        r = f(**good)
        if returns == "new alignment handle":
            made.append(r)
    assert core.calls(fn) == base + 3
    for r in made:
        z.zrv_alignment_free(r)


@pytest.mark.parametrize("fn, flags, returns, args", FUNCTIONS, ids=[r[0] for r in FUNCTIONS])
def test_function(z, core, h, fn, flags, returns, args):
    check_function(z, core, h, fn, flags, returns, args)


def i32(*values):
    return struct.pack(f"<{len(values)}i", *values)


def good_kwargs(fn, h):
    """Acceptable arguments of fn, by keyword."""
    args = next(r[3] for r in FUNCTIONS if r[0] == fn)
    return {a.name: a.good(h) for a in parse(args) if a.name}


@pytest.mark.parametrize("fn, keyword, value, exc, message", [
    ("zrv_alignment_read", "fh", 5, TypeError,
     "in method 'zrv_alignment_read', argument 10 of type 'struct zrv_file *'"),
    ("zrv_alignment_read", "allow_alternates", 1.0, TypeError,
     "in method 'zrv_alignment_read', argument 14 of type 'gboolean'"),
    ("zrv_alignment_next_insert", "minlength", "3", TypeError,
     "in method 'zrv_alignment_next_insert', argument 6 of type 'int'"),
    ("zrv_alignment_next_delete", "pos", "3", TypeError,
     "in method 'zrv_alignment_next_delete', argument 2 of type 'int'"),
    ("zrv_alignment_edit", "min_base_entries", 2**31, OverflowError,
     "in method 'zrv_alignment_edit', argument 11 of type 'int'"),
    ("zrv_alignment_free", "aln", "model", TypeError,
     "in method 'zrv_alignment_free', argument 1 of type 'struct zrv_alignment *'"),
    ("zrv_alignment_read", "align_codes", ["A", 7], ValueError,
     "align_codes[1] must be a string"),
    ("zrv_alignment_edit", "base_align_codes", None, ValueError,
     "Expected a sequence for base_align_codes"),
    ("zrv_alnsequence_del", "indices", (1, "2"), ValueError,
     "indices[1] must be an integer"),
])
def test_argument_messages(z, core, h, fn, keyword, value, exc, message):
    kwargs = good_kwargs(fn, h)
    kwargs[keyword] = h.mdl if value == "model" else value
    with pytest.raises(exc) as info:
        getattr(z, fn)(**kwargs)
    assert str(info.value) == message
    assert core.calls(fn) == 0


@pytest.mark.parametrize("codes, block, width, count", [
    ("ABCD", b"ABCD", 4, 1),
    ([], b"", 1, 0),
    (["AB", "C", "DEFG"], b"AB  C   DEFG", 4, 3),
    (("\u00e9", "x"), b"\xc3\xa9x ", 2, 2),
])
def test_read_passes_code_blocks_and_returns_a_bare_int(z, core, h, codes, block, width,
                                                        count):
    core.fill_outputs("zrv_alignment_read")
    n = z.zrv_alignment_read(h.aln, None, None, codes, ["f1", "file2"], None, -2, "PIR", 7)
    assert n == 1 and type(n) is int
    arg = lambda pos: core.last_arg("zrv_alignment_read", pos)  # noqa: E731
    assert (arg(4), arg(5), arg(6)) == (block, i32(width), i32(count))
    assert (arg(7), arg(8), arg(9)) == (b"f1   file2", i32(5), i32(2))
    assert arg(10) == bytes(8)  # fh: None passes a null pointer
    # A gboolean passes unchanged, not reduced to 0 or 1.
    assert (arg(11), arg(12), arg(14)) == (i32(-2), b"PIR", i32(7))


def test_read_one_and_the_checks_return_their_output_int(z, core, h):
    for fn, args in [("zrv_alignment_read_one", (h.aln, None, None, None, 0, "PIR", 0)),
                     ("zrv_alignment_check_structures", (h.aln, None, None, 6.0)),
                     ("zrv_alignment_check_seqstruc", (h.aln, None, None, 8.0))]:
        core.fill_outputs(fn)
        assert getattr(z, fn)(*args) == 1
    assert core.last_arg("zrv_alignment_check_structures", 4) == struct.pack("<f", 6.0)


def test_next_insert_outputs_stand_between_pos_and_the_other_inputs(z, core, h):
    core.fill_outputs("zrv_alignment_next_insert")
    assert z.zrv_alignment_next_insert(h.aln, 11, 22, 33, 44) == [1, 2, 3]
    arg = lambda pos: core.last_arg("zrv_alignment_next_insert", pos)  # noqa: E731
    assert [arg(p) for p in (2, 6, 7, 8)] == [i32(11), i32(22), i32(33), i32(44)]
    core.fill_outputs("zrv_alignment_next_delete")
    assert z.zrv_alignment_next_delete(aln=h.aln, pos=5, extension=9) == [1, 2, 3]
    assert core.last_arg("zrv_alignment_next_delete", 6) == i32(9)


def test_edit_returns_a_tuple_and_passes_both_code_blocks(z, core, h):
    fn = "zrv_alignment_edit"
    assert z.zrv_alignment_edit(h.aln, None, None, 2, "1abc", ["x", "yz"], 3, 1) == ()
    assert [core.last_arg(fn, p) for p in range(4, 13)] == [
        i32(2), b"1abc", i32(4), i32(1), b"x yz", i32(2), i32(2), i32(3), i32(1)]
    core.fill_outputs(fn)
    result = z.zrv_alignment_edit(h.aln, None, None, 2, "1abc", [], 3, 1)
    assert result == (10,) and type(result) is tuple


def test_edit_frees_its_array_when_the_core_fails(z, core, h):
    fn = "zrv_alignment_edit"
    core.fill_outputs(fn)

    def failing_calls(n):
        for _ in range(n):
            core.fail_next(fn, 6, "no such entry")
            with pytest.raises(IndexError, match="no such entry"):
                z.zrv_alignment_edit(h.aln, None, None, 0, "a", "b", 0, 0)

    failing_calls(200)
    before = c_heap_in_use()
    failing_calls(5000)
    # A leaked array would hold at least 5000 small chunks.
    assert c_heap_in_use() - before < 5000 * 16


@pytest.mark.parametrize("first, second, expected", [
    ("a.pdb", "1abc", ["a.pdb", "1abc"]),
    (None, "1abc", "1abc"),
    ("a.pdb", None, "a.pdb"),
    (None, None, None),
    ("\u00e9.pdb", "", ["\u00e9.pdb", ""]),
])
def test_chain_atom_file_and_code_returns_the_strings_present(z, core, first, second,
                                                               expected):
    core.set_out_strings("zrv_chain_atom_file_and_code", first, second)
    assert z.zrv_chain_atom_file_and_code(None, 1, "file") == expected


def test_chain_atom_file_and_code_decodes_strictly(z, core):
    core.set_out_strings("zrv_chain_atom_file_and_code", b"ok", b"\xff\xfe")
    with pytest.raises(UnicodeDecodeError):
        z.zrv_chain_atom_file_and_code(None, 1, "file")


@pytest.mark.parametrize("fn, record", [
    ("zrv_alignment_comment_get", "aln"),
    ("zrv_sequence_segid_get", None),
    ("zrv_sequence_rng_get", None),
])
def test_kept_strings_come_back_with_surrogate_escapes(z, core, h, fn, record):
    f = getattr(z, fn)
    rec = h.aln if record else None
    assert f(rec, 1) is None
    core.set_out_strings(fn, b"A\xffB")
    assert f(rec, 2) == "A\udcffB"
    assert core.last_arg(fn, 2) == i32(2)


@pytest.mark.parametrize("indices, block, count", [
    (5, i32(5), 1),
    ([4, True, 6], i32(4, 1, 6), 3),
    ((), b"", 0),
])
def test_alnsequence_del_passes_pointer_and_count(z, core, h, indices, block, count):
    z.zrv_alnsequence_del(h.aln, indices)
    assert core.last_arg("zrv_alnsequence_del", 2) == block
    assert core.last_arg("zrv_alnsequence_del", 3) == i32(count)


@pytest.mark.parametrize("script, exc, message", [
    (lambda core: core.fail_next("zrv_alignment_read", 8, "bad PIR header"),
     "FileFormatError", "bad PIR header"),
    (lambda core: core.fail_next("zrv_alignment_read", 11, "sequences differ"),
     "SequenceMismatchError", "sequences differ"),
    (lambda core: core.fail_next_foreign("zrv_alignment_read", "from elsewhere"),
     "ZorvaneError", "from elsewhere"),
    (lambda core: core.fail_next("zrv_alignment_read", 1, None),
     "ZorvaneError", "INTERNAL error: Error code returned, but no error information set."),
])
def test_read_failure_raises_and_drops_the_result(z, core, h, script, exc, message):
    core.fill_outputs("zrv_alignment_read")
    script(core)
    with pytest.raises(getattr(z, exc)) as info:
        z.zrv_alignment_read(h.aln, None, None, "a", "b", None, 0, "PIR", 0)
    assert type(info.value) is getattr(z, exc)
    assert str(info.value).startswith(message)
    # The failure was consumed: the next call succeeds.
    assert z.zrv_alignment_read(h.aln, None, None, "a", "b", None, 0, "PIR", 0) == 1


def test_a_missing_alignment_is_the_cores_value_error(z, core):
    with pytest.raises(ValueError, match="no alignment given"):
        z.zrv_alignment_describe(None, None, None)
    assert core.calls("zrv_alignment_describe") == 1


def test_a_callback_exception_survives_a_status_without_error_record(z, core, h):
    core.raise_python_next("zrv_alignment_write", "raised by the file object")
    with pytest.raises(RuntimeError, match="^raised by the file object$"):
        z.zrv_alignment_write(h.aln, None, None, "PIR", "", 75, 0)
