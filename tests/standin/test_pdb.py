"""Reading and writing PDB models through the module, and the atom and
residue lookups on what was read."""
import gzip
import io

import pytest

from structure_helpers import (PEPTIDE, PEPTIDE_RESIDUES, atom, atoms, chains, natm, read,
                               residue, residue_names, stream, write)


@pytest.fixture
def peptide(z, model, libs):
    read(z, model, path=PEPTIDE, libs=libs)
    return model


def test_the_peptide_is_read_whole(z, peptide, libs):
    assert natm(z, peptide) == 72
    assert residue_names(z, peptide, libs) == PEPTIDE_RESIDUES
    assert chains(z, peptide) == [("A", 0, 9)]
    first = atoms(z, peptide, libs)[:2]
    assert first == [("N", "GLY", "A", "1", 0.0, 0.0, 0.0, 1.0, 11.0, "N"),
                     ("CA", "GLY", "A", "1", 1.458, 0.0, 0.0, 1.0, 11.0, "C")]
    assert z.zrv_model_header_get(peptide).startswith("HEADER    DE NOVO PROTEIN")
    assert z.zrv_model_remark_get(peptide) == (
        "REMARK   1 BUILT FROM IDEAL BOND LENGTHS, BOND ANGLES AND DIHEDRALS\n")
    seq = z.zrv_model_seq_get(peptide)
    assert (z.zrv_sequence_rng_get(seq, 0), z.zrv_sequence_rng_get(seq, 1)) == ("1", "10")
    # every residue's atoms lie together, from its first atom on
    cd = z.zrv_model_cd_get(peptide)
    first_atoms = [z.zrv_int1_get(z.zrv_coordinates_iatmr1_get(cd), r) for r in range(10)]
    residues = [z.zrv_int1_get(z.zrv_coordinates_iresatm_get(cd), i) for i in first_atoms]
    assert residues == list(range(10)) and first_atoms[:3] == [0, 4, 9]


def write_to(kind, z, tmp_path, text):
    """Opens a file of the given kind holding text, for reading."""
    path = tmp_path / "model.pdb"
    if kind == "path":
        path.write_text(text)
        return z.zrv_file_open(str(path), "r")
    if kind == "gz":
        with gzip.open(str(path) + ".gz", "wt") as f:
            f.write(text)
        fh = z.zrv_file_open(str(path) + ".gz", "r")
        if z.zrv_file_read_buffer(fh, 2) == [True, b"\x1f\x8b"]:
            z.zrv_file_close(fh)
            pytest.skip("the stand-in was built without zlib")
        z.zrv_file_close(fh)
        return z.zrv_file_open(str(path) + ".gz", "r")
    if kind == "bytes":
        return z.zrv_file_open_python(io.BytesIO(text.encode()))
    return stream(z, text)


@pytest.mark.parametrize("kind", ["path", "text", "bytes", "gz"])
def test_a_written_model_reads_back_to_the_same_atoms(z, peptide, model2, libs, tmp_path, kind):
    fh = write_to(kind, z, tmp_path, write(z, peptide, libs))
    try:
        z.zrv_model_read(model2, None, libs, fh, "PDB", ["FIRST:@", "LAST:"])
    finally:
        z.zrv_file_close(fh)
    assert atoms(z, model2, libs) == atoms(z, peptide, libs)
    assert chains(z, model2) == chains(z, peptide)
    assert z.zrv_model_header_get(model2) == z.zrv_model_header_get(peptide)


def test_writing_by_name_writes_the_records_in_their_columns(z, peptide, libs, tmp_path):
    path = tmp_path / "out.pdb"
    fh = z.zrv_file_open(str(path), "w")
    z.zrv_model_write(peptide, libs, [0, 1], fh, "PDB", 0, 1, "")
    z.zrv_file_close(fh)
    lines = path.read_text().splitlines()
    assert lines[3:] == [
        "ATOM      1  N   GLY A   1       0.000   0.000   0.000  1.00 11.00           N",
        "ATOM      2  CA  GLY A   1       1.458   0.000   0.000  1.00 11.00           C",
        "TER       3      GLY A   1",
        "END"]


BROKEN = [
    ("short", "ATOM      3  C   GLY A   1       2.009   1.422\n",
     "an atom record ends before its coordinates"),
    ("coordinate", "ATOM      3  C   GLY A   1       2.0x9   1.422   0.000  1.00 11.00\n",
     "bad coordinates"),
    ("residue number", "ATOM      3  C   GLY A   x       2.009   1.422   0.000\n",
     "bad residue number"),
    ("occupancy", "ATOM      3  C   GLY A   1       2.009   1.422   0.000  one\n",
     "bad occupancy or temperature factor"),
    ("atom name", "ATOM      3      GLY A   1       2.009   1.422   0.000\n",
     "an atom record without an atom name"),
]


@pytest.mark.parametrize("what, line, message", BROKEN, ids=[b[0] for b in BROKEN])
def test_a_malformed_record_names_file_and_line_and_leaves_the_model(z, peptide, libs,
                                                                     tmp_path, what, line,
                                                                     message):
    before = atoms(z, peptide, libs)
    good = residue(1, "ALA", "A", 1, ["N", "CA"])
    path = tmp_path / "broken.pdb"
    path.write_text("HEADER    BROKEN\r\n" + good + line + good)
    with pytest.raises(z.FileFormatError) as info:
        read(z, peptide, path=path, libs=libs)
    assert str(info.value) == f"zrv_model_read: {path}, line 4: {message}"
    assert atoms(z, peptide, libs) == before
    assert chains(z, peptide) == [("A", 0, 9)]


def test_a_file_without_atoms_is_refused(z, peptide, libs):
    with pytest.raises(z.FileFormatError, match="holds no atoms"):
        read(z, peptide, "HEADER    NOTHING\nEND\n", libs=libs)
    assert natm(z, peptide) == 72


TWO_CHAINS = (residue(1, "ALA", "A", 1, ["N", "CA"]) + residue(3, "GLY", "A", 2, ["N", "CA"])
              + residue(5, "SER", "A", 3, ["N", "CA"]) + "TER       7      SER A   3\n"
              + residue(8, "VAL", "B", 1, ["N", "CA"]) + residue(10, "LEU", "B", 2, ["N", "CA"])
              + "END\n")


@pytest.mark.parametrize("segment, names", [
    (["FIRST:@", "LAST:"], ["ALA", "GLY", "SER", "VAL", "LEU"]),
    (["", ""], ["ALA", "GLY", "SER", "VAL", "LEU"]),
    (["2:A", "3:A"], ["GLY", "SER"]),
    (["FIRST:B", "LAST:B"], ["VAL", "LEU"]),
    (["2:", "LAST:A"], ["GLY", "SER"]),
    (["3:A", "1:B"], ["SER", "VAL"]),
    (["1:B", "LAST:"], ["VAL", "LEU"]),
    (["FIRST:@", "1"], ["ALA"]),
])
def test_segment_ranges_select_residues(z, model, libs, segment, names):
    read(z, model, TWO_CHAINS, libs=libs, segment=segment)
    assert residue_names(z, model, libs) == names
    assert natm(z, model) == 2 * len(names)


@pytest.mark.parametrize("segment, missing", [
    (["4:A", "LAST:"], "4:A"), (["FIRST:C", "LAST:"], "FIRST:C"), (["2:B", "1:B"], "1:B"),
])
def test_a_segment_bound_not_in_the_file_is_an_index_error(z, peptide, libs, segment, missing):
    with pytest.raises(IndexError, match=f"residue '{missing}' of the segment"):
        read(z, peptide, TWO_CHAINS, libs=libs, segment=segment)
    assert natm(z, peptide) == 72


MIXED = (residue(1, "ALA", "A", 1, ["N", "CA", "HA"]) + residue(4, "GLY", "A", 2, ["N", "CA"])
         + residue(6, "NAG", "A", 3, ["C1", "O1"], record="HETATM")
         + residue(8, "HOH", "A", 4, ["O"], record="HETATM")
         + residue(9, "WAT", "A", 5, ["O"], record="HETATM"))


@pytest.mark.parametrize("hydrogen, hetatm, water, names", [
    (0, 0, 0, ["N", "CA", "N", "CA"]),
    (1, 0, 0, ["N", "CA", "HA", "N", "CA"]),
    (0, 1, 0, ["N", "CA", "N", "CA", "C1", "O1"]),
    (0, 0, 1, ["N", "CA", "N", "CA", "O", "O"]),
    (1, 1, 1, ["N", "CA", "HA", "N", "CA", "C1", "O1", "O", "O"]),
])
def test_io_switches_choose_hydrogens_hetero_atoms_and_water(z, model, libs, hydrogen, hetatm,
                                                            water, names):
    io_data = z.zrv_io_data_new()
    try:
        z.zrv_io_data_set(io_data, hydrogen, hetatm, water, 0, [])
        read(z, model, MIXED, libs=libs, io_data=io_data)
    finally:
        z.zrv_io_data_free(io_data)
    cd = z.zrv_model_cd_get(model)
    assert [z.zrv_coordinates_atmnam_get(cd, i) for i in range(natm(z, model))] == names
    if water:  # another name of water is water
        assert residue_names(z, model, libs)[-2:] == ["HOH", "HOH"]


def test_a_residue_the_library_lacks_becomes_a_hetero_type_and_is_written_back(z, model,
                                                                                model2, libs):
    assert z.zrv_residue_type_from_pdbnam("NAG", libs) == 0
    io_data = z.zrv_io_data_new()
    z.zrv_io_data_set(io_data, 0, 1, 0, 0, [])
    read(z, model, MIXED, libs=libs, io_data=io_data)
    restyp = z.zrv_residue_type_from_pdbnam("NAG", libs)
    assert restyp > 24 and z.zrv_residue_is_hetatm(restyp, libs) is True
    assert z.zrv_residue_code_from_type(restyp, libs) == "."
    text = write(z, model, libs)
    records = [line[:6] for line in text.splitlines() if "NAG" in line]
    assert records == ["HETATM", "HETATM", "TER   "]
    read(z, model2, text, libs=libs, io_data=io_data)
    z.zrv_io_data_free(io_data)
    assert atoms(z, model2, libs) == atoms(z, model, libs)
    # a record without libraries reads such a residue as unknown
    read(z, model2, text, io_data=None, libs=None)
    assert residue_names(z, model2, None) == ["ALA", "GLY"]


def test_alternate_locations_keep_the_first_and_insertion_codes_make_residues(z, model, libs):
    text = (atom(1, "N", "SER", "A", 5, (0, 0, 0)) + atom(2, "CA", "SER", "A", 5, (1, 0, 0))
            + atom(3, "OG", "SER", "A", 5, (2, 0, 0), alt="B")
            + atom(4, "OG", "SER", "A", 5, (9, 9, 9), alt="A")
            + atom(5, "N", "GLY", "A", 5, (3, 0, 0), icode="A")
            + atom(6, "N", "GLY", "A", 6, (4, 0, 0)))
    read(z, model, text, libs=libs)
    got = [(a[0], a[1], a[3], a[4]) for a in atoms(z, model, libs)]
    assert got == [("N", "SER", "5", 0), ("CA", "SER", "5", 1), ("OG", "SER", "5", 2),
                   ("N", "GLY", "5A", 3), ("N", "GLY", "6", 4)]
    written = write(z, model, libs)
    assert "GLY A   5A" in written


def test_chains_ter_and_only_the_first_model(z, model, libs):
    text = ("MODEL        1\r\n" + residue(1, "ALA", "A", 1, ["N", "CA"]).replace("\n", "\r\n")
            + "TER\r\n" + residue(3, "ALA", "A", 2, ["N"]) + residue(4, "GLY", "B", 1, ["N"])
            + "ENDMDL\n" + "MODEL        2\n" + residue(5, "TRP", "C", 1, ["N"]) + "ENDMDL\n")
    read(z, model, text, libs=libs)
    assert residue_names(z, model, libs) == ["ALA", "ALA", "GLY"]
    # TER starts a new segment even where the chain goes on
    assert chains(z, model) == [("A", 0, 0), ("A", 1, 1), ("B", 2, 2)]
    assert natm(z, model) == 4
    written = write(z, model, libs).splitlines()
    assert [line[:3] for line in written].count("TER") == 3
    assert not any(line.startswith("TER") for line in write(z, model, libs, no_ter=True)
                   .splitlines())


def test_write_honours_the_selection_and_extra_data(z, peptide, model2, libs):
    sel = [9, 5, 4, 5]  # written in the model's order, each once
    text = write(z, peptide, libs, sel=sel, extra="REMARK  99 WRITTEN FOR A TEST\nREMARK  99 TWO")
    lines = text.splitlines()
    assert lines[3:5] == ["REMARK  99 WRITTEN FOR A TEST", "REMARK  99 TWO"]
    read(z, model2, text, libs=libs)
    want = [atoms(z, peptide, libs)[i] for i in (4, 5, 9)]
    assert atoms(z, model2, libs) == want


def test_atoms_without_coordinates_are_written_only_when_asked(z, peptide, libs):
    cd = z.zrv_model_cd_get(peptide)
    for arr in (z.zrv_coordinates_x_get(cd), z.zrv_coordinates_y_get(cd),
                z.zrv_coordinates_z_get(cd)):
        z.zrv_float1_set(arr, 1, -999.0)
    count = lambda text: sum(line.startswith("ATOM") for line in text.splitlines())  # noqa: E731
    assert count(write(z, peptide, libs, all_atoms=False)) == 71
    assert count(write(z, peptide, libs, all_atoms=True)) == 72


@pytest.mark.parametrize("call, exc, message", [
    (lambda z, m, libs, fh: z.zrv_model_read(None, None, libs, fh, "PDB", ["", ""]),
     ValueError, "zrv_model_read: no model given"),
    (lambda z, m, libs, fh: z.zrv_model_read(m, None, libs, None, "PDB", ["", ""]),
     ValueError, "zrv_model_read: no file given"),
    (lambda z, m, libs, fh: z.zrv_model_read(m, None, libs, fh, "MMCIF", ["", ""]),
     ValueError, "zrv_model_read: unknown model format 'MMCIF' (only PDB is known)"),
    (lambda z, m, libs, fh: z.zrv_model_write(m, libs, [0], fh, "xyz", 0, 1, ""),
     ValueError, "zrv_model_write: unknown model format 'xyz' (only PDB is known)"),
    (lambda z, m, libs, fh: z.zrv_model_write(m, libs, [0], None, "PDB", 0, 1, ""),
     ValueError, "zrv_model_write: no file given"),
    (lambda z, m, libs, fh: z.zrv_model_write(m, libs, [0, 72], fh, "PDB", 0, 1, ""),
     IndexError, "zrv_model_write: atom index 72 out of range (the model has 72 atoms)"),
    (lambda z, m, libs, fh: z.zrv_model_write(None, libs, [], fh, "PDB", 0, 1, ""),
     ValueError, "zrv_model_write: no model given"),
])
def test_records_formats_and_indices_are_checked(z, peptide, libs, call, exc, message):
    out = io.StringIO()
    fh = z.zrv_file_open_python(out)
    try:
        with pytest.raises(exc) as info:
            call(z, peptide, libs, fh)
    finally:
        z.zrv_file_close(fh)
    assert str(info.value) == message
    assert out.getvalue() == ""
    assert natm(z, peptide) == 72


def test_a_coordinate_too_large_for_its_columns_fails_the_write(z, peptide, libs):
    z.zrv_float1_set(z.zrv_coordinates_x_get(z.zrv_model_cd_get(peptide)), 0, 123456789.0)
    with pytest.raises(ValueError, match="atom 0 does not fit the PDB columns"):
        write(z, peptide, libs)
    z.zrv_float1_set(z.zrv_coordinates_x_get(z.zrv_model_cd_get(peptide)), 0, -12345.678)
    assert "ATOM      1  N   GLY A   1    -12345.7" in write(z, peptide, libs)


# ---- lookups on what was read -------------------------------------------------

@pytest.mark.parametrize("fn, args, expected", [
    ("zrv_coordinates_find_atom", ("CA",), 1),
    ("zrv_coordinates_find_atom", ("OG:3",), 14),
    ("zrv_coordinates_find_atom", ("OG:4",), -1),
    ("zrv_coordinates_find_atom", ("XX",), -1),
    ("zrv_coordinates_find_atom_from_offset", ("CA", 2), 5),
    ("zrv_coordinates_find_residue", ("3:A",), 2),
    ("zrv_coordinates_find_residue", ("10",), 9),
    ("zrv_coordinates_find_residue", ("3:B",), -1),
    ("zrv_coordinates_find_residue", ("11:A",), -1),
    ("zrv_residue_find_atom", (2, "OG"), 14),
    ("zrv_residue_find_atom", (9, "OXT"), 71),
    ("zrv_residue_find_atom", (0, "CB"), -1),
    ("zrv_residue_find_atom", (10, "N"), -1),
])
def test_lookups_answer_from_the_atoms_read(z, peptide, fn, args, expected):
    cd, seq = z.zrv_model_cd_get(peptide), z.zrv_model_seq_get(peptide)
    assert getattr(z, fn)(cd, seq, *args) == expected


def test_equivalent_atoms_and_side_chain_b_factors(z, peptide, model2, libs):
    read(z, model2, path=PEPTIDE, libs=libs)
    cd, seq = z.zrv_model_cd_get(peptide), z.zrv_model_seq_get(peptide)
    cd2, seq2 = z.zrv_model_cd_get(model2), z.zrv_model_seq_get(model2)
    og = z.zrv_residue_find_atom(cd, seq, 2, "OG")
    assert z.zrv_atom_find_equiv(og, cd, seq, 2, cd2, seq2, libs) == og
    assert z.zrv_atom_find_equiv(og, cd, seq, 1, cd2, seq2, libs) == -1  # ALA has no OG
    # B factors of the made-up peptide are 10 + the residue number
    assert z.zrv_residue_sidechain_biso(cd, seq, 2) == [13.0, 2]  # SER: CB, OG
    assert z.zrv_residue_sidechain_biso(cd, seq, 8) == [19.0, 7]  # PHE
    assert z.zrv_residue_sidechain_biso(cd, seq, 0) == [0.0, 0]  # GLY
    assert z.zrv_residue_sidechain_biso(cd, seq, 10) == [0.0, 0]


def test_chains_of_a_sequence(z, model, libs):
    read(z, model, TWO_CHAINS, libs=libs)
    seq = z.zrv_model_seq_get(model)
    assert [z.zrv_sequence_chain_for_res(seq, r) for r in (-1, 0, 2, 3, 4, 5)] == \
        [-1, 0, 0, 1, 1, -1]
    assert [z.zrv_sequence_find_chain(c, seq) for c in ("A", "B", "C")] == [0, 1, -1]
    z.zrv_sequence_segid_set(seq, 1, "BB")
    assert z.zrv_sequence_segid_get(seq, 1) == "BB"
    assert z.zrv_sequence_find_chain("BB", seq) == 1
    z.zrv_sequence_segid_set(seq, 2, "C")  # past the segments: ignored
    assert z.zrv_sequence_segid_get(seq, 2) is None
    assert z.zrv_sequence_segid_get(seq, 0) == "A"


def test_an_exception_of_the_stream_reaches_the_caller_and_leaves_the_model(z, peptide, libs):
    class Failing(io.StringIO):
        def read(self, size=-1):
            raise KeyError("the stream broke")

    fh = z.zrv_file_open_python(Failing(residue(1, "ALA", "A", 1, ["N"])))
    try:
        with pytest.raises(KeyError, match="the stream broke"):
            z.zrv_model_read(peptide, None, libs, fh, "PDB", ["", ""])
    finally:
        z.zrv_file_close(fh)
    assert natm(z, peptide) == 72
