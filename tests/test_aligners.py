"""Alignment algorithms."""
import builtins
import random
import struct

import pytest

from conftest import c_heap_in_use
from test_alignments import check_function, h, i32, parse  # noqa: F401  (h is a fixture)

# Each function as Python sees it: flags, what it returns, and its arguments
# as "name: kind" in C order, output slots written where they stand.
FUNCTIONS = [
    ("zrv_align", "E", "None",
     "aln: alignment, libs: libraries const, off_diagonal: int, local_alignment: bool, "
     "matrix_offset: float, gap_penalties_1d: float[2], read_weights: bool, write_weights: "
     "bool, n_subopt: int, subopt_offset: float, weigh_sequences: bool, "
     "smooth_prof_weight: float, align_what: str, weights_type: str, input_weights_file: "
     "str, output_weights_file: str, rr_file: str, overhang: int, align_block: int, "
     "break_break_bonus: float"),
    ("zrv_align2d", "E", "None",
     "aln: alignment, io: io_data const, libs: libraries, overhang: int, align_block: int, "
     "rr_file: str, align_what: str, off_diagonal: int, max_gap_length: int, "
     "local_alignment: bool, matrix_offset: float, gap_penalties_1d: float[2], "
     "gap_penalties_2d: float[9], surftyp: int, fit: bool, fix_offsets: float[5], "
     "read_weights: bool, write_weights: bool, input_weights_file: str, "
     "output_weights_file: str, n_subopt: int, subopt_offset: float, read_profile: bool, "
     "input_profile_file: str, write_profile: bool, output_profile_file: str, "
     "weigh_sequences: bool, smooth_prof_weight: float, weights_type: str, "
     "break_break_bonus: float"),
    ("zrv_align3d", "E", "None",
     "aln: alignment, io: io_data const, libs: libraries, off_diagonal: int, overhang: "
     "int, local_alignment: bool, matrix_offset: float, gap_penalties_3d: float[2], fit: "
     "bool, fit_atoms: str, align3d_trf: bool, output: str, align3d_repeat: bool"),
    ("zrv_malign", "E", "None",
     "aln: alignment, libs: libraries const, rr_file: str, off_diagonal: int, "
     "local_alignment: bool, matrix_offset: float, overhang: int, align_block: int, "
     "gap_penalties_1d: float[2]"),
    ("zrv_malign3d", "E", "None",
     "aln: alignment, io: io_data const, libs: libraries, off_diagonal: int, overhang: "
     "int, local_alignment: bool, matrix_offset: float, gap_penalties_3d: float[2], fit: "
     "bool, fit_atoms: str, output: str, write_whole_pdb: bool, current_directory: bool, "
     "write_fit: bool, edit_file_ext: fstr[2]"),
    ("zrv_salign", "E", "[float, float]",
     "aln: alignment, io: io_data const, libs: libraries, residue_type2: str, no_ter: "
     "bool, overhang: int, off_diagonal: int, matrix_offset: float, gap_penalties_1d: "
     "float[2], gap_penalties_2d: float[9], gap_penalties_3d: float[2], feature_weights: "
     "float[6], rms_cutoff: float, fit: bool, surftyp: int, fit_on_first: bool, "
     "gap_function: bool, align_block: int, max_gap_length: int, align_what: str, "
     "read_weights: bool, write_weights: bool, input_weights_file: str, "
     "output_weights_file: str, weigh_sequences: bool, smooth_prof_weight: float, "
     "fix_offsets: float[5], substitution: bool, comparison_type: str, matrix_comparison: "
     "str, alignment_type: str, edit_file_ext: fstr[2], weights_type: str, [out float], "
     "similarity_flag: bool, bkgrnd_prblty_file: str, ext_tree_file: str, dendrogram_file: "
     "str, matrix_scaling_factor: float, auto_overhang: bool, overhang_factor: float, "
     "overhang_auto_limit: int, local_alignment: bool, improve_alignment: bool, fit_atoms: "
     "str, output: str, write_whole_pdb: bool, current_directory: bool, write_fit: bool, "
     "fit_pdbnam: bool, rr_file: str, n_subopt: int, subopt_offset: float, align3d_trf: "
     "bool, normalize_pp_scores: bool, gap_gap_score: float, gap_residue_score: float, "
     "[out float], nsegm: int, matrix_offset_3d: float, break_break_bonus: float"),
    ("zrv_alignment_consensus", "E", "None",
     "aln: alignment, libs: libraries const, align_block: int, gap_penalties_1d: float[2], "
     "read_weights: bool, write_weights: bool, weigh_sequences: bool, input_weights_file: "
     "str, output_weights_file: str, weights_type: str, smooth_prof_weight: float"),
    ("zrv_compare_structures", "E", "None",
     "aln: alignment, edat: energy_data const, io: io_data const, libs: libraries, "
     "compare_mode: int, fit: bool, fit_atoms: str, matrix_file: str, output: str, "
     "asgl_output: bool, refine_local: bool, rms_cutoffs: float[11], varatom: str"),
    ("zrv_compare_sequences", "E", "None",
     "aln: alignment const, mdl: model, libs: libraries const, rr_file: str, matrix_file: "
     "str, variability_file: str, max_gaps_match: int"),
    ("zrv_alignment_compare_with", "E", "float",
     "aln: alignment const, aln2: alignment const, [out float]"),
    ("zrv_segment_matching", "E", "None",
     "aln: alignment, libs: libraries const, rr_file: str, file: str, align_block: int, "
     "min_loop_length: int[], segment_shifts: int[], segment_growth_n: int[], "
     "segment_growth_c: int[], segment_cutoff: float, segment_report: int, root_name: str, "
     "file_id: str, file_ext: str"),
    ("zrv_id_table", "E", "None",
     "aln: alignment const, matrix_file: str"),
]

SALIGN = parse(next(r[3] for r in FUNCTIONS if r[0] == "zrv_salign"))


def f32(*values):
    return struct.pack(f"<{len(values)}f", *values)


def good_kwargs(fn, h):
    args = next(r[3] for r in FUNCTIONS if r[0] == fn)
    return {a.name: a.good(h) for a in parse(args) if a.name}


GAPS = [-1.25, -1.25]
# The aligners and comparisons the stand-in runs get two sequences and the
# options it knows: the values, and the result of the call.
REAL = {
    "zrv_align": (dict(align_what="BLOCK", align_block=1, gap_penalties_1d=GAPS), None),
    "zrv_align2d": (dict(align_what="BLOCK", align_block=1, gap_penalties_1d=GAPS), None),
    "zrv_salign": (dict(alignment_type="PROGRESSIVE", gap_penalties_1d=GAPS), [100.0, -1.0]),
    "zrv_alignment_compare_with": ({}, 100.0),
}


@pytest.mark.parametrize("fn, flags, returns, args", FUNCTIONS, ids=[r[0] for r in FUNCTIONS])
def test_function(z, core, h, fn, flags, returns, args):
    if fn in REAL:
        for _ in range(2):
            z.zrv_alignment_append_sequence(h.aln, "ACDEF", None)
    check_function(z, core, h, fn, flags, returns, args, REAL)


def distinct_salign_arguments(h):
    """A value for every argument that no other argument shares, with the
    bytes the core must see at the argument's C position."""
    values, seen = {}, {}
    for i, a in enumerate(SALIGN):
        if a.name is None:
            continue
        if a.base == "handle":
            v = h.aln if a.name == "aln" else None
            b = struct.pack("<Q", int(v) if v is not None else 0)
        elif a.base in ("int", "bool"):
            v = 1000 + i if a.base == "int" else -(2000 + i)
            b = i32(v)
        elif a.base == "float":
            v = i + 0.25
            b = f32(v)
        elif a.base == "str":
            v = f"text{i}"
            b = v.encode()
        elif a.base == "float[]":
            v = [i + j / 8 for j in range(a.length)]
            b = f32(*v)
        else:  # the two file extensions
            v = [".ab", ".cdef"]
            b = b".ab  .cdef"
        values[a.name], seen[a.cpos] = v, b
    return values, seen


def test_salign_takes_all_59_arguments_by_keyword_in_any_order(z, core, h):
    values, expected = distinct_salign_arguments(h)
    assert len(values) == 59
    names = list(values)
    random.Random(59).shuffle(names)
    core.fill_outputs("zrv_salign")
    result = z.zrv_salign(**{n: values[n] for n in names})
    assert result == [1.5, 2.5]
    assert core.calls("zrv_salign") == 1
    got = {pos: core.last_arg("zrv_salign", pos) for pos in expected}
    assert got == expected
    assert core.last_arg("zrv_salign", 33) == i32(5)  # the extensions' width


def test_salign_positions_of_the_long_list(z, core, h):
    pos = {a.name: a.cpos for a in SALIGN}
    outputs = [a.cpos for a in SALIGN if a.name is None]
    assert (pos["aln"], pos["io"], pos["libs"]) == (1, 2, 3)
    assert [pos[k] for k in ("gap_penalties_1d", "gap_penalties_2d", "gap_penalties_3d",
                             "feature_weights", "fix_offsets")] == [9, 10, 11, 12, 27]
    assert [pos[k] for k in ("edit_file_ext", "weights_type", "similarity_flag",
                             "gap_residue_score", "nsegm", "matrix_offset_3d",
                             "break_break_bonus")] == [32, 34, 36, 58, 60, 61, 62]
    assert outputs == [35, 59]
    values, _ = distinct_salign_arguments(h)
    with pytest.raises(ValueError, match="2 are needed"):  # the alignment is empty
        z.zrv_salign(*values.values())
    assert core.last_arg("zrv_salign", 62) == f32(values["break_break_bonus"])
    assert core.last_arg("zrv_salign", 61) == f32(values["matrix_offset_3d"])
    assert core.last_arg("zrv_salign", 60) == i32(values["nsegm"])
    assert core.last_arg("zrv_salign", 36) == i32(values["similarity_flag"])


def test_salign_with_58_arguments_fails_in_the_parser(z, core, h):
    kwargs = good_kwargs("zrv_salign", h)
    with pytest.raises(TypeError, match="zrv_salign"):
        z.zrv_salign(*list(kwargs.values())[:58])
    del kwargs["nsegm"]
    with pytest.raises(TypeError, match="nsegm"):
        z.zrv_salign(**kwargs)
    assert core.calls("zrv_salign") == 0


@pytest.mark.parametrize("code, exc", [(10, "StatisticsError"), (7, "ValueError")])
def test_salign_failure_returns_nothing(z, core, h, code, exc):
    core.fill_outputs("zrv_salign")
    core.fail_next("zrv_salign", code, "no alignment possible")
    cls = getattr(z, exc, None) or getattr(builtins, exc)
    with pytest.raises(cls, match="^no alignment possible$"):
        z.zrv_salign(**good_kwargs("zrv_salign", h))
    assert z.zrv_salign(**good_kwargs("zrv_salign", h)) == [1.5, 2.5]


@pytest.mark.parametrize("fn, keyword, value, exc, message", [
    ("zrv_salign", "break_break_bonus", "0.5", TypeError,
     "in method 'zrv_salign', argument 62 of type 'float'"),
    ("zrv_salign", "break_break_bonus", 1e39, OverflowError,
     "in method 'zrv_salign', argument 62 of type 'float'"),
    ("zrv_align3d", "output", 5, TypeError,
     "in method 'zrv_align3d', argument 12 of type 'char const *'"),
    ("zrv_alignment_compare_with", "aln", "model", TypeError,
     "in method 'zrv_alignment_compare_with', argument 1 of type 'struct zrv_alignment const *'"),
    ("zrv_alignment_compare_with", "aln2", "model", TypeError,
     "in method 'zrv_alignment_compare_with', argument 2 of type 'struct zrv_alignment const *'"),
    ("zrv_compare_structures", "varatom", 1, TypeError,
     "in method 'zrv_compare_structures', argument 13 of type 'char const *'"),
    ("zrv_segment_matching", "segment_cutoff", "1", TypeError,
     "in method 'zrv_segment_matching', argument 14 of type 'float'"),
    ("zrv_salign", "gap_penalties_2d", [1, 2, 3], ValueError,
     "Expected a sequence of length 9 for gap_penalties_2d; got 3"),
    ("zrv_align2d", "gap_penalties_2d", [1, 2, 3], ValueError,
     "Expected a sequence of length 9 for gap_penalties_2d; got 3"),
    ("zrv_salign", "gap_penalties_2d", 1.0, ValueError,
     "Expected a sequence for gap_penalties_2d"),
    ("zrv_align", "gap_penalties_1d", [1, 2, 3], ValueError,
     "Expected a sequence of length 2 for gap_penalties_1d; got 3"),
    ("zrv_compare_structures", "rms_cutoffs", [1.0] * 10, ValueError,
     "Expected a sequence of length 11 for rms_cutoffs; got 10"),
    ("zrv_salign", "edit_file_ext", ".ext", ValueError,
     "Expected a sequence for edit_file_ext"),
    ("zrv_malign3d", "edit_file_ext", ".ext", ValueError,
     "Expected a sequence for edit_file_ext"),
    ("zrv_malign3d", "edit_file_ext", [".a", ".b", ".c"], ValueError,
     "Expected a sequence of length 2 for edit_file_ext; got 3"),
    ("zrv_salign", "feature_weights", [1, 0, "x", 0, 0, 0], ValueError,
     "feature_weights[2] must be a number"),
    ("zrv_segment_matching", "segment_shifts", [1, 2.5], ValueError,
     "segment_shifts[1] must be an integer"),
])
def test_argument_messages(z, core, h, fn, keyword, value, exc, message):
    kwargs = good_kwargs(fn, h)
    kwargs[keyword] = h.mdl if value == "model" else value
    with pytest.raises(exc) as info:
        getattr(z, fn)(**kwargs)
    assert str(info.value) == message
    assert core.calls(fn) == 0


def test_rms_cutoffs_takes_eleven_numbers(z, core, h):
    kwargs = good_kwargs("zrv_compare_structures", h)
    kwargs["rms_cutoffs"] = [0.5 * k for k in range(10)] + [7]
    z.zrv_compare_structures(**kwargs)
    assert core.last_arg("zrv_compare_structures", 12) == f32(*kwargs["rms_cutoffs"])


def test_edit_file_ext_passes_two_entries_and_their_width(z, core, h):
    kwargs = good_kwargs("zrv_malign3d", h)
    kwargs["edit_file_ext"] = (".pdb", "_fit.pdb")
    z.zrv_malign3d(**kwargs)
    assert core.last_arg("zrv_malign3d", 15) == b".pdb    _fit.pdb"
    assert core.last_arg("zrv_malign3d", 16) == i32(8)


def test_segment_matching_takes_lone_integers(z, core, h):
    kwargs = good_kwargs("zrv_segment_matching", h)
    kwargs.update(min_loop_length=4, segment_shifts=-3, segment_growth_n=0,
                  segment_growth_c=[2, 1])
    z.zrv_segment_matching(**kwargs)
    got = [core.last_arg("zrv_segment_matching", p) for p in range(6, 14)]
    assert got == [i32(4), i32(1), i32(-3), i32(1), i32(0), i32(1), i32(2, 1), i32(2)]
    assert core.last_arg("zrv_segment_matching", 14) == f32(1.25)


def test_compare_with_returns_a_bare_float(z, core, h):
    core.fill_outputs("zrv_alignment_compare_with")
    result = z.zrv_alignment_compare_with(aln2=h.aln, aln=h.aln)
    assert result == 1.5 and type(result) is float
    core.fail_next("zrv_alignment_compare_with", 11, "lengths differ")
    with pytest.raises(z.SequenceMismatchError, match="^lengths differ$"):
        z.zrv_alignment_compare_with(h.aln, h.aln)


def test_salign_frees_what_it_converted_when_a_late_argument_fails(z, core, h):
    kwargs = good_kwargs("zrv_salign", h)
    kwargs["break_break_bonus"] = "late"

    def failing_calls(n):
        for _ in range(n):
            with pytest.raises(TypeError, match="argument 62"):
                z.zrv_salign(**kwargs)

    failing_calls(200)
    before = c_heap_in_use()
    failing_calls(3000)
    # Each call copies 16 strings and builds 6 arrays before it fails.
    assert c_heap_in_use() - before < 3000 * 16
    assert core.calls("zrv_salign") == 0
