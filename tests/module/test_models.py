"""Model functions: the wrappers' rows, and what the stand-in keeps of models."""
import pytest

from support import failing, heap_growth
from rows import Table, assert_same

ROWS = Table({
    "zrv_model_new": ("scriptobj: object", "", "new model"),
    "zrv_model_free": ("mdl: model", "pending", "None"),
    "zrv_model_gprsr_set": (
        "mdl: model, libs: libraries const, val: group_restraints const", "", "None"),
    "zrv_model_gprsr_unset": ("mdl: model, libs: libraries const", "", "None"),
    "zrv_model_read": (
        "mdl: model, io: io_data const, libs: libraries, fh: file, model_format: str, "
        "model_segment: fstr[2]", "E", "None"),
    "zrv_model_write": (
        "mdl: model const, libs: libraries const, sel1: int[], fh: file, model_format: str, "
        "no_ter: bool, write_all_atoms: bool, extra_data: str", "E", "None"),
    "zrv_model_write_data": (
        "mdl: model, edat: energy_data const, libs: libraries const, surftyp: int, "
        "neighbor_cutoff: float, accessibility_type: int, output: str, file: str, "
        "probe_radius: float, psa_integration_step: float, dnr_accpt_lib: str", "E", "None"),
    "zrv_model_build": (
        "mdl: model, libs: libraries, build_method: str, initialize_xyz: bool", "E", "None"),
    "zrv_model_build_ic": ("mdl: model, libs: libraries, initialize_xyz: bool", "E", "None"),
    "zrv_model_topology_clear": ("mdl: model", "", "None"),
    "zrv_model_topology_generate": (
        "mdl: model, aln: alignment, io: io_data const, libs: libraries, iseq: int, "
        "patch_default: bool", "E", "None"),
    "zrv_model_patch": (
        "mdl: model, libs: libraries const, residue_type: str, residue_ids: int[]", "E", "None"),
    "zrv_model_patch_ss": ("mdl: model, libs: libraries const", "E", "None"),
    "zrv_model_patch_ss_templates": (
        "mdl: model, aln: alignment, io: io_data const, libs: libraries", "E", "None"),
    "zrv_model_reorder_atoms": ("mdl: model, libs: libraries", "E", "None"),
    "zrv_model_rename_segments": (
        "mdl: model, segment_ids: fstr[], renumber_residues: int[]", "E", "None"),
    "zrv_model_res_num_from": (
        "mdl: model, mdl2: model, aln: alignment const, libs: libraries const", "E", "None"),
    "zrv_model_to_iupac": ("mdl: model, libs: libraries const", "E", "None"),
    "zrv_model_color": ("mdl: model, aln: alignment const", "E", "None"),
    "zrv_transfer_xyz": (
        "mdl: model, aln: alignment, io: io_data const, libs: libraries, cluster_cut: float, "
        "cluster_method: str", "E", "None"),
    "zrv_model_orient": (
        "mdl: model, [out float[9]], [out float[3]]", "E", "[(float…), (float…)]"),
    "zrv_model_make_region": (
        "mdl: model, libs: libraries, atom_accessibility: float, region_size: int", "E", "None"),
    "zrv_model_find_atoms": (
        "mdl: model const, resnam: str, atms: fstr[], resoffs: int[], start: int, [out int], "
        "[out int[]], libs: libraries const", "", "[int, (int…)]"),
    "zrv_model_find_dihedrals": (
        "mdl: model const, resnam: str, idiht: int, start: int, [out int], [out int[]], "
        "libs: libraries const", "", "[int, (int…)]"),
    "zrv_model_fast_rmsd": ("mdl: model const, mdl2: model const, [out float]", "E", "float"),
    "zrv_find_ss": (
        "iss: int **, [out int], struc: structure const, seq: sequence const", "E", "int"),
    "zrv_symmetry_define": (
        "mdl: model, sel2: int[], sel3: int[], add_symmetry: bool[2], symmetry_weight: float",
        "E", "None"),
    "zrv_symmetry_report": ("mdl: model const, deviation: float", "", "None"),
    "zrv_volume": (
        "mdl: model, edat: energy_data const, libs: libraries const, file: str, output: str, "
        "grid_unit: float, number_of_steps: int, orient: bool", "E", "None"),
    "zrv_volume_cavity": (
        "mdl: model, edat: energy_data const, libs: libraries const, file: str, output: str, "
        "grid_unit: float, number_of_steps: int, probe_radius: float, rcutp: float, "
        "rcutl: float, vmin: float, rlink: float, orient: bool, accuracy_border: bool",
        "E", "None"),
    "zrv_parameters_clear": ("prm: parameters", "", "None"),
    "zrv_parameters_in_memory": ("prm: parameters const", "", "bool"),
    "zrv_parameters_read": ("prm: parameters, libs: libraries const, fh: file", "E", "None"),
    "zrv_topology_clear": ("tpl: topology, libs: libraries const", "", "None"),
    "zrv_topology_in_memory": ("tpl: topology const", "", "bool"),
    "zrv_topology_read": ("tpl: topology, libs: libraries const, fh: file", "E", "None"),
    "zrv_topology_model_write": (
        "tpl: topology const, libs: libraries const, fh: file", "E", "None"),
    "zrv_topology_model_make": ("tpl: topology, libs: libraries const", "E", "None"),
    "zrv_topology_element_get": ("tpl: topology const, indx: int", "", "str or None"),
    "zrv_topology_element_set": ("tpl: topology, indx: int, val: str", "", "None"),
    "zrv_traj_write_header": (
        "mdl: model const, file: str, skip: int, sel: int[], [out int]", "E", "int"),
    "zrv_traj_write_set": ("mdl: model const, sel: int[], unitnum: int", "", "None"),
    "zrv_traj_close": ("unitnum: int", "", "None"),
    "zrv_pseudo_atom_update": ("mdl: model, indx: int", "E", "None"),
    "zrv_pseudo_atom_get": (
        "mdl: model const, indx: int, [out int], [out int[]]", "", "[int, (int…)]"),
    "zrv_pseudo_atom_append": ("mdl: model, typ: int, indatm: int[]", "", "int"),
    "zrv_excluded_pair_get": ("mdl: model const, indx: int, [out int[]]", "", "(int…)"),
    "zrv_excluded_pair_set": ("mdl: model, indx: int, indatm: int[2]", "", "None"),
    "zrv_model_nexcl_get": ("mdl: model const", "", "int"),
    "zrv_model_nexcl_set": ("mdl: model, num: int", "", "None"),
    "zrv_model_npairs_get": ("mdl: model const", "", "int"),
}, computed=[
    "zrv_model_orient", "zrv_pseudo_atom_update", "zrv_model_read", "zrv_model_write",
], unrecorded=[
    "zrv_model_new", "zrv_model_free", "zrv_pseudo_atom_append",
])
test_rows = ROWS.test


@pytest.mark.parametrize("fill, rotation, translation", [
    (False, (1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0), (0.0, 0.0, 0.0)),
    (True, tuple(float(v) for v in range(10, 19)), (20.0, 21.0, 22.0)),
])
def test_orient_gives_the_rotation_and_the_translation(z, core, model, fill, rotation,
                                                       translation):
    core.fill_outputs("zrv_model_orient", fill)
    assert_same(z.zrv_model_orient(model), [rotation, translation], "orient")


def test_topology_element_text(z, core):
    assert z.zrv_topology_element_get(None, 1) is None
    core.set_out_strings("zrv_topology_element_get", "C\xe9")
    assert z.zrv_topology_element_get(None, 1) == "C\xe9"
    core.set_out_strings("zrv_topology_element_get", b"N\xff")
    assert z.zrv_topology_element_get(None, 1) == "N\udcff"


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


def test_output_arrays_freed_after_the_tuple_is_built(z, core, model):
    core.fill_outputs("zrv_model_find_atoms")
    z.zrv_model_nexcl_set(model, 1)
    for call in (lambda: z.zrv_model_find_atoms(model, "A", ["CA"], [0], 1, None),
                 lambda: z.zrv_excluded_pair_get(model, 0)):
        assert heap_growth(call, 100000) < (1 << 20)
