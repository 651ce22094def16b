"""Sequence databases, windows, profiles and PSSM databases."""
import re
import struct

import pytest

from conftest import c_heap_in_use

# name: (arguments as name: kind, flags)
ROWS = {
    "zrv_sequence_db_new": ("scriptobj: object", ""),
    "zrv_sequence_db_free": ("sdb: sequence_db", ""),
    "zrv_sequence_db_close": ("sdb: sequence_db", "E"),
    "zrv_sequence_db_chain_get": (
        "ichndb: int, sdb: sequence_db const, wnd: sequence_db_window, window_size: int", "E"),
    "zrv_sequence_db_code_get": ("wnd: sequence_db_window const, indx: int", ""),
    "zrv_sequence_db_prottyp_get": ("wnd: sequence_db_window const, indx: int", ""),
    "zrv_sequence_db_restype_get": ("wnd: sequence_db_window const, seq: int, indx: int", ""),
    "zrv_sequence_db_filter": (
        "sdb: sequence_db const, libs: libraries const, gap_penalties_1d: float[2], "
        "matrix_offset: float, rr_file: str, seqid_cut: int, max_diff_res: int, "
        "output_grp_file: str, output_cod_file: str, window_size: int", "E"),
    "zrv_sequence_db_read": (
        "sdb: sequence_db, libs: libraries const, chains_list: str, seq_database_file: str, "
        "seq_database_format: str, clean_sequences: bool, minmax_db_seq_len: int[2]", "E"),
    "zrv_sequence_db_write": (
        "sdb: sequence_db, libs: libraries const, chains_list: str, seq_database_file: str, "
        "seq_database_format: str, window_size: int", "E"),
    "zrv_sequence_db_convert": (
        "sdb: sequence_db, libs: libraries const, chains_list: str, seq_database_file: str, "
        "seq_database_format: str, outfile: str, clean_sequences: bool, "
        "minmax_db_seq_len: int[2]", "E"),
    "zrv_sequence_db_search": (
        "sdb: sequence_db const, aln: alignment, io: io_data const, libs: libraries, "
        "search_randomizations: int, search_top_list: int, off_diagonal: int, overhang: int, "
        "gap_penalties_1d: float[2], signif_cutoff: float[2], rr_file: str, "
        "matrix_offset: float, fast_search_cutoff: float, data_file: bool, "
        "search_group_list: str, search_sort: str, output: str, alignment_features: str, "
        "seq_database_file: str, local_alignment: bool, fast_search: bool, window_size: int",
        "E"),
    "zrv_sequence_db_window_new": ("sdb: sequence_db const", ""),
    "zrv_sequence_db_window_free": ("wnd: sequence_db_window, sdb: sequence_db const", ""),
    "zrv_profile_new": ("scriptobj: object", ""),
    "zrv_profile_free": ("prf: profile", ""),
    "zrv_profile_code_get": ("prf: profile const, indx: int", ""),
    "zrv_profile_code_set": ("prf: profile, indx: int, code: str", "E"),
    "zrv_profile_prottyp_get": ("prf: profile const, indx: int", ""),
    "zrv_profile_prottyp_set": ("prf: profile, indx: int, prottyp: str", ""),
    "zrv_profile_build": (
        "prf: profile, sdb: sequence_db const, libs: libraries const, "
        "gap_penalties_1d: float[2], matrix_offset: float, rr_file: str, "
        "n_prof_iterations: int, max_aln_evalue: float, matrix_scaling_factor: float, "
        "check_profile: bool, output_scores: bool, output_score_file: str, "
        "gaps_in_target: bool, score_statistics: bool, pssm_weights_type: str, "
        "write_pssm: bool, pssm_file: str, window_size: int", "E"),
    "zrv_profile_scan": (
        "prf: profile, pssmdb: pssmdbobj const, libs: libraries const, "
        "profile_list_file: str, matrix_offset: float, profile_format: str, rr_file: str, "
        "gap_penalties_1d: float[2], matrix_scaling_factor: float, max_aln_evalue: float, "
        "aln_base_filename: str, score_statistics: bool, output_alignments: bool, "
        "output_scores: bool, output_score_file: str, pssm_weights_type: str, "
        "write_summary: bool, summary_file: str, ccmatrix_offset: float, score_type: str",
        "E"),
    "zrv_profile_read_text": ("prf: profile, libs: libraries const, fh: file", "E"),
    "zrv_profile_read_binary": ("prf: profile, libs: libraries const, file: str", "E"),
    "zrv_profile_write_text": ("prf: profile const, libs: libraries const, fh: file", "E"),
    "zrv_profile_write_binary": ("prf: profile const, libs: libraries const, file: str", "E"),
    "zrv_profile_from_aln": ("aln: alignment const, prf: profile, libs: libraries const", "E"),
    "zrv_profile_to_aln": ("prf: profile const, aln: alignment, libs: libraries const", ""),
    "zrv_pssmdbobj_new": ("scriptobj: object", ""),
    "zrv_pssmdbobj_free": ("psm: pssmdbobj", ""),
    "zrv_pssmdbobj_read": ("psm: pssmdbobj, pssmdb_name: str, pssmdb_format: str", "E"),
}

# ---- row checks, shared with the other wrapper-table tests -------------------
# A row is read the way the function tables give it; C positions, C types and
# what each C parameter receives are worked out from that text alone.

SCALAR_C = {"int": "int", "bool": "gboolean", "float": "float", "double": "double",
            "str": "char const *"}


def parse(args):
    """(keyword, kind, const, first C position) for each Python argument."""
    items, pos = [], 1
    for part in filter(None, (p.strip() for p in args.split(","))):
        if part.startswith("[out"):
            pos += 2 if part.endswith("[]]") else 1
            continue
        name, kind = (s.strip() for s in part.split(":"))
        const = kind.endswith(" const")
        kind = kind.removesuffix(" const")
        items.append((name, kind, const, pos))
        if kind == "fstr[]":
            pos += 3
        elif kind.endswith("[]") or kind.startswith("fstr["):
            pos += 2
        else:
            pos += 1
    return items


def fixed_length(kind):
    m = re.fullmatch(r"\w+\[(\d+)\]", kind)
    return int(m.group(1)) if m else None


def good_value(kind):
    n = fixed_length(kind)
    base = kind.split("[")[0]
    one = {"int": 1, "bool": 0, "float": 0.5, "double": 0.5, "str": "x", "fstr": "ab"}.get(base)
    if n is not None:
        return [one] * n
    if kind.endswith("[]"):
        return [one]
    return one if kind in SCALAR_C else None  # handles pass None, objects anything


def distinct_value(kind, i):
    """A value for argument i that no other argument of the row gets."""
    n = fixed_length(kind)
    base = kind.split("[")[0]
    if kind == "int":
        return 1000 + i
    if kind == "bool":
        return 2000 + i  # passed unchanged, not reduced to 0 or 1
    if kind == "float":
        return i + 0.25
    if kind == "double":
        return (i + 1) * 1e299  # beyond the float range
    if kind == "str":
        return f"v{i}-é"
    if base == "int":
        return [100 * i + j for j in range(n or 3)]
    if base == "float":
        return [i + j / 4 for j in range(n or 3)]
    if base == "fstr":
        return [f"s{i}" + "ü" * j for j in range(n or 3)]
    return None


def expected_args(kind, value):
    """The bytes each C parameter of an argument receives, or None where
    the value is not compared (handles, objects)."""
    n = fixed_length(kind)
    base = kind.split("[")[0]
    if kind in ("int", "bool"):
        return [struct.pack("i", value)]
    if kind == "float":
        return [struct.pack("f", value)]
    if kind == "double":
        return [struct.pack("d", value)]
    if kind == "str":
        return [value.encode()]
    if base in ("int", "float"):
        data = struct.pack(f"{len(value)}{base[0]}", *value)
        return [data] if n is not None else [data, struct.pack("i", len(value))]
    if base == "fstr":
        width = max(len(v.encode()) for v in value)
        out = [b"".join(v.encode().ljust(width) for v in value), struct.pack("i", width)]
        return out if n is not None else out + [struct.pack("i", len(value))]
    return None


def make_handles(z):
    return {"libraries": z.zrv_libraries_new(None), "profile": z.zrv_profile_new(None)}


def free_handles(z, made):
    z.zrv_libraries_free(made["libraries"])
    z.zrv_profile_free(made["profile"])


def bad_values(kind, const, keyword, handles):
    """(value, exception class, message or C type) that conversion refuses."""
    if kind == "object":
        return []
    if kind in SCALAR_C:
        cases = {"int": [(1.5, TypeError), (2**31, OverflowError)],
                 "bool": [(1.5, TypeError), (-2**31 - 1, OverflowError)],
                 "float": [("x", TypeError), (1e39, OverflowError)],
                 "double": [("x", TypeError)],
                 "str": [(5, TypeError), (b"bytes", TypeError)]}[kind]
        return [(v, error, SCALAR_C[kind]) for v, error in cases]
    n = fixed_length(kind)
    base = kind.split("[")[0]
    if base == "fstr":
        if n is not None:
            return [("abc", ValueError, f"Expected a sequence for {keyword}"),
                    (["a"] * (n + 1), ValueError,
                     f"Expected a sequence of length {n} for {keyword}; got {n + 1}")]
        return [(["a", 1], ValueError, f"{keyword}[1] must be a string")]
    if base in ("int", "float"):
        word = "an integer" if base == "int" else "a number"
        if n is not None:
            return [([good_value(base)] * (n + 1), ValueError,
                     f"Expected a sequence of length {n} for {keyword}; got {n + 1}"),
                    (None, ValueError, f"Expected a sequence for {keyword}"),
                    (["x"] * n, ValueError, f"{keyword}[0] must be {word}")]
        return [(None, ValueError, f"Expected a sequence for {keyword}"),
                ([good_value(base), "x"], ValueError, f"{keyword}[1] must be {word}")]
    # a handle of another kind
    other = handles["profile"] if kind == "libraries" else handles["libraries"]
    return [(other, TypeError, f"struct zrv_{kind}{' const' if const else ''} *")]


def check_values_reach(z, core, fn, row, release=None):
    """Calls fn by keyword with a distinct value for every argument and
    compares what each C parameter received."""
    args, flags = row
    items = parse(args)
    kwargs = {k: distinct_value(kind, i) for i, (k, kind, _, _) in enumerate(items)}
    if "E" in flags:
        core.fail_next(fn, 13, "scripted stop")
        with pytest.raises(z.ZorvaneError, match="^scripted stop$"):
            getattr(z, fn)(**kwargs)
    else:
        result = getattr(z, fn)(**kwargs)
        if release:
            release(result)
    assert core.calls(fn) == 1
    for keyword, kind, _, pos in items:
        for j, data in enumerate(expected_args(kind, kwargs[keyword]) or []):
            assert core.last_arg(fn, pos + j) == data, (keyword, pos + j)


def check_parser_refusals(z, core, fn, row):
    """An unknown keyword, a missing argument and one too many all fail in
    parsing."""
    args, flags = row
    kwargs = {k: good_value(kind) for k, kind, _, _ in parse(args)}
    with pytest.raises(TypeError):
        getattr(z, fn)(**kwargs, no_such_argument=1)
    with pytest.raises(TypeError):
        getattr(z, fn)(*kwargs.values(), None)
    if kwargs:
        first = next(iter(kwargs))
        del kwargs[first]
        with pytest.raises(TypeError, match=first):
            getattr(z, fn)(**kwargs)
    assert core.calls(fn) == 0


def check_argument_errors(z, core, rows, handles):
    """Each argument of each row spoilt in turn, by position: the message
    names the C position counted from the row, and the core is not reached.
    Returns how many cases were checked."""
    checked = 0
    for fn, (args, _) in rows.items():
        items = parse(args)
        for index, (keyword, kind, const, pos) in enumerate(items):
            for value, error, text in bad_values(kind, const, keyword, handles):
                message = (text if error is ValueError
                           else f"in method '{fn}', argument {pos} of type '{text}'")
                call = [good_value(k) for _, k, _, _ in items]
                call[index] = value
                with pytest.raises(error) as info:
                    getattr(z, fn)(*call)
                assert str(info.value) == message, (fn, keyword, value)
                assert core.calls(fn) == 0, fn
                checked += 1
    return checked


# ---- this table --------------------------------------------------------------

@pytest.fixture(scope="module")
def handles():
    import _zorvane as z
    made = make_handles(z)
    yield made
    free_handles(z, made)


def releaser(z, fn):
    """The _free call for what a _new function returned."""
    if fn == "zrv_sequence_db_window_new":
        return lambda h: z.zrv_sequence_db_window_free(h, None)
    if fn.endswith("_new"):
        return getattr(z, fn.removesuffix("_new") + "_free")
    return None


@pytest.mark.parametrize("fn", list(ROWS))
def test_values_reach_their_c_positions(z, core, fn):
    check_values_reach(z, core, fn, ROWS[fn], releaser(z, fn))


@pytest.mark.parametrize("fn", list(ROWS))
def test_parser_refusals(z, core, fn):
    check_parser_refusals(z, core, fn, ROWS[fn])


def test_argument_errors(z, core, handles):
    assert check_argument_errors(z, core, ROWS, handles) > 150


@pytest.mark.parametrize("fn, args, error, message", [
    ("zrv_sequence_db_chain_get", lambda db, wnd: (db, None, None, 1), TypeError,
     "in method 'zrv_sequence_db_chain_get', argument 1 of type 'int'"),
    ("zrv_sequence_db_window_free", lambda db, wnd: (None, wnd), TypeError,
     "in method 'zrv_sequence_db_window_free', argument 2 of type "
     "'struct zrv_sequence_db const *'"),
    ("zrv_profile_write_binary", lambda db, wnd: (None, None, db), TypeError,
     "in method 'zrv_profile_write_binary', argument 3 of type 'char const *'"),
    ("zrv_sequence_db_read", lambda db, wnd: (db, None, "a", "b", "c", 0, [5]), ValueError,
     "Expected a sequence of length 2 for minmax_db_seq_len; got 1"),
    ("zrv_sequence_db_read", lambda db, wnd: (db, None, "a", "b", "c", 0, [1, 2, 3]),
     ValueError, "Expected a sequence of length 2 for minmax_db_seq_len; got 3"),
    ("zrv_sequence_db_filter",
     lambda db, wnd: (db, None, ["x", 1.0], 1.0, "rr", 1, 1, "g", "c", 1), ValueError,
     "gap_penalties_1d[0] must be a number"),
])
def test_spec_examples(z, core, fn, args, error, message):
    db = z.zrv_sequence_db_new(None)
    wnd = z.zrv_sequence_db_window_new(db)
    try:
        with pytest.raises(error) as info:
            getattr(z, fn)(*args(db, wnd))
        assert str(info.value) == message
        assert core.calls(fn) == 0
    finally:
        z.zrv_sequence_db_window_free(wnd, db)
        z.zrv_sequence_db_free(db)


def search_args(**change):
    args = dict(sdb=None, aln=None, io=None, libs=None, search_randomizations=0,
                search_top_list=20, off_diagonal=100, overhang=0,
                gap_penalties_1d=[-900.0, -50.0], signif_cutoff=[4.0, 5.0], rr_file="rr",
                matrix_offset=0.0, fast_search_cutoff=1.0, data_file=0,
                search_group_list="grp", search_sort="LONGER", output="LONG",
                alignment_features="INDICES", seq_database_file="db", local_alignment=0,
                fast_search=0, window_size=1024)
    args.update(change)
    return args


def build_args(**change):
    args = dict(prf=None, sdb=None, libs=None, gap_penalties_1d=[-900.0, -50.0],
                matrix_offset=0.0, rr_file="rr", n_prof_iterations=3, max_aln_evalue=0.1,
                matrix_scaling_factor=0.0069, check_profile=1, output_scores=0,
                output_score_file=None, gaps_in_target=0, score_statistics=1,
                pssm_weights_type="HH1", write_pssm=0, pssm_file=None, window_size=512)
    args.update(change)
    return args


def scan_args(**change):
    args = dict(prf=None, pssmdb=None, libs=None, profile_list_file="list",
                matrix_offset=0.0, profile_format="TEXT", rr_file="rr",
                gap_penalties_1d=[-900.0, -50.0], matrix_scaling_factor=0.0069,
                max_aln_evalue=0.1, aln_base_filename="base", score_statistics=1,
                output_alignments=0, output_scores=0, output_score_file=None,
                pssm_weights_type="HH1", write_summary=0, summary_file=None,
                ccmatrix_offset=-200.0, score_type="CCMAT")
    args.update(change)
    return args


@pytest.mark.parametrize("fn, make, change, error, message", [
    ("zrv_sequence_db_search", search_args, dict(rr_file=3), TypeError,
     "in method 'zrv_sequence_db_search', argument 11 of type 'char const *'"),
    ("zrv_profile_build", build_args, dict(matrix_offset="0"), TypeError,
     "in method 'zrv_profile_build', argument 5 of type 'float'"),
    ("zrv_profile_scan", scan_args, dict(ccmatrix_offset=1e39), OverflowError,
     "in method 'zrv_profile_scan', argument 19 of type 'float'"),
    # the first bad argument is the one reported
    ("zrv_profile_scan", scan_args, dict(matrix_offset=-1e39, ccmatrix_offset="x"),
     OverflowError, "in method 'zrv_profile_scan', argument 5 of type 'float'"),
])
def test_long_rows_by_keyword(z, core, fn, make, change, error, message):
    with pytest.raises(error) as info:
        getattr(z, fn)(**make(**change))
    assert str(info.value) == message
    assert core.calls(fn) == 0


@pytest.mark.parametrize("fn, make", [
    ("zrv_sequence_db_search", search_args), ("zrv_profile_build", build_args),
    ("zrv_profile_scan", scan_args),
])
def test_float_arguments_accept_infinities_and_ints(z, core, fn, make):
    float_keys = [k for k, kind, _, _ in parse(ROWS[fn][0]) if kind == "float"]
    args = make(**{k: (float("inf") if i % 2 else 3) for i, k in enumerate(float_keys)})
    core.fail_next(fn, 7, "stop here")
    with pytest.raises(ValueError, match="^stop here$"):
        getattr(z, fn)(**args)
    assert core.calls(fn) == 1


def test_failed_conversion_frees_earlier_strings(z, core):
    # three long strings converted, then minmax_db_seq_len refused: repeated
    # many times, nothing of them may stay behind
    text = "s" * 20000
    db = z.zrv_sequence_db_new(None)

    def attempt():
        with pytest.raises(ValueError):
            z.zrv_sequence_db_read(db, None, text, text, text, 0, [1])

    for _ in range(50):
        attempt()
    before = c_heap_in_use()
    for _ in range(500):
        attempt()
    assert c_heap_in_use() - before < 2_000_000
    assert core.calls("zrv_sequence_db_read") == 0
    z.zrv_sequence_db_free(db)


@pytest.mark.parametrize("fn", [
    "zrv_sequence_db_code_get", "zrv_sequence_db_prottyp_get", "zrv_profile_code_get",
    "zrv_profile_prottyp_get",
])
def test_text_results(z, core, fn):
    f = getattr(z, fn)
    assert f(None, 0) is None
    core.set_out_strings(fn, "1abcA")
    assert f(None, 0) == "1abcA"
    # the core's own text is decoded with surrogate escapes
    core.set_out_strings(fn, b"x\xffy")
    assert f(None, 0) == "x\udcffy"
    assert core.calls(fn) == 3


@pytest.mark.parametrize("fn, args", [
    ("zrv_sequence_db_chain_get", (0, None, None, 1)),
    ("zrv_sequence_db_restype_get", (None, 0, 0)),
])
def test_int_results(z, core, fn, args):
    core.fill_outputs(fn)
    result = getattr(z, fn)(*args)
    assert result == 100 and type(result) is int


@pytest.mark.parametrize("code, error", [
    (6, IndexError), (8, "FileFormatError"), (3, EOFError), (20, "ZorvaneError"),
])
def test_core_failure_drops_the_result(z, core, code, error):
    error = getattr(z, error) if isinstance(error, str) else error
    core.fill_outputs("zrv_sequence_db_chain_get")
    core.fail_next("zrv_sequence_db_chain_get", code, "no such chain")
    with pytest.raises(error, match="^no such chain$"):
        z.zrv_sequence_db_chain_get(0, None, None, 1)
    # the error was consumed: the next call succeeds
    assert z.zrv_sequence_db_chain_get(0, None, None, 1) == 100


def test_status_without_error_record(z, core):
    core.fail_next("zrv_profile_code_set", 0, None)
    with pytest.raises(z.ZorvaneError, match="^INTERNAL error: Error code returned"):
        z.zrv_profile_code_set(None, 0, "x")


def test_new_handles_have_their_kinds(z, core):
    db = z.zrv_sequence_db_new(None)
    wnd = z.zrv_sequence_db_window_new(db)
    prf = z.zrv_profile_new(None)
    psm = z.zrv_pssmdbobj_new(None)
    try:
        for h in (db, wnd, prf, psm):
            assert h is not None
        # each handle passes where its kind is expected and nowhere else
        with pytest.raises(TypeError,
                           match="argument 1 of type 'struct zrv_sequence_db_window const"):
            z.zrv_sequence_db_code_get(db, 0)
        with pytest.raises(TypeError, match="argument 2 of type 'struct zrv_pssmdbobj const"):
            z.zrv_profile_scan(**scan_args(prf=prf, pssmdb=prf))
        core.fail_next("zrv_profile_scan", 13, "reached")
        with pytest.raises(z.ZorvaneError, match="reached"):
            z.zrv_profile_scan(**scan_args(prf=prf, pssmdb=psm))
        assert z.zrv_sequence_db_code_get(wnd, 0) is None
    finally:
        z.zrv_pssmdbobj_free(psm)
        z.zrv_profile_free(prf)
        z.zrv_sequence_db_window_free(wnd, db)
        z.zrv_sequence_db_free(db)


def test_binary_profiles_take_names_not_file_handles(z, core, libs, tmp_path):
    path = tmp_path / "f.txt"
    fh = z.zrv_file_open(str(path), "w")
    prf = z.zrv_profile_new(None)
    try:
        with pytest.raises(TypeError) as info:
            z.zrv_profile_write_binary(prf, libs, fh)
        assert str(info.value) == ("in method 'zrv_profile_write_binary', argument 3 of type "
                                   "'char const *'")
        assert core.calls("zrv_profile_write_binary") == 0
        # the text writer is the one that takes the handle
        z.zrv_profile_write_text(prf, libs, fh)
    finally:
        z.zrv_file_close(fh)
        z.zrv_profile_free(prf)
    assert path.read_text() == "zorvane-profile 1\ncounts 0 0\n"


# The stand-in keeps enough to show that values reach it in the right places.

def test_database_read_and_windows(z, core, tmp_path):
    path = tmp_path / "db.fasta"
    path.write_text(">one\nACDX\n>two\nAC\n>three\nACDEFGHIK\n>four\nWW*\n")
    libs = z.zrv_libraries_new(None)
    db = z.zrv_sequence_db_new(None)
    wnd = z.zrv_sequence_db_window_new(db)
    try:
        z.zrv_sequence_db_read(sdb=db, libs=libs, chains_list="all",
                               seq_database_file=str(path), seq_database_format="FASTA",
                               clean_sequences=1, minmax_db_seq_len=[2, 5])
        assert core.last_arg("zrv_sequence_db_read", 4) == str(path).encode()
        assert struct.unpack("2i", core.last_arg("zrv_sequence_db_read", 7)) == (2, 5)
        # "three" is too long; cleaning dropped the X of "one"
        assert z.zrv_sequence_db_chain_get(0, db, wnd, 1) == 1
        assert z.zrv_sequence_db_code_get(wnd, 0) == "one"
        assert [z.zrv_sequence_db_restype_get(wnd, 0, i) for i in range(4)] == [1, 2, 3, 0]
        assert z.zrv_sequence_db_chain_get(1, db, wnd, 5) == 2
        assert [z.zrv_sequence_db_code_get(wnd, i) for i in range(3)] == ["two", "four", None]
        assert z.zrv_sequence_db_restype_get(wnd, 1, 0) == 19  # W
        with pytest.raises(IndexError, match="chain 3 out of range"):
            z.zrv_sequence_db_chain_get(3, db, wnd, 1)
        with pytest.raises(OSError, match="not found"):
            z.zrv_sequence_db_read(db, libs, "all", str(tmp_path / "none"), "FASTA", 0, [0, 9])
    finally:
        z.zrv_sequence_db_window_free(wnd, db)
        z.zrv_sequence_db_free(db)
        z.zrv_libraries_free(libs)


def test_profile_codes_and_binary_files(z, core, tmp_path):
    libs = z.zrv_libraries_new(None)
    prf = z.zrv_profile_new(None)
    src, dst = tmp_path / "in.bin", tmp_path / "out.bin"
    src.write_text("zorvane-profile 1\ncounts 2 10\n1abc structureX\n- sequence\n")
    try:
        with pytest.raises(IndexError):
            z.zrv_profile_code_set(prf, 0, "1abc")  # no sequences yet
        z.zrv_profile_read_binary(prf=prf, libs=libs, file=str(src))
        assert [z.zrv_profile_code_get(prf, i) for i in range(3)] == ["1abc", None, None]
        assert z.zrv_profile_prottyp_get(prf, 1) == "sequence"
        z.zrv_profile_code_set(prf=prf, indx=1, code="2xyz")
        z.zrv_profile_prottyp_set(prf=prf, indx=0, prottyp="structureN")
        z.zrv_profile_write_binary(prf, libs, str(dst))
        assert dst.read_text().splitlines()[2:] == ["1abc structureN", "2xyz sequence"]
        garbage = tmp_path / "garbage.bin"
        garbage.write_bytes(b"\x00\x01 not a profile\n")
        with pytest.raises(z.FileFormatError, match="not a profile"):
            z.zrv_profile_read_binary(prf, libs, str(garbage))
    finally:
        z.zrv_profile_free(prf)
        z.zrv_libraries_free(libs)
