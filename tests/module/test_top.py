"""Top-level functions, numbered I/O units and the table hooks."""
import struct

import pytest

from atoms import set_atoms
from support import c_heap_in_use
from rows import Table

ROWS = Table({
    "zrv_mdt_library_init": ("mlib: mdt_library", "", "None"),
    "zrv_mdt_library_dealloc": ("mlib: mdt_library", "", "None"),
    "zrv_mdt_init": ("mdt: mdt", "", "None"),
    "zrv_mdt_dealloc": ("mdt: mdt", "", "None"),
    "zrv_mdt_setup_check": ("mdt: mdt, mlib: mdt_library const", "E", "None"),
    "zrv_mdt_getdata": (
        "mdt: mdt const, [out int], aln: alignment, distngh: float, sdchngh: bool, "
        "surftyp: int, iacc1typ: int, io: io_data const, libs: libraries", "E", "int"),
    "zrv_mdt_precalc": (
        "mdt: mdt const, mlib: mdt_library const, aln: alignment, libs: libraries const",
        "E", "None"),
    "zrv_top_error": ("error_status: int, stop_on_error: int", "", "None"),
    "zrv_top_write": ("io_unit: int, objects: fstr[]", "E", "None"),
    "zrv_top_read": ("io_unit: int, [out str]", "E", "str or None"),
    "zrv_top_open": (
        "io_unit: int, objects_file: str, output_directory: str, file_status: str, "
        "file_access: str, [out int]", "E", "int"),
    "zrv_top_close": ("io_unit: int", "", "None"),
    "zrv_top_stop": ("", "P", "None"),
    "zrv_top_read_schedule": ("mdl: model, file: str, schedule_scale: float[]", "E", "None"),
    "zrv_top_optimize": (
        "mdl: model, edat: energy_data, libs: libraries, sel1: int[], "
        "optimization_method: int, init_velocities: bool, temperature: float, "
        "md_time_step: float, min_atom_shift: float, cap_atom_shift: float, trace_output: int, "
        "equilibrate: int, max_iterations: int, residue_span_range: int[2], md_return: str, "
        "output: str, [out float]", "E", "float"),
    "zrv_top_pick_atoms": (
        "mdl: model, aln: alignment const, libs: libraries const, sel: int[], [out int[]], "
        "pick_atoms_set: int, sphere_radius: float, selection_slab: float[5], "
        "gap_extension: int[2], minmax_loop_length: int[2], res_types: str, atom_types: str, "
        "selection_mode: str, selection_search: str, selection_status: str, "
        "selection_from: str, sphere_center: fstr[2], selection_segment: fstr[2]", "E", "(int…)"),
    "zrv_top_switch_trace": ("mdl: model, file: str, output_directory: str", "E", "None"),
    "zrv_top_write_model2": (
        "mdl2: model, libs: libraries const, file: str, model_format: str, no_ter: bool",
        "E", "None"),
    "zrv_top_read_model2": (
        "mdl2: model, io: io_data const, libs: libraries, file: str, model_format: str, "
        "model2_segment: fstr[2]", "E", "None"),
    "zrv_top_make_schedule": (
        "mdl: model, library_schedule: int, residue_span_range: int[2], schedule_scale: float[]",
        "E", "None"),
    "zrv_top_write_schedule": ("mdl: model const, file: str, output_directory: str", "E", "None"),
    "zrv_top_read_parameters": (
        "prm: parameters, gprsr: group_restraints, libs: libraries const, file: str", "E", "None"),
    "zrv_top_read_alignment2": (
        "aln2: alignment, io: io_data const, libs: libraries const, align_codes2: fstr[], "
        "atom_files2: fstr[], file: str, remove_gaps: bool, alignment_format: str, [out int]",
        "E", "int"),
    "zrv_top_expand_alignment": (
        "aln: alignment, expand_control: int[5], root_name: str, file_id: str, file_ext: str",
        "E", "None"),
    "zrv_top_write_pdb_xref": (
        "mdl: model, libs: libraries const, file: str, model_segment: fstr[2]", "E", "None"),
    "zrv_make_chains": (
        "mdl: model, libs: libraries const, file: str, structure_types: str, "
        "minimal_resolution: float, minimal_chain_length: int, max_nonstdres: int, "
        "chop_nonstd_termini: bool, minimal_stdres: int, alignment_format: str", "E", "None"),
}, computed=[
    "zrv_mdt_setup_check", "zrv_mdt_getdata", "zrv_mdt_precalc", "zrv_top_write", "zrv_top_read",
    "zrv_top_open", "zrv_top_read_schedule", "zrv_top_optimize", "zrv_top_pick_atoms",
    "zrv_top_read_model2", "zrv_top_read_parameters", "zrv_top_read_alignment2",
])
test_rows = ROWS.test


@pytest.fixture
def unit(z):
    """A scratch unit, closed afterwards."""
    assert z.zrv_top_open(41, None, "", "SCRATCH", "READWRITE") == 0
    yield 41
    z.zrv_top_close(41)


def pick_args(**change):
    args = dict(mdl=None, aln=None, libs=None, sel=[], pick_atoms_set=1, sphere_radius=10.0,
                selection_slab=[0.0, 0.0, 1.0, 0.0, 0.0], gap_extension=[0, 0],
                minmax_loop_length=[0, 999], res_types="ALL", atom_types="ALL",
                selection_mode="ATOM", selection_search="SEGMENT", selection_status="INITIALIZE",
                selection_from="ALL", sphere_center=["1:A", "CA"], selection_segment=["1:", "5:"])
    args.update(change)
    return args


def alignment2_args(**change):
    args = dict(aln2=None, io=None, libs=None, align_codes2=["a", "b"], atom_files2=["a", "b"],
                file="x.ali", remove_gaps=0, alignment_format="PIR")
    args.update(change)
    return args


# zrv_top_read: a caller-owned line, decoded strictly

@pytest.mark.parametrize("line, result", [
    (None, None), ("", ""), ("plain", "plain"), ("Grüße λ", "Grüße λ"),
])
def test_read_gives_none_or_the_line(z, core, line, result):
    core.set_out_strings("zrv_top_read", line)
    assert z.zrv_top_read(io_unit=7) == result
    assert struct.unpack("i", core.last_arg("zrv_top_read", 1)) == (7,)


def test_read_refuses_invalid_utf8(z, core):
    core.set_out_strings("zrv_top_read", b"ok\xff")
    with pytest.raises(UnicodeDecodeError):
        z.zrv_top_read(1)


def test_read_failure_wins_over_the_text(z, core):
    # the status is tested after the conversion: the core's error is what
    # the caller sees, whether or not the text decoded
    for text in (b"fine", b"bad\xfe"):
        core.set_out_strings("zrv_top_read", text)
        core.fail_next("zrv_top_read", 3, "end of unit")
        with pytest.raises(EOFError, match="^end of unit$"):
            z.zrv_top_read(1)


def test_read_frees_the_line_on_every_path(z, core):
    text = b"x" * 50000

    def once(bad, fail):
        core.set_out_strings("zrv_top_read", text + (b"\xff" if bad else b""))
        if fail:
            core.fail_next("zrv_top_read", 1, "gone")
        try:
            z.zrv_top_read(1)
        except (UnicodeDecodeError, OSError):
            pass

    cases = [(False, False), (True, False), (False, True), (True, True)]
    for case in cases * 10:
        once(*case)
    before = c_heap_in_use()
    for case in cases * 100:
        once(*case)
    assert c_heap_in_use() - before < 4_000_000


def test_units_hold_lines(z, core, unit):
    # a lone string is one line, as wide as its UTF-8 bytes
    z.zrv_top_write(io_unit=unit, objects="straße")
    assert core.last_arg("zrv_top_write", 2) == "straße".encode()
    assert struct.unpack("2i", core.last_arg("zrv_top_write", 3)
                         + core.last_arg("zrv_top_write", 4)) == (7, 1)
    z.zrv_top_write(unit, ["first", "", "third  "])
    assert [z.zrv_top_read(unit) for _ in range(5)] == ["straße", "first", "", "third", None]


def test_units_on_files(z, core, tmp_path):
    (tmp_path / "in.txt").write_text("one\ntwo\n")
    assert z.zrv_top_open(io_unit=42, objects_file="in.txt", output_directory=str(tmp_path),
                          file_status="OLD", file_access="READ") == 2
    try:
        assert z.zrv_top_read(42) == "one"
        with pytest.raises(OSError, match="reading only"):
            z.zrv_top_write(42, "three")
        with pytest.raises(OSError, match="already open"):
            z.zrv_top_open(42, "in.txt", str(tmp_path), "OLD", "READ")
    finally:
        z.zrv_top_close(42)
    with pytest.raises(OSError, match="not open"):
        z.zrv_top_read(42)
    with pytest.raises(OSError, match="not found"):
        z.zrv_top_open(43, str(tmp_path / "absent.txt"), "", "OLD", "READ")
    out = tmp_path / "out.txt"
    assert z.zrv_top_open(44, str(out), "", "NEW", "WRITE") == 0
    try:
        z.zrv_top_write(44, ["alpha", "beta"])
    finally:
        z.zrv_top_close(44)
    assert out.read_text() == "alpha\nbeta\n"
    with pytest.raises(OSError, match="already exists"):
        z.zrv_top_open(45, str(out), "", "NEW", "WRITE")


# Outputs

@pytest.mark.parametrize("fn, kwargs", [
    ("zrv_top_open", dict(io_unit=1, objects_file="f", output_directory="", file_status="OLD",
                          file_access="READ")),
    ("zrv_top_read_alignment2", alignment2_args()),
    ("zrv_mdt_getdata", dict(mdt=None, aln=None, distngh=6.0, sdchngh=0, surftyp=1,
                             iacc1typ=1, io=None, libs=None)),
])
def test_single_int_output_is_plain(z, core, fn, kwargs):
    core.fill_outputs(fn)
    result = getattr(z, fn)(**kwargs)
    assert type(result) is int and result == 1


def optimize_args(**change):
    args = dict(mdl=None, edat=None, libs=None, sel1=[], optimization_method=1,
                init_velocities=1, temperature=293.0, md_time_step=4.0, min_atom_shift=0.01,
                cap_atom_shift=0.2, trace_output=0, equilibrate=999999, max_iterations=200,
                residue_span_range=[0, 99999], md_return="FINAL", output="NO_REPORT")
    args.update(change)
    return args


def test_optimize_gives_a_plain_float(z, core):
    core.fill_outputs("zrv_top_optimize")
    result = z.zrv_top_optimize(**optimize_args())
    assert type(result) is float and result == 1.5


def test_pick_atoms_gives_a_tuple(z, core):
    core.fill_outputs("zrv_top_pick_atoms")
    assert z.zrv_top_pick_atoms(**pick_args()) == (10,)


def test_pick_atoms_with_nothing_picked(z, core):
    mdl = z.zrv_model_new(None)
    libs = z.zrv_libraries_new(None)
    try:
        assert z.zrv_top_pick_atoms(**pick_args(mdl=mdl, libs=libs)) == ()
        # an atom the model does not have
        with pytest.raises(IndexError, match="atom index 0 out of range"):
            z.zrv_top_pick_atoms(**pick_args(mdl=mdl, libs=libs, sel=0))
    finally:
        z.zrv_libraries_free(libs)
        z.zrv_model_free(mdl)


def test_pick_atoms_counts_atoms_from_0(z, core, model):
    set_atoms(core, model, [(0, 0, 0), (1, 0, 0), (2, 0, 0)])
    libs = z.zrv_libraries_new(None)
    try:
        assert z.zrv_top_pick_atoms(**pick_args(mdl=model, libs=libs, sel=[2, 0])) == (2, 0)
        for beyond in (3, -1):
            with pytest.raises(IndexError, match=f"atom index {beyond} out of range for a model "
                                                 "of 3 atoms"):
                z.zrv_top_pick_atoms(**pick_args(mdl=model, libs=libs, sel=[0, beyond]))
    finally:
        z.zrv_libraries_free(libs)
