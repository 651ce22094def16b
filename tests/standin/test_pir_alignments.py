"""Alignments through the module: PIR files read and written, sequences and
models appended, the aligners, comparisons and the records' texts."""
import io
import math

import pytest

from support import heap_growth
from structure_helpers import PEPTIDE, read

GAPS = [-8.0, -1.0]

PIR = """C; two entries
C; the second has two chains

>P1;first
sequence:first.pdb:1:A:20:A:the first:made up:-1.00:-1.00
ACDEFGHIKL
MNPQRSTVWY*

>P1;second
structureX:second.pdb:5:B:24:C:the second::2.50:0.19
ACDEFG--HIK/LMNPQRSTVWY
*
"""


def open_text(z, text):
    return z.zrv_file_open_python(io.StringIO(text))


def read_pir(z, aln, text, libs=None, codes="all", files=(), remove_gaps=0):
    fh = open_text(z, text)
    try:
        return z.zrv_alignment_read(aln, None, libs, codes, list(files), fh, remove_gaps, "PIR", 0)
    finally:
        z.zrv_file_close(fh)


def write_pir(z, aln, libs=None):
    out = io.StringIO()
    fh = z.zrv_file_open_python(out)
    try:
        z.zrv_alignment_write(aln, libs, fh, "PIR", "", 75, 0)
    finally:
        z.zrv_file_close(fh)
    return out.getvalue()


def rows(z, aln, libs=None):
    """Each sequence as its residue codes at each position, '-' for a gap,
    read from the alignment table and the residue types."""
    table, out = z.zrv_alignment_ialn_get(aln), []
    for s in range(z.zrv_alignment_nseq_get(aln)):
        types = z.zrv_sequence_irestyp_get(z.zrv_alignment_sequence_get(aln, s))
        text = ""
        for pos in range(z.zrv_alignment_naln_get(aln)):
            r = z.zrv_int2_get(table, pos, s)
            text += "-" if r < 0 else z.zrv_residue_code_from_type(z.zrv_int1_get(types, r), libs)
        out.append(text)
    return out


def sequences(z, aln, *texts, libs=None):
    for t in texts:
        z.zrv_alignment_append_sequence(aln, t, libs)


def align(z, aln, libs=None, local=0, what="BLOCK", block=1, gaps=GAPS):
    z.zrv_align(aln, libs, 0, local, 0.0, gaps, 0, 0, 0, 0.0, 0, 0.0, what, "", "", "", "", 0,
                block, 0.0)


def entry(z, aln, i):
    """What the records of sequence i hold besides its residues."""
    seq, a = z.zrv_alignment_sequence_get(aln, i), z.zrv_alignment_alnsequence_get(aln, i)
    return dict(code=z.zrv_alnsequence_codes_get(a), file=z.zrv_alnsequence_atom_files_get(a),
                type=z.zrv_sequence_prottyp_get(seq), name=z.zrv_sequence_name_get(seq),
                source=z.zrv_sequence_source_get(seq),
                resol=round(z.zrv_sequence_resol_get(seq), 2),
                rfactr=round(z.zrv_sequence_rfactr_get(seq), 2),
                range=(z.zrv_sequence_rng_get(seq, 0), z.zrv_sequence_rng_get(seq, 1)))


def segments(z, aln, i):
    seq = z.zrv_alignment_sequence_get(aln, i)
    first, last = z.zrv_sequence_iress1_get(seq), z.zrv_sequence_iress2_get(seq)
    return [(z.zrv_sequence_segid_get(seq, s), z.zrv_int1_get(first, s), z.zrv_int1_get(last, s))
            for s in range(z.zrv_sequence_nseg_get(seq))]


def comments(z, aln):
    return [z.zrv_alignment_comment_get(aln, i) for i in range(z.zrv_alignment_ncomment_get(aln))]


# ---- reading ------------------------------------------------------------------------

def test_a_pir_file_is_read_into_the_records(z, aln, libs):
    assert read_pir(z, aln, PIR, libs) == 2
    assert rows(z, aln, libs) == ["ACDEFGHIKLMNPQRSTVWY---", "ACDEFG--HIK-LMNPQRSTVWY"]
    assert entry(z, aln, 0) == dict(code="first", file="first.pdb", type="sequence",
                                    name="the first", source="made up", resol=-1.0,
                                    rfactr=-1.0, range=("1", "20"))
    assert entry(z, aln, 1) == dict(code="second", file="second.pdb", type="structureX",
                                    name="the second", source="", resol=2.5, rfactr=0.19,
                                    range=("5", "24"))
    assert segments(z, aln, 0) == [("A", 0, 19)]
    assert segments(z, aln, 1) == [("B", 0, 8), ("C", 9, 19)]
    assert comments(z, aln) == ["two entries", "the second has two chains"]
    assert [z.zrv_alignment_find_code(aln, c) for c in ("first", "second", "third", "")] == \
        [0, 1, -1, -1]
    # each residue knows its position
    inverse = z.zrv_alignment_invaln_get(aln)
    assert [z.zrv_int2_get(inverse, r, 1) for r in (5, 6, 8, 9)] == [5, 8, 10, 12]


def test_align_codes_choose_entries_and_atom_files_replace_theirs(z, aln, libs):
    assert read_pir(z, aln, PIR, libs, codes=["second"], files=["mine.pdb"]) == 1
    assert entry(z, aln, 0)["code"] == "second" and entry(z, aln, 0)["file"] == "mine.pdb"
    with pytest.raises(IndexError, match="no entry 'third' in file '.stream.'"):
        read_pir(z, aln, PIR, libs, codes=["first", "third"])
    with pytest.raises(ValueError, match="1 atom files given for 2 entries"):
        read_pir(z, aln, PIR, libs, files=["one.pdb"])
    # the failed reads left the alignment as it was
    assert z.zrv_alignment_nseq_get(aln) == 1 and entry(z, aln, 0)["file"] == "mine.pdb"


def test_remove_gaps_drops_positions_where_every_sequence_has_a_gap(z, aln, libs):
    text = ">P1;a\nsequence:a::::::::\nAC--DE*\n>P1;b\nsequence:b::::::::\nA---DE*\n"
    read_pir(z, aln, text, libs)
    assert rows(z, aln, libs) == ["AC--DE", "A---DE"]
    read_pir(z, aln, text, libs, remove_gaps=1)
    assert rows(z, aln, libs) == ["ACDE", "A-DE"]


BROKEN = [
    ("outside", "stray text\n>P1;a\nsequence:a\nAC*\n", 1,
     "text outside an entry (an entry starts with '>XX;code')"),
    ("description", ">P1;a\nACDE*\n", 2, "an entry without its description line"),
    ("code", ">P1;a\nsequence:a\nACJDE*\n", 3, "unknown residue code 'J'"),
    ("unended", ">P1;a\nsequence:a\nACDE\n>P1;b\nsequence:b\nAC*\n", 4,
     "an entry not ended by '*'"),
    ("end of file", ">P1;a\nsequence:a\nACDE\n\n", 4, "the file ends before the entry's '*'"),
    ("resolution", ">P1;a\nsequence:a:::::::high:\nAC*\n", 2,
     "a resolution or R factor that is not a number"),
    ("header", "P1;a\nsequence:a\nAC*\n", 1,
     "text outside an entry (an entry starts with '>XX;code')"),
]


@pytest.mark.parametrize("what, text, line, message", BROKEN, ids=[b[0] for b in BROKEN])
def test_a_malformed_entry_names_its_line_and_leaves_the_alignment(z, aln, libs, what, text,
                                                                   line, message):
    read_pir(z, aln, PIR, libs)
    before = rows(z, aln, libs)
    with pytest.raises(z.FileFormatError) as info:
        read_pir(z, aln, PIR + text, libs)
    assert str(info.value) == (f"zrv_alignment_read: (stream), line {PIR.count(chr(10)) + line}: "
                               f"{message}")
    assert rows(z, aln, libs) == before and comments(z, aln)[0] == "two entries"


@pytest.mark.parametrize("call, exc, message", [
    (lambda z, aln, fh: z.zrv_alignment_read(aln, None, None, "all", [], fh, 0, "FASTA", 0),
     ValueError, "zrv_alignment_read: unknown alignment format 'FASTA' (only PIR is known)"),
    (lambda z, aln, fh: z.zrv_alignment_read(aln, None, None, "all", [], None, 0, "PIR", 0),
     ValueError, "zrv_alignment_read: no file given"),
    (lambda z, aln, fh: z.zrv_alignment_read_one(None, fh, None, None, 0, "PIR", 0),
     ValueError, "zrv_alignment_read_one: no alignment given"),
    (lambda z, aln, fh: z.zrv_alignment_write(aln, None, fh, "PAP", "", 75, 0),
     ValueError, "zrv_alignment_write: unknown alignment format 'PAP' (only PIR is known)"),
    (lambda z, aln, fh: z.zrv_alignment_append_sequence(aln, "ACx", None),
     ValueError, "zrv_alignment_append_sequence: unknown residue code 'x'"),
    (lambda z, aln, fh: z.zrv_alignment_append_sequence(aln, None, None),
     ValueError, "zrv_alignment_append_sequence: no sequence given"),
])
def test_records_formats_and_codes_are_checked(z, aln, call, exc, message):
    fh = open_text(z, PIR)
    try:
        with pytest.raises(exc) as info:
            call(z, aln, fh)
    finally:
        z.zrv_file_close(fh)
    assert str(info.value) == message
    assert z.zrv_alignment_nseq_get(aln) == 0


def test_read_one_reads_one_entry_at_a_time(z, aln, libs):
    fh = open_text(z, PIR + ">P1;third\nsequence:third::::::::\nWWW*\n")
    try:
        got = []
        while z.zrv_alignment_read_one(aln, fh, None, libs, 0, "PIR", 0):
            got.append((entry(z, aln, 0)["code"], rows(z, aln, libs)))
            assert z.zrv_alignment_nseq_get(aln) == 1
    finally:
        z.zrv_file_close(fh)
    assert got == [("first", ["ACDEFGHIKLMNPQRSTVWY"]), ("second", ["ACDEFG--HIK-LMNPQRSTVWY"]),
                   ("third", ["WWW"])]
    assert z.zrv_alignment_nseq_get(aln) == 0


# ---- writing ------------------------------------------------------------------------

def test_written_pir_reads_back_to_the_same_alignment(z, aln, libs, tmp_path):
    read_pir(z, aln, PIR, libs)
    text = write_pir(z, aln, libs)
    assert text.startswith("C; two entries\nC; the second has two chains\n\n>P1;first\n"
                           "sequence:first.pdb:1:A:20:A:the first:made up:-1.00:-1.00\n"
                           "ACDEFGHIKLMNPQRSTVWY---*\n\n>P1;second\n"
                           "structureX:second.pdb:5:B:24:C:the second::2.50:0.19\n"
                           "ACDEFG--HIK/LMNPQRSTVWY*\n")
    path = tmp_path / "back.pir"
    fh = z.zrv_file_open(str(path), "w")
    z.zrv_alignment_write(aln, libs, fh, "PIR", "", 75, 0)
    z.zrv_file_close(fh)
    again = z.zrv_alignment_new(None)
    try:
        fh = z.zrv_file_open(str(path), "r")
        z.zrv_alignment_read(again, None, libs, "all", [], fh, 0, "PIR", 0)
        z.zrv_file_close(fh)
        assert rows(z, again, libs) == rows(z, aln, libs)
        assert [entry(z, again, i) for i in (0, 1)] == [entry(z, aln, i) for i in (0, 1)]
        assert segments(z, again, 1) == segments(z, aln, 1)
        assert comments(z, again) == comments(z, aln)
    finally:
        z.zrv_alignment_free(again)


def test_long_sequences_are_written_in_lines_of_75(z, aln, libs):
    sequences(z, aln, "ACDEFGHIKLMNPQRSTVWY" * 8, libs=libs)
    body = write_pir(z, aln, libs).splitlines()[2:]
    assert [len(line) for line in body] == [75, 75, 11, 0]
    assert "".join(body) == "ACDEFGHIKLMNPQRSTVWY" * 8 + "*"


def test_a_chain_break_without_a_gap_gets_its_own_position(z, aln, libs):
    # the aligner leaves no gap between the chains of the second sequence:
    # the file takes a position for the break in every sequence
    sequences(z, aln, "ACDEFGHIKL", "ACDEF/GHIKL", libs=libs)
    align(z, aln, libs)
    assert rows(z, aln, libs) == ["ACDEFGHIKL", "ACDEFGHIKL"]
    text = write_pir(z, aln, libs)
    assert "ACDEF-GHIKL*" in text and "ACDEF/GHIKL*" in text
    again = z.zrv_alignment_new(None)
    try:
        read_pir(z, again, text, libs)
        assert segments(z, again, 1) == segments(z, aln, 1) == [("", 0, 4), ("", 5, 9)]
        assert write_pir(z, again, libs) == text
    finally:
        z.zrv_alignment_free(again)


# ---- appending ------------------------------------------------------------------------

def test_appended_sequences_and_models(z, aln, model, libs):
    read(z, model, path=PEPTIDE, libs=libs)
    sequences(z, aln, "AC-DE", libs=libs)
    z.zrv_alignment_append_model(aln, model, libs, "peptide.pdb", "pep")
    assert rows(z, aln, libs) == ["AC-DE-----", "GASVTCLDFK"]
    assert z.zrv_alignment_find_code(aln, "pep") == 1
    assert z.zrv_alnsequence_codes_get(z.zrv_alignment_alnsequence_get(aln, 0)) is None
    assert [z.zrv_alnsequence_has_structure(aln, i) for i in (0, 1, 2)] == [False, True, False]
    struc = z.zrv_alignment_structure_get(aln, 1)
    assert z.zrv_coordinates_natm_get(z.zrv_structure_cd_get(struc)) == 72
    assert segments(z, aln, 1) == [("A", 0, 9)]
    assert entry(z, aln, 1)["range"] == ("1", "10")


# ---- aligning ---------------------------------------------------------------------------

@pytest.mark.parametrize("first, second, expected", [
    # a deletion in the second sequence: one gap where the residues are missing
    ("ACDEFGHIKLMNPQRSTVWY", "ACDEFGLMNPQRSTVWY",
     ["ACDEFGHIKLMNPQRSTVWY", "ACDEFG---LMNPQRSTVWY"]),
    # an insertion in the second
    ("WCHMYKDE", "WCHMPPPYKDE", ["WCHM---YKDE", "WCHMPPPYKDE"]),
    # a substitution costs less than two gaps
    ("KWMHYCF", "KWMAYCF", ["KWMHYCF", "KWMAYCF"]),
    # the residues already aligned are realigned
    ("AC-DE", "A--CDE", ["ACDE", "ACDE"]),
])
def test_global_alignment_of_two_sequences(z, aln, libs, first, second, expected):
    sequences(z, aln, first, second, libs=libs)
    align(z, aln, libs)
    assert rows(z, aln, libs) == expected


def test_one_long_gap_is_preferred_to_several(z, aln, libs):
    # two residues of the first stand against gaps; with affine penalties
    # the gaps lie together, next to the C, and every W meets a W
    sequences(z, aln, "WCWWWW", "WWWW", libs=libs)
    align(z, aln, libs, gaps=[-8.0, -0.5])
    first, second = rows(z, aln, libs)
    assert second.count("-") == 2 and "--" in second
    assert all(p == q for p, q in zip(first, second) if q != "-")


def test_local_alignment_finds_a_motif(z, aln, libs):
    sequences(z, aln, "PPPPPPWCHWYMKPPPPPP", "DDDWCHWYMKEEE", libs=libs)
    align(z, aln, libs, local=1)
    first, second = rows(z, aln, libs)
    pairs = [(p, q) for p, q in zip(first, second) if p != "-" and q != "-"]
    assert pairs == list(zip("WCHWYMK", "WCHWYMK"))
    # what lies outside the motif stands against gaps
    assert first.replace("-", "") == "PPPPPPWCHWYMKPPPPPP"
    assert second.replace("-", "") == "DDDWCHWYMKEEE"
    # a global alignment would align the flanks too
    align(z, aln, libs, local=0)
    assert sum(p != "-" and q != "-" for p, q in zip(*rows(z, aln, libs))) > 7


def test_groups_keep_their_own_alignment(z, aln, libs):
    sequences(z, aln, "ACDEFGHIK", "ACDEF-HIK", "CDEFGH", libs=libs)
    align(z, aln, libs, what="BLOCK", block=2)
    got = rows(z, aln, libs)
    assert got[:2] == ["ACDEFGHIK", "ACDEF-HIK"]
    assert got[2] == "-CDEFGH--"
    align(z, aln, libs, what="LAST")
    assert rows(z, aln, libs) == got


@pytest.mark.parametrize("kw, texts, exc, message", [
    ({}, ["ACDE"], ValueError, "the alignment holds 1 sequences, 2 are needed"),
    ({"what": "PROFILE"}, ["AC", "AC"], ValueError, "unknown align_what 'PROFILE'"),
    ({"block": 2}, ["AC", "AC"], IndexError, "align_block 2 out of range for 2 sequences"),
    ({"block": -1}, ["AC", "AC"], IndexError, "align_block -1 out of range"),
    # penalties: none may be positive, however small, nor infinite or NaN
    *[({"gaps": gaps}, ["AC", "AC"], ValueError,
       f"gap penalties must be finite and not positive, not ({shown})")
      for gaps, shown in [([8.0, -1.0], "8, -1"), ([0.5, -1.0], "0.5, -1"),
                          ([-6.0, 0.25], "-6, 0.25"), ([math.nan, -1.0], "nan, -1"),
                          ([-math.inf, -1.0], "-inf, -1"), ([-6.0, math.inf], "-6, inf")]],
])
def test_the_aligner_refuses_what_it_cannot_do(z, aln, libs, kw, texts, exc, message):
    sequences(z, aln, *texts, libs=libs)
    before = rows(z, aln, libs)
    with pytest.raises(exc) as info:
        align(z, aln, libs, **kw)
    assert message in str(info.value)
    assert rows(z, aln, libs) == before


def test_long_identical_sequences_align_without_gaps(z, aln, libs):
    text = "MKTAYIAKQRQISFVKSHFSRQ" * 45
    sequences(z, aln, text, text[:500] + "W" + text[500:], libs=libs)
    align(z, aln, libs)
    first, second = rows(z, aln, libs)
    assert first.count("-") == 1 and second.count("-") == 0
    assert first.replace("-", "") == text


def salign(z, aln, libs, alignment_type="PROGRESSIVE", local=0, gaps=GAPS):
    args = dict(
        aln=aln, io=None, libs=libs, residue_type2="", no_ter=0, overhang=0, off_diagonal=0,
        matrix_offset=0.0, gap_penalties_1d=gaps, gap_penalties_2d=[0.0] * 9,
        gap_penalties_3d=[0.0, 0.0], feature_weights=[1.0] + [0.0] * 5, rms_cutoff=3.5, fit=1,
        surftyp=1, fit_on_first=0, gap_function=0, align_block=1, max_gap_length=20,
        align_what="BLOCK", read_weights=0, write_weights=0, input_weights_file="",
        output_weights_file="", weigh_sequences=0, smooth_prof_weight=10.0,
        fix_offsets=[0.0] * 5, substitution=0, comparison_type="MAT", matrix_comparison="CC",
        alignment_type=alignment_type, edit_file_ext=[".pdb", "_fit.pdb"], weights_type="SIMILAR",
        similarity_flag=0, bkgrnd_prblty_file="", ext_tree_file="", dendrogram_file="",
        matrix_scaling_factor=1.0, auto_overhang=0, overhang_factor=0.4, overhang_auto_limit=60,
        local_alignment=local, improve_alignment=1, fit_atoms="CA", output="", write_whole_pdb=0,
        current_directory=1, write_fit=0, fit_pdbnam=1, rr_file="", n_subopt=0,
        subopt_offset=0.0, align3d_trf=0, normalize_pp_scores=0, gap_gap_score=0.0,
        gap_residue_score=0.0, nsegm=2, matrix_offset_3d=-0.1, break_break_bonus=0.0)
    return z.zrv_salign(**args)


def test_salign_gives_identity_and_deviation_after_the_fit(z, aln, model, model2, libs):
    read(z, model, path=PEPTIDE, libs=libs)
    read(z, model2, path=PEPTIDE, libs=libs, segment=["3:A", "LAST:"])
    ca = z.zrv_residue_find_atom(z.zrv_model_cd_get(model2), z.zrv_model_seq_get(model2), 4, "CA")
    z.zrv_selection_translate(model2, [ca], [0.0, 0.0, 0.9])
    z.zrv_selection_rotate_axis(model2, z.zrv_selection_all(model2), [0, 1, 1], 30.0)
    z.zrv_alignment_append_model(aln, model, libs, "a", "a")
    z.zrv_alignment_append_model(aln, model2, libs, "b", "b")
    identity, rms = salign(z, aln, libs)
    assert rows(z, aln, libs) == ["GASVTCLDFK", "--SVTCLDFK"]
    assert identity == 100.0
    # one of eight CA atoms moved by 0.9 A: the fit spreads it out
    assert 0.2 < rms < 0.9 / 8 ** 0.5 + 1e-3
    # a third sequence is aligned to the first two together
    sequences(z, aln, "GASVKK", libs=libs)
    assert salign(z, aln, libs, "TREE")[0] == 100.0
    third = rows(z, aln, libs)[2]
    assert third.startswith("GASV") and third.endswith("K") and third.replace("-", "") == "GASVKK"


def test_salign_without_structures_and_its_refusals(z, aln, libs):
    sequences(z, aln, "ACDEFGHIKL", "ACDEWGHIKL", libs=libs)
    assert salign(z, aln, libs, "PAIRWISE") == [90.0, -1.0]
    sequences(z, aln, "ACD", libs=libs)
    with pytest.raises(ValueError, match="alignment_type 'PAIRWISE'"):
        salign(z, aln, libs, "PAIRWISE")
    with pytest.raises(ValueError, match="alignment_type 'STAR'"):
        salign(z, aln, libs, "STAR")
    with pytest.raises(ValueError, match="gap penalties"):
        salign(z, aln, libs, gaps=[1.0, 1.0])


@pytest.fixture
def aln2(z):
    other = z.zrv_alignment_new(None)
    yield other
    z.zrv_alignment_free(other)


@pytest.mark.parametrize("mine, theirs, agree, back", [
    (["ACDEF", "ACDEF"], ["ACDEF", "ACDEF"], 100.0, 100.0),
    # of five pairs three are the other's too; the other's three are all ours
    (["ACDEF", "ACDEF"], ["ACD--EF", "ACDEF--"], 60.0, 100.0),
    # every residue one position off: no pair agrees
    (["ACDEFGHIKL", "ACDEFGHIKL"], ["ACDEFGHIKL-", "-ACDEFGHIKL"], 0.0, 0.0),
])
def test_compare_with_measures_how_many_aligned_pairs_agree(z, aln, aln2, libs, mine, theirs,
                                                            agree, back):
    sequences(z, aln, *mine, libs=libs)
    sequences(z, aln2, *theirs, libs=libs)
    assert z.zrv_alignment_compare_with(aln, aln2) == agree
    assert z.zrv_alignment_compare_with(aln2, aln) == back


def test_compare_with_needs_the_same_sequences_aligned(z, aln, aln2, libs):
    sequences(z, aln, "ACDEF", "ACDEF", libs=libs)
    sequences(z, aln2, "ACDEF", "ACDEW", libs=libs)
    with pytest.raises(z.SequenceMismatchError, match="not hold the same sequences"):
        z.zrv_alignment_compare_with(aln, aln2)
    z.zrv_alignment_clear(aln2)
    with pytest.raises(ValueError, match="2 are needed"):
        z.zrv_alignment_compare_with(aln2, aln)
    sequences(z, aln2, "AC--", "--DE", libs=libs)
    with pytest.raises(ValueError, match="aligns no residues"):
        z.zrv_alignment_compare_with(aln2, aln2)


def test_describe_logs_the_sequences_and_their_identity(z, aln, libs, capfd):
    read_pir(z, aln, PIR, libs)
    z.zrv_alignment_describe(aln, None, libs)
    out = capfd.readouterr().out
    assert "Alignment of 2 sequences, 23 positions" in out
    assert "first" in out and "second" in out and "2 chains" in out
    pairs = [(p, q) for p, q in zip(*rows(z, aln, libs)) if "-" not in (p, q)]
    same = sum(p == q for p, q in pairs)
    assert f"0-1: {len(pairs)} aligned positions, {100 * same / len(pairs):.1f}% identical" in out
    assert (len(pairs), same) == (17, 6)


# ---- texts of the records ------------------------------------------------------------

def test_comments_round_trip_and_their_count_grows(z, aln):
    assert comments(z, aln) == []
    z.zrv_alignment_ncomment_set(aln, 2)
    assert comments(z, aln) == ["", ""]
    long = "a comment longer than any before it"
    z.zrv_alignment_comment_set(aln, 1, long)
    z.zrv_alignment_comment_set(aln, 0, "short")
    z.zrv_alignment_comment_set(aln, 2, "past the count: ignored")
    assert comments(z, aln) == ["short", long]
    # a comment holds at most 64 characters
    z.zrv_alignment_comment_set(aln, 1, "x" * 63 + "yz")
    assert comments(z, aln) == ["short", "x" * 63 + "y"]
    assert z.zrv_alignment_comment_get(aln, 2) is None
    z.zrv_alignment_ncomment_set(aln, 1)
    assert comments(z, aln) == ["short"]
    z.zrv_alignment_ncomment_set(aln, -1)
    assert comments(z, aln) == ["short"]
    assert "C; short" in write_pir(z, aln)
    z.zrv_alignment_clear(aln)
    assert (z.zrv_alignment_ncomment_get(aln), z.zrv_alignment_nseq_get(aln),
            z.zrv_alignment_naln_get(aln)) == (0, 0, 0)


def test_residue_ranges_and_topology_elements_round_trip(z, aln, libs):
    sequences(z, aln, "ACD", libs=libs)
    seq = z.zrv_alignment_sequence_get(aln, 0)
    z.zrv_sequence_rng_set(seq, 0, "12A")
    z.zrv_sequence_rng_set(seq, 1, "1234567")  # cut to five characters
    assert (z.zrv_sequence_rng_get(seq, 0), z.zrv_sequence_rng_get(seq, 1)) == ("12A", "12345")
    assert z.zrv_sequence_rng_get(seq, 2) is None
    tpl = z.zrv_libraries_tpl_get(libs)
    elements = [z.zrv_topology_element_get(tpl, i) for i in range(16)]
    assert elements[:2] == ["C", "C"] and elements[6] == "N" and elements[13] == "S"
    assert z.zrv_atom_name_from_type(14, libs) == "S"  # type 14 is the element of index 13
    z.zrv_topology_element_set(tpl, 3, "Se")
    z.zrv_topology_element_set(tpl, 16, "X")  # past the atom types: ignored
    assert z.zrv_topology_element_get(tpl, 3) == "Se"
    assert z.zrv_topology_element_get(tpl, 16) is None


def test_alignments_and_their_records_are_released(z, model, libs):
    read(z, model, path=PEPTIDE, libs=libs)

    def cycle():
        a = z.zrv_alignment_new(None)
        z.zrv_alignment_append_model(a, model, libs, "peptide.pdb", "pep")
        z.zrv_alignment_append_sequence(a, "GASVKLDFK", libs)
        z.zrv_alignment_ncomment_set(a, 3)
        align(z, a, libs)
        z.zrv_alignment_free(a)

    assert heap_growth(cycle, 20000) < (1 << 20)
