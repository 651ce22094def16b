"""Model functions: keywords, argument errors, result shapes, core failures."""
import io
import math
import struct

import pytest

from conftest import c_heap_in_use, failing, heap_growth


def ints(*v):
    return struct.pack(f"{len(v)}i", *v)


# Files made afresh for each call that reads or writes a model.
READ, WRITE = object(), object()
ONE_ATOM = "ATOM      1  CA  GLY A   1       1.000   2.000   3.000  1.00  0.00           C\n"


def fresh(z, model, value):
    if value is READ:
        return z.zrv_file_open_python(io.StringIO(ONE_ATOM))
    if value is WRITE:
        return z.zrv_file_open_python(io.StringIO())
    return model if value == "model" else value


def one_atom_file():
    import _zorvane
    return fresh(_zorvane, None, READ)


# Every function of the group, called with all of its keywords. Handles are
# None unless the stand-in needs a record.
KEYWORD_CALLS = [
    ("zrv_model_gprsr_set", dict(mdl=None, libs=None, val=None)),
    ("zrv_model_gprsr_unset", dict(mdl=None, libs=None)),
    ("zrv_model_read", dict(mdl="model", io=None, libs=None, fh=READ, model_format="PDB",
                            model_segment=["FIRST:@", "LAST:"])),
    ("zrv_model_write", dict(mdl="model", libs=None, sel1=[], fh=WRITE, model_format="PDB",
                             no_ter=0, write_all_atoms=1, extra_data="")),
    ("zrv_model_write_data", dict(mdl=None, edat=None, libs=None, surftyp=1,
                                  neighbor_cutoff=6.0, accessibility_type=8, output="PSA",
                                  file="out", probe_radius=1.4, psa_integration_step=0.1,
                                  dnr_accpt_lib="lib")),
    ("zrv_model_build", dict(mdl=None, libs=None, build_method="INTERNAL_COORDINATES",
                             initialize_xyz=1)),
    ("zrv_model_build_ic", dict(mdl=None, libs=None, initialize_xyz=0)),
    ("zrv_model_topology_clear", dict(mdl=None)),
    ("zrv_model_topology_generate", dict(mdl=None, aln=None, io=None, libs=None, iseq=1,
                                         patch_default=1)),
    ("zrv_model_patch", dict(mdl=None, libs=None, residue_type="DISU", residue_ids=[3, 9])),
    ("zrv_model_patch_ss", dict(mdl=None, libs=None)),
    ("zrv_model_patch_ss_templates", dict(mdl=None, aln=None, io=None, libs=None)),
    ("zrv_model_reorder_atoms", dict(mdl=None, libs=None)),
    ("zrv_model_rename_segments", dict(mdl=None, segment_ids=["A", "B"],
                                       renumber_residues=[1, 1])),
    ("zrv_model_res_num_from", dict(mdl=None, mdl2=None, aln=None, libs=None)),
    ("zrv_model_to_iupac", dict(mdl=None, libs=None)),
    ("zrv_model_color", dict(mdl=None, aln=None)),
    ("zrv_transfer_xyz", dict(mdl=None, aln=None, io=None, libs=None, cluster_cut=-1.0,
                              cluster_method="RMSD")),
    ("zrv_model_orient", dict(mdl="model")),
    ("zrv_model_make_region", dict(mdl=None, libs=None, atom_accessibility=10.0,
                                   region_size=20)),
    ("zrv_model_find_atoms", dict(mdl=None, resnam="ALA", atms=["CA", "CB"], resoffs=[0, 0],
                                  start=1, libs=None)),
    ("zrv_model_find_dihedrals", dict(mdl=None, resnam="ALA", idiht=1, start=1, libs=None)),
    ("zrv_model_fast_rmsd", dict(mdl="model", mdl2="model")),
    ("zrv_find_ss", dict(iss=None, struc=None, seq=None)),
    ("zrv_symmetry_define", dict(mdl=None, sel2=[1], sel3=[2], add_symmetry=[True, False],
                                 symmetry_weight=0.5)),
    ("zrv_symmetry_report", dict(mdl=None, deviation=0.5)),
    ("zrv_volume", dict(mdl=None, edat=None, libs=None, file="v", output="SHORT",
                        grid_unit=0.5, number_of_steps=3, orient=1)),
    ("zrv_volume_cavity", dict(mdl=None, edat=None, libs=None, file="v", output="SHORT",
                               grid_unit=0.5, number_of_steps=3, probe_radius=1.4, rcutp=1.0,
                               rcutl=2.0, vmin=3.0, rlink=4.0, orient=1, accuracy_border=0)),
    ("zrv_parameters_clear", dict(prm=None)),
    ("zrv_parameters_in_memory", dict(prm=None)),
    ("zrv_parameters_read", dict(prm=None, libs=None, fh=None)),
    ("zrv_topology_clear", dict(tpl=None, libs=None)),
    ("zrv_topology_in_memory", dict(tpl=None)),
    ("zrv_topology_read", dict(tpl=None, libs=None, fh=None)),
    ("zrv_topology_model_write", dict(tpl=None, libs=None, fh=None)),
    ("zrv_topology_model_make", dict(tpl=None, libs=None)),
    ("zrv_topology_element_get", dict(tpl=None, indx=3)),
    ("zrv_topology_element_set", dict(tpl=None, indx=3, val="C")),
    ("zrv_traj_write_header", dict(mdl=None, file="t.dcd", skip=1, sel=[1, 2])),
    ("zrv_traj_write_set", dict(mdl=None, sel=[1, 2], unitnum=30)),
    ("zrv_traj_close", dict(unitnum=30)),
    ("zrv_pseudo_atom_update", dict(mdl="model", indx=0)),
    ("zrv_pseudo_atom_get", dict(mdl=None, indx=0)),
    ("zrv_pseudo_atom_append", dict(mdl=None, typ=1, indatm=[1, 2])),
    ("zrv_excluded_pair_get", dict(mdl=None, indx=0)),
    ("zrv_excluded_pair_set", dict(mdl=None, indx=0, indatm=[1, 2])),
    ("zrv_model_nexcl_get", dict(mdl=None)),
    ("zrv_model_nexcl_set", dict(mdl=None, num=2)),
    ("zrv_model_npairs_get", dict(mdl=None)),
    ("zrv_model_new", dict(scriptobj=None)),
    ("zrv_model_free", dict(mdl=None)),
]


@pytest.mark.parametrize("fn, kwargs", KEYWORD_CALLS, ids=[c[0] for c in KEYWORD_CALLS])
def test_keywords_reach_the_core_once(z, core, model, fn, kwargs):
    def given():
        return {k: fresh(z, model, v) for k, v in kwargs.items()}

    if fn == "zrv_pseudo_atom_update":
        z.zrv_pseudo_atom_append(model, 1, [4])
    before = core.calls(fn)
    results = [getattr(z, fn)(**given()), getattr(z, fn)(*given().values())]
    assert core.calls(fn) - before == 2
    with pytest.raises(TypeError):
        getattr(z, fn)(**given(), extra=1)
    with pytest.raises(TypeError):
        getattr(z, fn)(*list(given().values())[:-1])
    assert core.calls(fn) - before == 2
    if fn == "zrv_model_new":
        for m in results:
            z.zrv_model_free(m)


# (function, arguments with the bad one, exception, C position, C type)
ARGUMENT_ERRORS = [
    ("zrv_model_find_atoms",
     lambda m, a: (m, "ALA", ["CA"], [0], "1", None), TypeError, 8, "int"),
    ("zrv_model_find_atoms",
     lambda m, a: (m, "ALA", ["CA"], [0], 1, m), TypeError, 12, "struct zrv_libraries const *"),
    ("zrv_model_find_atoms",
     lambda m, a: (a, "ALA", ["CA"], [0], 1, None), TypeError, 1, "struct zrv_model const *"),
    ("zrv_model_find_atoms",
     lambda m, a: (m, b"ALA", ["CA"], [0], 1, None), TypeError, 2, "char const *"),
    ("zrv_model_find_dihedrals",
     lambda m, a: (m, "ALA", 1, 1, m), TypeError, 8, "struct zrv_libraries const *"),
    ("zrv_model_write",
     lambda m, a: (m, None, [1], None, "PDB", 0, 0, 5), TypeError, 9, "char const *"),
    ("zrv_model_write",
     lambda m, a: (m, None, [1], None, "PDB", 1.0, 0, ""), TypeError, 7, "gboolean"),
    ("zrv_model_write",
     lambda m, a: (m, None, [1], m, "PDB", 0, 0, ""), TypeError, 5, "struct zrv_file *"),
    ("zrv_model_read",
     lambda m, a: (m, m, None, None, "PDB", ["A", "B"]), TypeError, 2,
     "struct zrv_io_data const *"),
    ("zrv_model_read",
     lambda m, a: (m, None, None, None, 3, ["A", "B"]), TypeError, 5, "char const *"),
    ("zrv_find_ss", lambda m, a: (m, None, None), TypeError, 1, "int **"),
    ("zrv_find_ss", lambda m, a: (None, m, None), TypeError, 3, "struct zrv_structure const *"),
    ("zrv_find_ss", lambda m, a: (None, None, m), TypeError, 4, "struct zrv_sequence const *"),
    ("zrv_topology_element_get", lambda m, a: (None, 2**31), OverflowError, 2, "int"),
    ("zrv_topology_element_get", lambda m, a: (None, -2**31 - 1), OverflowError, 2, "int"),
    ("zrv_topology_element_get", lambda m, a: (m, 1), TypeError, 1,
     "struct zrv_topology const *"),
    ("zrv_topology_element_set", lambda m, a: (None, 1, 1), TypeError, 3, "char const *"),
    ("zrv_model_make_region", lambda m, a: (m, None, 1e39, 1), OverflowError, 3, "float"),
    ("zrv_model_make_region", lambda m, a: (m, None, 1.0, 2.5), TypeError, 4, "int"),
    ("zrv_model_free", lambda m, a: (a,), TypeError, 1, "struct zrv_model *"),
    ("zrv_model_gprsr_set", lambda m, a: (m, None, m), TypeError, 3,
     "struct zrv_group_restraints const *"),
    ("zrv_model_write_data",
     lambda m, a: (m, m, None, 1, 6.0, 8, "", "", 1.4, 0.1, None), TypeError, 2,
     "struct zrv_energy_data const *"),
    ("zrv_model_write_data",
     lambda m, a: (m, None, None, 1, 6.0, 8, "", "", 1.4, 0.1, 7), TypeError, 11, "char const *"),
    ("zrv_volume_cavity",
     lambda m, a: (m, None, None, "", "", 0.5, 3, 1.4, 1.0, 2.0, 3.0, 4.0, 1, "yes"), TypeError,
     14, "gboolean"),
    ("zrv_symmetry_define", lambda m, a: (m, [1], [2], [True, True], "w"), TypeError, 7,
     "float"),
    ("zrv_model_rename_segments", lambda m, a: (a, ["A"], [1]), TypeError, 1,
     "struct zrv_model *"),
    ("zrv_model_fast_rmsd", lambda m, a: (m, a), TypeError, 2, "struct zrv_model const *"),
    ("zrv_model_res_num_from", lambda m, a: (m, a, None, None), TypeError, 2,
     "struct zrv_model *"),
    ("zrv_model_res_num_from", lambda m, a: (m, m, m, None), TypeError, 3,
     "struct zrv_alignment const *"),
    ("zrv_transfer_xyz", lambda m, a: (m, a, None, None, -1.0, 1), TypeError, 6,
     "char const *"),
    ("zrv_traj_write_header", lambda m, a: (m, "t", None, [1]), TypeError, 3, "int"),
    ("zrv_traj_write_set", lambda m, a: (m, [1], 2**40), OverflowError, 4, "int"),
    ("zrv_traj_close", lambda m, a: ("1",), TypeError, 1, "int"),
    ("zrv_pseudo_atom_append", lambda m, a: (a, 1, [1]), TypeError, 1, "struct zrv_model *"),
    ("zrv_excluded_pair_set", lambda m, a: (m, 1.0, [1, 2]), TypeError, 2, "int"),
    ("zrv_model_nexcl_set", lambda m, a: (m, None), TypeError, 2, "int"),
    ("zrv_parameters_read", lambda m, a: (m, None, None), TypeError, 1,
     "struct zrv_parameters *"),
]


@pytest.mark.parametrize("fn, args, exc, pos, ctype", ARGUMENT_ERRORS,
                         ids=[f"{e[0]}-{e[3]}" for e in ARGUMENT_ERRORS])
def test_argument_errors_name_position_and_type(z, core, model, aln, fn, args, exc, pos, ctype):
    with pytest.raises(exc) as info:
        getattr(z, fn)(*args(model, aln))
    assert type(info.value) is exc
    assert str(info.value) == f"in method '{fn}', argument {pos} of type '{ctype}'"
    assert core.calls(fn) == 0


@pytest.mark.parametrize("fn, args, message", [
    ("zrv_model_read", lambda m: (m, None, None, None, "PDB", "FIRST:@"),
     "Expected a sequence for model_segment"),
    ("zrv_model_read", lambda m: (m, None, None, None, "PDB", ["A", "B", "C"]),
     "Expected a sequence of length 2 for model_segment; got 3"),
    ("zrv_model_read", lambda m: (m, None, None, None, "PDB", ["A", 2]),
     "model_segment[1] must be a string"),
    ("zrv_excluded_pair_set", lambda m: (m, 0, 5), "Expected a sequence for indatm"),
    ("zrv_excluded_pair_set", lambda m: (m, 0, [1, 2, 3]),
     "Expected a sequence of length 2 for indatm; got 3"),
    ("zrv_symmetry_define", lambda m: (m, [1], [2], [1, 0], 1.0),
     "add_symmetry[0] must be a bool"),
    ("zrv_symmetry_define", lambda m: (m, [1], [2], True, 1.0),
     "Expected a sequence for add_symmetry"),
    ("zrv_model_write", lambda m: (m, None, [1, "2"], None, "PDB", 0, 0, ""),
     "sel1[1] must be an integer"),
    ("zrv_model_find_atoms", lambda m: (m, "ALA", ["CA", None], [0], 1, None),
     "atms[1] must be a string"),
    ("zrv_model_rename_segments", lambda m: (m, ["A"], None),
     "Expected a sequence for renumber_residues"),
    ("zrv_traj_write_header", lambda m: (m, "t", 1, "12"), "Expected a sequence for sel"),
])
def test_sequence_errors_stop_before_the_core(z, core, model, fn, args, message):
    with pytest.raises(ValueError) as info:
        getattr(z, fn)(*args(model))
    assert str(info.value) == message
    assert core.calls(fn) == 0


def test_arrays_and_blocks_reach_the_core(z, core, model):
    # a lone integer is a one-element array; an empty list passes count 0
    z.zrv_model_patch(model, None, "DISU", 7)
    assert core.last_arg("zrv_model_patch", 4) == ints(7)
    z.zrv_model_patch(model, None, "DISU", [])
    assert core.last_arg("zrv_model_patch", 4) == b""
    z.zrv_model_patch(model, None, "DISU", (True, 3, -4))
    assert core.last_arg("zrv_model_patch", 4) == ints(1, 3, -4)
    assert core.last_arg("zrv_model_patch", 3) == b"DISU"
    # two segment strings padded to the longer one; the core sees the first
    with pytest.raises(ValueError, match="no file"):  # refused by the core, after the call
        z.zrv_model_read(model, None, None, None, "PDB", ["A", "BCD"])
    assert core.last_arg("zrv_model_read", 6) == b"A  "
    assert core.last_arg("zrv_model_read", 5) == b"PDB"
    with pytest.raises(ValueError, match="no file"):
        z.zrv_model_write(model, None, [5, 6], None, None, 1, 0, "x")
    assert core.last_arg("zrv_model_write", 3) == ints(5, 6)
    assert core.last_arg("zrv_model_write", 6) is None
    assert core.last_arg("zrv_model_write", 7) == ints(1)
    assert core.last_arg("zrv_model_write", 9) == b"x"
    z.zrv_model_make_region(model, None, math.inf, 4)
    assert core.last_arg("zrv_model_make_region", 3) == struct.pack("f", math.inf)
    z.zrv_model_make_region(model, None, 3, -1)
    assert core.last_arg("zrv_model_make_region", 3) == struct.pack("f", 3.0)
    assert core.last_arg("zrv_model_make_region", 4) == ints(-1)
    z.zrv_model_find_atoms(model, "ALA", ["CA", "OXT"], [0, 1], 1, None)
    assert core.last_arg("zrv_model_find_atoms", 3) == b"CA OXT"
    assert core.last_arg("zrv_model_find_atoms", 6) == ints(0, 1)


# (function, arguments, result with fill_outputs on, result with it off)
SHAPES = [
    ("zrv_model_find_atoms", lambda m: (m, "ALA", ["CA"], [0], 1, None), [1, (10,)], [0, ()]),
    ("zrv_model_find_dihedrals", lambda m: (m, "ALA", 1, 1, None), [1, (10,)], [0, ()]),
    ("zrv_pseudo_atom_get", lambda m: (m, 0), [1, (10,)], [0, ()]),
    ("zrv_excluded_pair_get", lambda m: (m, 0), (10,), ()),
    ("zrv_model_fast_rmsd", lambda m: (m, m), 1.5, 0.0),
    ("zrv_find_ss", lambda m: (None, None, None), 1, 0),
    ("zrv_traj_write_header", lambda m: (m, "t", 1, [1]), 1, 0),
    ("zrv_model_orient", lambda m: (m,),
     [tuple(float(v) for v in range(10, 19)), (20.0, 21.0, 22.0)],
     [(1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0), (0.0, 0.0, 0.0)]),
    ("zrv_parameters_in_memory", lambda m: (None,), True, False),
    ("zrv_topology_in_memory", lambda m: (None,), True, False),
    ("zrv_pseudo_atom_append", lambda m: (m, 1, [2]), 100, 0),
    ("zrv_model_nexcl_get", lambda m: (m,), 100, 0),
    ("zrv_model_npairs_get", lambda m: (m,), 100, 0),
    ("zrv_model_topology_clear", lambda m: (m,), None, None),
]


@pytest.mark.parametrize("fn, args, filled, plain", SHAPES, ids=[s[0] for s in SHAPES])
def test_result_shapes(z, core, model, fn, args, filled, plain):
    result = getattr(z, fn)(*args(model))
    assert result == plain and type(result) is type(plain)
    core.fill_outputs(fn)
    result = getattr(z, fn)(*args(model))
    assert result == filled and type(result) is type(filled)
    if isinstance(filled, list):
        assert [type(v) for v in result] == [type(v) for v in filled]


def test_model_new_and_topology_element_results(z, core):
    m = z.zrv_model_new(object())
    try:
        assert "struct zrv_model *" in repr(m) and m.own() is False
    finally:
        z.zrv_model_free(m)
    assert z.zrv_topology_element_get(None, 1) is None
    core.set_out_strings("zrv_topology_element_get", "C\xe9")
    assert z.zrv_topology_element_get(None, 1) == "C\xe9"
    core.set_out_strings("zrv_topology_element_get", b"N\xff")
    assert z.zrv_topology_element_get(None, 1) == "N\udcff"


@pytest.mark.parametrize("fn, args", [
    ("zrv_model_fast_rmsd", lambda m: (m, m)),
    ("zrv_model_orient", lambda m: (m,)),
    ("zrv_find_ss", lambda m: (None, None, None)),
    ("zrv_traj_write_header", lambda m: (m, "t", 1, [1])),
    ("zrv_model_read", lambda m: (m, None, None, one_atom_file(), "PDB", ["", ""])),
])
@pytest.mark.parametrize("code, cls", [(8, "FileFormatError"), (6, IndexError), (21, "ZorvaneError")])
def test_core_failure_raises_and_drops_results(z, core, model, fn, args, code, cls):
    cls = getattr(z, cls) if isinstance(cls, str) else cls
    core.fill_outputs(fn)
    core.fail_next(fn, code, f"{fn} failed")
    with pytest.raises(cls) as info:
        getattr(z, fn)(*args(model))
    assert type(info.value) is cls and str(info.value) == f"{fn} failed"
    getattr(z, fn)(*args(model))  # the failure was the next call's only


def test_functions_without_status_ignore_core_errors(z, core, model):
    core.fill_outputs("zrv_model_find_atoms")
    core.fail_next("zrv_model_find_atoms", 7, "left pending")
    assert z.zrv_model_find_atoms(model, "ALA", ["CA"], [0], 1, None) == [1, (10,)]
    # a pending record is not looked at while calls report success
    assert z.zrv_model_fast_rmsd(model, model) == 0.0


def test_orient_fails_without_a_model(z, core):
    with pytest.raises(ValueError, match="no model"):
        z.zrv_model_orient(None)
    assert core.calls("zrv_model_orient") == 1


def test_pseudo_atoms_and_excluded_pairs_round_trip(z, core, model):
    assert z.zrv_pseudo_atom_append(model, 3, [4, 5, 6]) == 0
    assert z.zrv_pseudo_atom_append(model, 2, 9) == 1
    assert z.zrv_pseudo_atom_get(model, 0) == [3, (4, 5, 6)]
    assert z.zrv_pseudo_atom_get(model, 1) == [2, (9,)]
    assert z.zrv_pseudo_atom_get(model, 2) == [0, ()]
    z.zrv_pseudo_atom_update(model, 1)
    with pytest.raises(IndexError, match="pseudo atom 2 out of range"):
        z.zrv_pseudo_atom_update(model, 2)
    assert z.zrv_model_nexcl_get(model) == 0
    z.zrv_model_nexcl_set(model, 2)
    z.zrv_excluded_pair_set(model, 1, [7, 11])
    z.zrv_excluded_pair_set(model, 5, [1, 1])  # past nexcl: ignored
    assert z.zrv_model_nexcl_get(model) == 2
    assert z.zrv_excluded_pair_get(model, 1) == (7, 11)
    assert z.zrv_excluded_pair_get(model, 0) == (0, 0)
    assert z.zrv_excluded_pair_get(model, 5) == ()
    z.zrv_model_nexcl_set(model, 1)
    assert z.zrv_excluded_pair_get(model, 1) == ()


def test_a_new_model_starts_without_pseudo_atoms(z):
    for _ in range(3):  # freed models' addresses come back
        m = z.zrv_model_new(None)
        try:
            assert z.zrv_pseudo_atom_get(m, 0) == [0, ()]
            assert z.zrv_model_nexcl_get(m) == 0
            z.zrv_pseudo_atom_append(m, 1, [1])
            z.zrv_model_nexcl_set(m, 1)
        finally:
            z.zrv_model_free(m)


def test_orient_buffers_freed_when_parsing_or_conversion_fails(z, core, aln):
    for call in (failing(TypeError, z.zrv_model_orient, aln),
                 failing(TypeError, z.zrv_model_orient),
                 failing(TypeError, z.zrv_model_orient, model=None)):
        assert heap_growth(call, 200000) < (1 << 20)
    assert core.calls("zrv_model_orient") == 0


def test_orient_buffers_freed_when_the_core_fails_or_succeeds(z, core, model):
    fail = failing(ValueError, z.zrv_model_orient, model)

    def scripted():
        core.fail_next("zrv_model_orient", 7, "no")
        fail()

    assert heap_growth(scripted, 50000) < (1 << 20)
    assert heap_growth(lambda: z.zrv_model_orient(model), 100000) < (1 << 20)


def test_converted_arguments_freed_when_a_later_one_fails(z, core, model):
    big = "x" * (1 << 16)
    many = list(range(1 << 14))
    find_atoms = failing(TypeError, z.zrv_model_find_atoms, model, big, [big, "CA"], many, "1",
                         None)
    read = failing(ValueError, z.zrv_model_read, model, None, None, None, big, [big] * 3)
    for call in (find_atoms, read):
        assert heap_growth(call, 300) < (1 << 20)
    assert core.calls("zrv_model_find_atoms") == core.calls("zrv_model_read") == 0


def test_output_arrays_freed_after_the_tuple_is_built(z, core, model):
    core.fill_outputs("zrv_model_find_atoms")
    z.zrv_model_nexcl_set(model, 1)
    for call in (lambda: z.zrv_model_find_atoms(model, "A", ["CA"], [0], 1, None),
                 lambda: z.zrv_excluded_pair_get(model, 0)):
        assert heap_growth(call, 100000) < (1 << 20)


def f32(v):
    return struct.pack("f", v)


# Keyword calls with a distinct value per argument (given in reverse order),
# and where the core found them: (function, keywords, {C position: bytes}).
KEYWORD_PLACES = [
    ("zrv_model_write", dict(mdl=None, libs=None, sel1=[4], fh=None, model_format="F",
                             no_ter=2, write_all_atoms=3, extra_data="E"),
     {3: ints(4), 6: b"F", 7: ints(2), 8: ints(3), 9: b"E"}),
    ("zrv_model_write_data", dict(mdl=None, edat=None, libs=None, surftyp=1,
                                  neighbor_cutoff=2.0, accessibility_type=3, output="O",
                                  file="F", probe_radius=4.0, psa_integration_step=5.0,
                                  dnr_accpt_lib="D"),
     {4: ints(1), 5: f32(2), 6: ints(3), 7: b"O", 8: b"F", 9: f32(4), 10: f32(5), 11: b"D"}),
    ("zrv_model_build", dict(mdl=None, libs=None, build_method="B", initialize_xyz=7),
     {3: b"B", 4: ints(7)}),
    ("zrv_model_topology_generate", dict(mdl=None, aln=None, io=None, libs=None, iseq=5,
                                         patch_default=6), {5: ints(5), 6: ints(6)}),
    ("zrv_model_rename_segments", dict(mdl=None, segment_ids=["AB", "C"],
                                       renumber_residues=[8, 9]),
     {2: b"ABC ", 5: ints(8, 9)}),
    ("zrv_transfer_xyz", dict(mdl=None, aln=None, io=None, libs=None, cluster_cut=1.5,
                              cluster_method="M"), {5: f32(1.5), 6: b"M"}),
    ("zrv_model_find_dihedrals", dict(mdl=None, resnam="R", idiht=3, start=4, libs=None),
     {2: b"R", 3: ints(3), 4: ints(4)}),
    ("zrv_symmetry_define", dict(mdl=None, sel2=[1], sel3=[2, 3], add_symmetry=[True, False],
                                 symmetry_weight=0.5),
     {2: ints(1), 4: ints(2, 3), 7: f32(0.5)}),
    ("zrv_volume", dict(mdl=None, edat=None, libs=None, file="F", output="O", grid_unit=1.0,
                        number_of_steps=2, orient=3),
     {4: b"F", 5: b"O", 6: f32(1), 7: ints(2), 8: ints(3)}),
    ("zrv_volume_cavity", dict(mdl=None, edat=None, libs=None, file="F", output="O",
                               grid_unit=1.0, number_of_steps=2, probe_radius=3.0, rcutp=4.0,
                               rcutl=5.0, vmin=6.0, rlink=7.0, orient=8, accuracy_border=9),
     {4: b"F", 5: b"O", 6: f32(1), 7: ints(2), 8: f32(3), 9: f32(4), 10: f32(5), 11: f32(6),
      12: f32(7), 13: ints(8), 14: ints(9)}),
    ("zrv_topology_element_set", dict(tpl=None, indx=4, val="V"), {2: ints(4), 3: b"V"}),
    ("zrv_traj_write_header", dict(mdl=None, file="T", skip=2, sel=[3]),
     {2: b"T", 3: ints(2), 4: ints(3)}),
    ("zrv_traj_write_set", dict(mdl=None, sel=[3, 4], unitnum=5), {2: ints(3, 4), 4: ints(5)}),
    ("zrv_pseudo_atom_append", dict(mdl=None, typ=2, indatm=[3]), {2: ints(2), 3: ints(3)}),
]


@pytest.mark.parametrize("fn, kwargs, places", KEYWORD_PLACES, ids=[p[0] for p in KEYWORD_PLACES])
def test_keywords_land_at_their_c_positions(z, core, fn, kwargs, places):
    if fn == "zrv_model_write":  # the core refuses the missing model, after the call
        with pytest.raises(ValueError, match="no model"):
            getattr(z, fn)(**dict(reversed(list(kwargs.items()))))
    else:
        getattr(z, fn)(**dict(reversed(list(kwargs.items()))))
    assert {pos: core.last_arg(fn, pos) for pos in places} == places
