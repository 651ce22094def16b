"""Sequence databases, windows, profiles and PSSM databases."""
import struct

import pytest

from rows import Table

ROWS = Table({
    "zrv_sequence_db_new": ("scriptobj: object", "", "new sequence_db"),
    "zrv_sequence_db_free": ("sdb: sequence_db", "pending", "None"),
    "zrv_sequence_db_close": ("sdb: sequence_db", "E", "None"),
    "zrv_sequence_db_chain_get": (
        "ichndb: int, sdb: sequence_db const, wnd: sequence_db_window, window_size: int",
        "E", "int"),
    "zrv_sequence_db_code_get": ("wnd: sequence_db_window const, indx: int", "", "str or None"),
    "zrv_sequence_db_prottyp_get": ("wnd: sequence_db_window const, indx: int", "", "str or None"),
    "zrv_sequence_db_restype_get": (
        "wnd: sequence_db_window const, seq: int, indx: int", "", "int"),
    "zrv_sequence_db_filter": (
        "sdb: sequence_db const, libs: libraries const, gap_penalties_1d: float[2], "
        "matrix_offset: float, rr_file: str, seqid_cut: int, max_diff_res: int, "
        "output_grp_file: str, output_cod_file: str, window_size: int", "E", "None"),
    "zrv_sequence_db_read": (
        "sdb: sequence_db, libs: libraries const, chains_list: str, seq_database_file: str, "
        "seq_database_format: str, clean_sequences: bool, minmax_db_seq_len: int[2]", "E", "None"),
    "zrv_sequence_db_write": (
        "sdb: sequence_db, libs: libraries const, chains_list: str, seq_database_file: str, "
        "seq_database_format: str, window_size: int", "E", "None"),
    "zrv_sequence_db_convert": (
        "sdb: sequence_db, libs: libraries const, chains_list: str, seq_database_file: str, "
        "seq_database_format: str, outfile: str, clean_sequences: bool, "
        "minmax_db_seq_len: int[2]", "E", "None"),
    "zrv_sequence_db_search": (
        "sdb: sequence_db const, aln: alignment, io: io_data const, libs: libraries, "
        "search_randomizations: int, search_top_list: int, off_diagonal: int, overhang: int, "
        "gap_penalties_1d: float[2], signif_cutoff: float[2], rr_file: str, "
        "matrix_offset: float, fast_search_cutoff: float, data_file: bool, "
        "search_group_list: str, search_sort: str, output: str, alignment_features: str, "
        "seq_database_file: str, local_alignment: bool, fast_search: bool, window_size: int",
        "E", "None"),
    "zrv_sequence_db_window_new": ("sdb: sequence_db const", "", "new sequence_db_window"),
    "zrv_sequence_db_window_free": ("wnd: sequence_db_window, sdb: sequence_db const", "pending", "None"),
    "zrv_profile_new": ("scriptobj: object", "", "new profile"),
    "zrv_profile_free": ("prf: profile", "pending", "None"),
    "zrv_profile_code_get": ("prf: profile const, indx: int", "", "str or None"),
    "zrv_profile_code_set": ("prf: profile, indx: int, code: str", "E", "None"),
    "zrv_profile_prottyp_get": ("prf: profile const, indx: int", "", "str or None"),
    "zrv_profile_prottyp_set": ("prf: profile, indx: int, prottyp: str", "", "None"),
    "zrv_profile_build": (
        "prf: profile, sdb: sequence_db const, libs: libraries const, "
        "gap_penalties_1d: float[2], matrix_offset: float, rr_file: str, "
        "n_prof_iterations: int, max_aln_evalue: float, matrix_scaling_factor: float, "
        "check_profile: bool, output_scores: bool, output_score_file: str, "
        "gaps_in_target: bool, score_statistics: bool, pssm_weights_type: str, "
        "write_pssm: bool, pssm_file: str, window_size: int", "E", "None"),
    "zrv_profile_scan": (
        "prf: profile, pssmdb: pssmdbobj const, libs: libraries const, profile_list_file: str, "
        "matrix_offset: float, profile_format: str, rr_file: str, gap_penalties_1d: float[2], "
        "matrix_scaling_factor: float, max_aln_evalue: float, aln_base_filename: str, "
        "score_statistics: bool, output_alignments: bool, output_scores: bool, "
        "output_score_file: str, pssm_weights_type: str, write_summary: bool, "
        "summary_file: str, ccmatrix_offset: float, score_type: str", "E", "None"),
    "zrv_profile_read_text": ("prf: profile, libs: libraries const, fh: file", "E", "None"),
    "zrv_profile_read_binary": ("prf: profile, libs: libraries const, file: str", "E", "None"),
    "zrv_profile_write_text": ("prf: profile const, libs: libraries const, fh: file", "E", "None"),
    "zrv_profile_write_binary": (
        "prf: profile const, libs: libraries const, file: str", "E", "None"),
    "zrv_profile_from_aln": (
        "aln: alignment const, prf: profile, libs: libraries const", "E", "None"),
    "zrv_profile_to_aln": (
        "prf: profile const, aln: alignment, libs: libraries const", "", "None"),
    "zrv_pssmdbobj_new": ("scriptobj: object", "", "new pssmdbobj"),
    "zrv_pssmdbobj_free": ("psm: pssmdbobj", "pending", "None"),
    "zrv_pssmdbobj_read": ("psm: pssmdbobj, pssmdb_name: str, pssmdb_format: str", "E", "None"),
}, computed=[
    "zrv_sequence_db_chain_get", "zrv_sequence_db_filter", "zrv_sequence_db_read",
    "zrv_sequence_db_write", "zrv_sequence_db_convert", "zrv_profile_code_set",
    "zrv_profile_read_text", "zrv_profile_read_binary", "zrv_profile_write_text",
    "zrv_pssmdbobj_read",
], unrecorded=[
    "zrv_sequence_db_new", "zrv_sequence_db_free", "zrv_sequence_db_window_new",
    "zrv_sequence_db_window_free", "zrv_profile_new", "zrv_profile_free", "zrv_pssmdbobj_new",
    "zrv_pssmdbobj_free",
])
test_rows = ROWS.test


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


def test_chain_get_returns_its_int(z, core):
    core.fill_outputs("zrv_sequence_db_chain_get")
    result = z.zrv_sequence_db_chain_get(0, None, None, 1)
    assert result == 100 and type(result) is int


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
