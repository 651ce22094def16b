"""Selections, superposition, optimisers and rigid bodies."""
import io

import pytest

from record_layouts import structure
from support import failing, heap_growth
from rows import Table, assert_same

ROWS = Table({
    "zrv_selection_com_get": (
        "mdl: model const, indatm: int[], [out float], [out float], [out float]",
        "", "[float, float, float]"),
    "zrv_selection_translate": ("mdl: model, indatm: int[], vector: float[3]", "", "None"),
    "zrv_selection_rotate_axis": (
        "mdl: model, indatm: int[], axis: float[3], angle: float", "", "None"),
    "zrv_selection_transform": ("mdl: model, indatm: int[], matrix: float[9]", "", "None"),
    "zrv_selection_atom_types": (
        "mdl: model const, indatm: int[], atom_types: str, [out int[]]", "", "(int…)"),
    "zrv_selection_residue_types": (
        "mdl: model const, indatm: int[], residue_types: str, [out int[]], "
        "libs: libraries const", "", "(int…)"),
    "zrv_selection_het_residues": (
        "mdl: model const, indatm: int[], [out int[]], libs: libraries const", "", "(int…)"),
    "zrv_selection_water_residues": (
        "mdl: model const, indatm: int[], [out int[]], libs: libraries const", "", "(int…)"),
    "zrv_selection_no_topology": (
        "mdl: model const, indatm: int[], [out int[]], libs: libraries const", "", "(int…)"),
    "zrv_selection_std_residues": (
        "mdl: model const, indatm: int[], [out int[]], libs: libraries const", "", "(int…)"),
    "zrv_selection_defined": ("mdl: model const, indatm: int[], [out int[]]", "", "(int…)"),
    "zrv_selection_sphere": (
        "mdl: model const, x: float, y: float, z: float, radius: float, [out int[]]",
        "", "(int…)"),
    "zrv_selection_all": ("mdl: model const, [out int[]]", "", "(int…)"),
    "zrv_selection_unbuild": ("mdl: model, sel1: int[]", "", "None"),
    "zrv_selection_mutate": (
        "mdl: model, libs: libraries, sel1: int[], residue_type: str", "E", "None"),
    "zrv_superpose": (
        "mdl: model, mdl2: model, aln: alignment const, libs: libraries const, sel1: int[], "
        "swap_atoms_in_res: str, reference_atom: str, reference_distance: float, "
        "superpose_refine: bool, fit: bool, refine_local: bool, rms_cutoff: float, "
        "[out float], [out float], [out float], [out float[9]], [out float[3]], [out int], "
        "[out int], [out int], [out int], [out float], [out float]",
        "E", "[float, float, float, (float×9), (float×3), int, int, int, int, float, float]"),
    "zrv_rotate_dihedrals": (
        "mdl: model, libs: libraries, sel1: int[], deviation: float, change: str, "
        "dihedrals: fstr[]", "E", "None"),
    "zrv_randomize_xyz": (
        "mdl: model, libs: libraries, sel1: int[], deviation: float", "E", "None"),
    "zrv_md_optimizer_new": ("scriptobj: object", "", "new md_optimizer"),
    "zrv_md_optimizer_free": ("opt: md_optimizer", "pending", "None"),
    "zrv_md_optimize": (
        "mdopt: md_optimizer, mdl: model, edat: energy_data, libs: libraries, sel1: int[], "
        "init_velocities: bool, temperature: float, md_time_step: float, "
        "cap_atom_shift: float, equilibrate: int, max_iterations: int, "
        "residue_span_range: int[2], md_return: str, guide_factor: float, guide_time: float, "
        "friction: float, output: str, [out float]", "E", "float"),
    "zrv_md_optimizer_guide_f_get": (
        "mdopt: md_optimizer const, indx: int, [out float], [out float], [out float]",
        "", "[float, float, float]"),
    "zrv_cg_optimizer_new": ("scriptobj: object", "", "new cg_optimizer"),
    "zrv_cg_optimizer_free": ("opt: cg_optimizer", "pending", "None"),
    "zrv_cg_optimize": (
        "cgopt: cg_optimizer, mdl: model, edat: energy_data, libs: libraries, sel1: int[], "
        "min_atom_shift: float, max_iterations: int, residue_span_range: int[2], output: str, "
        "[out float]", "E", "float"),
    "zrv_state_optimizer_new": ("scriptobj: object", "", "new state_optimizer"),
    "zrv_state_optimizer_free": ("opt: state_optimizer", "pending", "None"),
    "zrv_state_optimizer_start": (
        "opt: state_optimizer, mdl: model, libs: libraries const, enedata: energy_data, "
        "inds: int[]", "E", "None"),
    "zrv_state_optimizer_state_get": ("opt: state_optimizer const, [out float[]]", "", "(float…)"),
    "zrv_state_optimizer_state_set": (
        "opt: state_optimizer, enedata: energy_data, state: float[]", "E", "None"),
    "zrv_state_optimizer_energy": (
        "opt: state_optimizer, enedata: energy_data, state: float[], [out float], "
        "[out float[]], libs: libraries const", "E", "[float, (float…)]"),
    "zrv_state_optimizer_energy_only": (
        "opt: state_optimizer, enedata: energy_data, state: float[], libs: libraries const",
        "E", "float"),
    "zrv_state_optimizer_next_step": ("opt: state_optimizer", "E", "None"),
    "zrv_state_optimizer_finish": ("opt: state_optimizer", "E", "None"),
    "zrv_qn_optimizer_new": ("scriptobj: object", "", "new qn_optimizer"),
    "zrv_qn_optimizer_free": ("opt: qn_optimizer", "pending", "None"),
    "zrv_qn_optimize": (
        "qnopt: qn_optimizer, mdl: model, edat: energy_data, libs: libraries, sel1: int[], "
        "min_atom_shift: float, max_atom_shift: float, max_iterations: int, "
        "residue_span_range: int[2], output: str, [out float]", "E", "float"),
    "zrv_rigid_body_get": (
        "mdl: model const, indx: int, [out int[]], [out float]", "", "[(int…), float]"),
    "zrv_rigid_body_set": (
        "mdl: model, indx: int, indatm: int[], scale_factor: float", "", "None"),
    "zrv_model_nrigid_get": ("mdl: model const", "", "int"),
    "zrv_model_nrigid_set": ("mdl: model, num: int", "", "None"),
}, computed=[
    "zrv_superpose", "zrv_randomize_xyz",
    # they move the atoms a model holds (test_optimizers.py)
    "zrv_md_optimize", "zrv_cg_optimize", "zrv_qn_optimize", "zrv_state_optimizer_start",
    "zrv_state_optimizer_state_set", "zrv_state_optimizer_energy",
    "zrv_state_optimizer_energy_only", "zrv_state_optimizer_next_step",
    "zrv_state_optimizer_finish",
], unrecorded=[
    "zrv_md_optimizer_new", "zrv_md_optimizer_free", "zrv_cg_optimizer_new",
    "zrv_cg_optimizer_free", "zrv_state_optimizer_new", "zrv_state_optimizer_free",
    "zrv_qn_optimizer_new", "zrv_qn_optimizer_free",
])
test_rows = ROWS.test


@pytest.fixture
def opts(z):
    """One optimiser of each kind."""
    made = {kind: getattr(z, f"zrv_{kind}_optimizer_new")(None)
            for kind in ("md", "cg", "qn", "state")}
    yield made
    for kind, opt in made.items():
        getattr(z, f"zrv_{kind}_optimizer_free")(opt)


def set_natm(model, n):
    structure("zrv_model").from_address(int(model)).cd.natm = n


SUPERPOSE = dict(mdl="model", mdl2="model2", aln=None, libs=None, sel1=[1, 2, 3],
                 swap_atoms_in_res="", reference_atom="", reference_distance=3.5,
                 superpose_refine=0, fit=1, refine_local=1, rms_cutoff=3.5)

def superpose_args(m, m2, **changes):
    args = dict(SUPERPOSE, mdl=m, mdl2=m2)
    args.update(changes)
    return tuple(args.values())


IDENTITY = (1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0)


def give_atoms(z, *models):
    """Reads the same ten atoms into each model: the stand-in superposes and
    moves only atoms a model has."""
    text = "".join(f"ATOM  {i + 1:5d}  CA  GLY A{i + 1:4d}    {i:8.3f}{i * i % 7:8.3f}"
                   f"{i % 3:8.3f}  1.00  0.00           C\n" for i in range(10))
    for m in models:
        fh = z.zrv_file_open_python(io.StringIO(text))
        try:
            z.zrv_model_read(m, None, None, fh, "PDB", ["", ""])
        finally:
            z.zrv_file_close(fh)


@pytest.mark.parametrize("fill, expected", [
    (False, [0.0, 0.0, 0.0, IDENTITY, (0.0, 0.0, 0.0), 3, 3, 0, 3, 0.0, 0.0]),
    (True, [1.5, 2.5, 3.5, tuple(float(v) for v in range(10, 19)), (20.0, 21.0, 22.0), 4, 5, 6,
            7, 8.5, 9.5]),
])
def test_superpose_results_in_c_order(z, core, model, model2, fill, expected):
    give_atoms(z, model, model2)
    core.fill_outputs("zrv_superpose", fill)
    assert_same(z.zrv_superpose(*superpose_args(model, model2, fit=0)), expected, fill)


def test_functions_without_status_return_their_results(z, core, model, opts):
    for fn, call, expected in [
            ("zrv_selection_all", lambda: z.zrv_selection_all(model), (10,)),
            ("zrv_rigid_body_get", lambda: z.zrv_rigid_body_get(model, 0), [(10,), 1.5]),
            ("zrv_state_optimizer_state_get",
             lambda: z.zrv_state_optimizer_state_get(opts["state"]), (10.0,))]:
        core.fill_outputs(fn)
        core.fail_next(fn, 7, "not reported")
        assert call() == expected


def test_superpose_needs_two_models(z, core, model):
    with pytest.raises(ValueError, match="two models"):
        z.zrv_superpose(*superpose_args(model, None))
    assert core.calls("zrv_superpose") == 1


def test_selection_all_lists_every_atom(z, model):
    assert z.zrv_selection_all(model) == ()
    set_natm(model, 5)
    assert z.zrv_selection_all(model) == (0, 1, 2, 3, 4)
    assert z.zrv_selection_all(None) == ()


def test_rigid_bodies_round_trip(z, model, model2):
    assert z.zrv_model_nrigid_get(model) == 0
    z.zrv_model_nrigid_set(model, 2)
    z.zrv_rigid_body_set(model, 1, [4, 5, 6], 0.25)
    z.zrv_rigid_body_set(model, 0, 9, 2.0)
    z.zrv_rigid_body_set(model, 2, [1], 1.0)  # past nrigid: ignored
    assert z.zrv_model_nrigid_get(model) == 2
    assert z.zrv_rigid_body_get(model, 1) == [(4, 5, 6), 0.25]
    assert z.zrv_rigid_body_get(model, 0) == [(9,), 2.0]
    assert z.zrv_rigid_body_get(model, 2) == [(), 0.0]
    assert z.zrv_model_nrigid_get(model2) == 0
    z.zrv_model_nrigid_set(model, 1)
    assert z.zrv_rigid_body_get(model, 1) == [(), 0.0]


def test_a_new_model_starts_without_rigid_bodies(z):
    for _ in range(3):  # freed models' addresses come back
        m = z.zrv_model_new(None)
        try:
            assert z.zrv_model_nrigid_get(m) == 0
            assert z.zrv_rigid_body_get(m, 0) == [(), 0.0]
            z.zrv_model_nrigid_set(m, 1)
            z.zrv_rigid_body_set(m, 0, [1, 2], 3.0)
        finally:
            z.zrv_model_free(m)


def test_superpose_buffers_freed_on_every_failure(z, core, model, model2, aln):
    calls = [
        failing(TypeError, z.zrv_superpose),  # parse
        failing(TypeError, z.zrv_superpose, *superpose_args(model, model2)[:-1]),
        failing(ValueError, z.zrv_superpose, *superpose_args(model, model2, sel1=None)),
        failing(TypeError, z.zrv_superpose, *superpose_args(model, model2, rms_cutoff="1")),
        failing(TypeError, z.zrv_superpose, *superpose_args(aln, model2)),
    ]
    for call in calls:
        assert heap_growth(call, 100000) < (1 << 20)
    assert core.calls("zrv_superpose") == 0

    fail = failing(ValueError, z.zrv_superpose, *superpose_args(model, model2))

    def scripted():
        core.fail_next("zrv_superpose", 7, "no")
        fail()

    assert heap_growth(scripted, 50000) < (1 << 20)
    give_atoms(z, model, model2)
    assert heap_growth(lambda: z.zrv_superpose(*superpose_args(model, model2)), 50000) < (1 << 20)


def test_output_arrays_freed(z, core, model, opts):
    # the filled arrays are small: enough calls that one kept per call shows
    core.fill_outputs("zrv_state_optimizer_energy")
    core.fill_outputs("zrv_selection_defined")
    set_natm(model, 100)
    calls = [
        lambda: z.zrv_state_optimizer_energy(opts["state"], None, [1.0], None),
        lambda: z.zrv_selection_defined(model, [1]),
        lambda: z.zrv_selection_all(model),
    ]
    for call in calls:
        assert heap_growth(call, 100000) < (1 << 20)

    def energy_fails():
        core.fail_next("zrv_state_optimizer_energy", 7, "no")
        failing(ValueError, z.zrv_state_optimizer_energy, opts["state"], None, [1.0], None)()

    assert heap_growth(energy_fails, 100000) < (1 << 20)
