"""Alignments, sequences and chains."""
import struct

import pytest

from support import c_heap_in_use
from rows import Table

ROWS = Table({
    "zrv_alignment_new": ("scriptobj: object", "", "new alignment"),
    "zrv_alignment_free": ("aln: alignment", "pending", "None"),
    "zrv_alignment_clear": ("aln: alignment", "", "None"),
    "zrv_alignment_comment_get": ("aln: alignment const, indx: int", "", "str or None"),
    "zrv_alignment_comment_set": ("aln: alignment, indx: int, val: str", "", "None"),
    "zrv_alignment_ncomment_set": ("aln: alignment, val: int", "", "None"),
    "zrv_alignment_find_code": ("aln: alignment const, code: str", "", "int"),
    "zrv_alignment_read": (
        "aln: alignment, io: io_data const, libs: libraries const, align_codes: fstr[], "
        "atom_files: fstr[], fh: file, remove_gaps: bool, alignment_format: str, [out int], "
        "allow_alternates: bool", "E", "int"),
    "zrv_alignment_read_one": (
        "aln: alignment, fh: file, io: io_data const, libs: libraries const, "
        "remove_gaps: bool, alignment_format: str, allow_alternates: bool, [out int]", "E", "int"),
    "zrv_alignment_write": (
        "aln: alignment, libs: libraries const, fh: file, alignment_format: str, "
        "alignment_features: str, align_block: int, align_alignment: bool", "E", "None"),
    "zrv_alignment_describe": ("aln: alignment, io: io_data const, libs: libraries", "E", "None"),
    "zrv_alignment_append_model": (
        "aln: alignment, mdl: model, libs: libraries const, atom_files: str, align_codes: str",
        "", "None"),
    "zrv_alignment_append_sequence": (
        "aln: alignment, newseq: str, libs: libraries const", "E", "None"),
    "zrv_alnsequence_del": ("aln: alignment, indices: int[]", "", "None"),
    "zrv_alnresidue_type_set": (
        "aln: alignment, ires: int, iseq: int, irestyp: int, libs: libraries const", "", "None"),
    "zrv_alnresidue_add_gaps": ("aln: alignment, ires: int, iseq: int, ngap: int", "", "None"),
    "zrv_alnresidue_remove_gaps": ("aln: alignment, ires: int, iseq: int, ngap: int", "", "None"),
    "zrv_alnsequence_check_model": (
        "aln: alignment const, seq: int, mdl: model const, libs: libraries const", "E", "None"),
    "zrv_alnsequence_has_structure": ("aln: alignment, iseq: int", "", "bool"),
    "zrv_transfer_res_prop": ("aln: alignment, iseq: int", "", "None"),
    "zrv_alignment_next_insert": (
        "aln: alignment const, pos: int, [out int], [out int], [out int], minlength: int, "
        "maxlength: int, extension: int", "", "[int, int, int]"),
    "zrv_alignment_next_delete": (
        "aln: alignment const, pos: int, [out int], [out int], [out int], extension: int",
        "", "[int, int, int]"),
    "zrv_alignment_edit": (
        "aln: alignment, io: io_data const, libs: libraries const, overhang: int, "
        "edit_align_codes: fstr[], base_align_codes: fstr[], min_base_entries: int, "
        "by_chain: bool, [out int[]]", "E", "(int…)"),
    "zrv_alnstructure_read": (
        "aln: alignment, iseq: int, io: io_data const, libs: libraries", "E", "None"),
    "zrv_alnstructure_read_pdb": (
        "fh: file, aln: alignment, iseq: int, io: io_data const, libs: libraries", "E", "None"),
    "zrv_alnstructure_write": (
        "cd: coordinates const, seq: sequence const, fh: file, libs: libraries const",
        "E", "None"),
    "zrv_alnstructure_invalidate": ("aln: alignment, iseq: int", "", "None"),
    "zrv_alignment_check_structures": (
        "aln: alignment, io: io_data const, libs: libraries, eqvdst: float, [out int]",
        "E", "int"),
    "zrv_alignment_check_seqstruc": (
        "aln: alignment, io: io_data const, libs: libraries, gapdist: float, [out int]",
        "E", "int"),
    "zrv_alignment_sequence_get": ("aln: alignment const, indx: int", "", "new sequence"),
    "zrv_alignment_structure_get": ("aln: alignment const, indx: int", "", "new structure"),
    "zrv_alignment_alnsequence_get": ("aln: alignment const, indx: int", "", "new alnsequence"),
    "zrv_sequence_segid_get": ("seq: sequence const, indx: int", "", "str or None"),
    "zrv_sequence_segid_set": ("seq: sequence, indx: int, val: str", "", "None"),
    "zrv_sequence_rng_get": ("seq: sequence const, indx: int", "", "str or None"),
    "zrv_sequence_rng_set": ("seq: sequence, indx: int, val: str", "", "None"),
    "zrv_sequence_mark_dirty": ("seq: sequence", "", "None"),
    "zrv_sequence_chain_for_res": ("seq: sequence const, indx: int", "", "int"),
    "zrv_sequence_find_chain": ("segid: str, seq: sequence const", "", "int"),
    "zrv_chain_filter": (
        "seq: sequence const, indx: int, structure_types: str, minimal_resolution: float, "
        "minimal_chain_length: int, max_nonstdres: int, chop_nonstd_termini: bool, "
        "minimal_stdres: int", "", "bool"),
    "zrv_chain_write": (
        "seq: sequence const, cd: coordinates const, indx: int, fh: file, atom_file: str, "
        "align_code: str, comment: str, format: str, chop_nonstd_termini: bool, "
        "libs: libraries const", "E", "None"),
    "zrv_chain_atom_file_and_code": (
        "seq: sequence const, indx: int, filename: str, [out str], [out str]",
        "", "present strings"),
    "zrv_chain_join": ("seq: sequence, indx1: int, indx2: int", "", "None"),
}, computed=[
    # read, written, looked up and appended for real (tests/standin/test_pir_alignments.py)
    "zrv_alignment_append_sequence", "zrv_alignment_find_code", "zrv_alignment_read",
    "zrv_alignment_read_one", "zrv_alignment_write", "zrv_sequence_chain_for_res",
    "zrv_sequence_find_chain",
], unrecorded=[
    "zrv_alignment_new", "zrv_alignment_free",
])
test_rows = ROWS.test


def test_edit_frees_its_array_when_the_core_fails(z, core, aln):
    fn = "zrv_alignment_edit"
    core.fill_outputs(fn)

    def failing_calls(n):
        for _ in range(n):
            core.fail_next(fn, 6, "no such entry")
            with pytest.raises(IndexError, match="no such entry"):
                z.zrv_alignment_edit(aln, None, None, 0, "a", "b", 0, 0)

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
def test_kept_strings_come_back_with_surrogate_escapes(z, core, aln, fn, record):
    f = getattr(z, fn)
    rec = aln if record else None
    assert f(rec, 1) is None
    core.set_out_strings(fn, b"A\xffB")
    assert f(rec, 2) == "A\udcffB"
    assert core.last_arg(fn, 2) == struct.pack("i", 2)


def test_a_missing_alignment_is_the_cores_value_error(z, core):
    with pytest.raises(ValueError, match="no alignment given"):
        z.zrv_alignment_describe(None, None, None)
    assert core.calls("zrv_alignment_describe") == 1
