"""Selections, superposition, optimisers and rigid bodies."""
import ctypes
import io
import struct

import pytest

from conftest import c_heap_in_use, failing, heap_growth


@pytest.fixture
def opts(z):
    """One optimiser of each kind."""
    made = {kind: getattr(z, f"zrv_{kind}_optimizer_new")(None)
            for kind in ("md", "cg", "qn", "state")}
    yield made
    for kind, opt in made.items():
        getattr(z, f"zrv_{kind}_optimizer_free")(opt)


class ModelHead(ctypes.Structure):
    """The leading members of struct zrv_model, up to cd.natm."""
    _fields_ = [("nss", ctypes.c_int), ("maxss", ctypes.c_int), ("fh_deb", ctypes.c_void_p),
                ("seq_id", ctypes.c_float), ("last_energy", ctypes.c_float),
                ("remark", ctypes.c_void_p), ("natm", ctypes.c_int)]


def set_natm(model, n):
    ModelHead.from_address(int(model)).natm = n


def give_atoms(z, *models):
    """Reads the same ten atoms into each model: the stand-in superposes and
    moves only atoms a model has."""
    text = "".join(f"ATOM  {i + 1:5d}  CA  GLY A{i + 1:4d}    {i:8.3f}{i * i % 7:8.3f}"
                   f"{i % 3:8.3f}  1.00  0.00           C\n" for i in range(10))
    for m in models:
        z.zrv_model_read(m, None, None, z.zrv_file_open_python(io.StringIO(text)), "PDB",
                         ["", ""])


# Needs the libraries record (its random numbers).
LIBS = object()
# The functions the stand-in runs on the models' atoms.
NEED_ATOMS = {"zrv_superpose", "zrv_randomize_xyz"}


def ints(*v):
    return struct.pack(f"{len(v)}i", *v)


def floats(*v):
    return struct.pack(f"{len(v)}f", *v)


SUPERPOSE = dict(mdl="model", mdl2="model2", aln=None, libs=None, sel1=[1, 2, 3],
                 swap_atoms_in_res="", reference_atom="", reference_distance=3.5,
                 superpose_refine=0, fit=1, refine_local=1, rms_cutoff=3.5)

KEYWORD_CALLS = [
    ("zrv_selection_com_get", dict(mdl=None, indatm=[1])),
    ("zrv_selection_translate", dict(mdl=None, indatm=[1], vector=[0, 0, 1])),
    ("zrv_selection_rotate_axis", dict(mdl=None, indatm=[1], axis=[0, 0, 1], angle=90.0)),
    ("zrv_selection_transform", dict(mdl=None, indatm=[1], matrix=[1, 0, 0, 0, 1, 0, 0, 0, 1])),
    ("zrv_selection_atom_types", dict(mdl=None, indatm=[1], atom_types="CA")),
    ("zrv_selection_residue_types", dict(mdl=None, indatm=[1], residue_types="ALA", libs=None)),
    ("zrv_selection_het_residues", dict(mdl=None, indatm=[1], libs=None)),
    ("zrv_selection_water_residues", dict(mdl=None, indatm=[1], libs=None)),
    ("zrv_selection_no_topology", dict(mdl=None, indatm=[1], libs=None)),
    ("zrv_selection_std_residues", dict(mdl=None, indatm=[1], libs=None)),
    ("zrv_selection_defined", dict(mdl=None, indatm=[1])),
    ("zrv_selection_sphere", dict(mdl=None, x=1.0, y=2.0, z=3.0, radius=4.0)),
    ("zrv_selection_all", dict(mdl=None)),
    ("zrv_selection_unbuild", dict(mdl=None, sel1=[1])),
    ("zrv_selection_mutate", dict(mdl=None, libs=None, sel1=[1], residue_type="GLY")),
    ("zrv_superpose", SUPERPOSE),
    ("zrv_rotate_dihedrals", dict(mdl=None, libs=None, sel1=[1], deviation=1.0, change="RANDOM",
                                  dihedrals=["PHI", "PSI"])),
    ("zrv_randomize_xyz", dict(mdl="model", libs=LIBS, sel1=[1], deviation=1.0)),
    ("zrv_md_optimizer_new", dict(scriptobj=None)),
    ("zrv_md_optimizer_free", dict(opt=None)),
    ("zrv_md_optimize", dict(mdopt=None, mdl=None, edat=None, libs=None, sel1=[1],
                             init_velocities=1, temperature=293.0, md_time_step=4.0,
                             cap_atom_shift=0.2, equilibrate=999, max_iterations=100,
                             residue_span_range=[0, 99999], md_return="FINAL",
                             guide_factor=0.0, guide_time=0.0, friction=0.0, output="")),
    ("zrv_md_optimizer_guide_f_get", dict(mdopt=None, indx=1)),
    ("zrv_cg_optimizer_new", dict(scriptobj=None)),
    ("zrv_cg_optimizer_free", dict(opt=None)),
    ("zrv_cg_optimize", dict(cgopt=None, mdl=None, edat=None, libs=None, sel1=[1],
                             min_atom_shift=0.01, max_iterations=100,
                             residue_span_range=[0, 99999], output="")),
    ("zrv_state_optimizer_new", dict(scriptobj=None)),
    ("zrv_state_optimizer_free", dict(opt=None)),
    ("zrv_state_optimizer_start", dict(opt=None, mdl=None, libs=None, enedata=None, inds=[1])),
    ("zrv_state_optimizer_state_get", dict(opt=None)),
    ("zrv_state_optimizer_state_set", dict(opt=None, enedata=None, state=[1.0, 2.0])),
    ("zrv_state_optimizer_energy", dict(opt=None, enedata=None, state=[1.0], libs=None)),
    ("zrv_state_optimizer_energy_only", dict(opt=None, enedata=None, state=[1.0], libs=None)),
    ("zrv_state_optimizer_next_step", dict(opt=None)),
    ("zrv_state_optimizer_finish", dict(opt=None)),
    ("zrv_qn_optimizer_new", dict(scriptobj=None)),
    ("zrv_qn_optimizer_free", dict(opt=None)),
    ("zrv_qn_optimize", dict(qnopt=None, mdl=None, edat=None, libs=None, sel1=[1],
                             min_atom_shift=0.01, max_atom_shift=100.0, max_iterations=100,
                             residue_span_range=[0, 99999], output="")),
    ("zrv_rigid_body_get", dict(mdl=None, indx=0)),
    ("zrv_rigid_body_set", dict(mdl=None, indx=0, indatm=[1], scale_factor=1.0)),
    ("zrv_model_nrigid_get", dict(mdl=None)),
    ("zrv_model_nrigid_set", dict(mdl=None, num=1)),
]


@pytest.mark.parametrize("fn, kwargs", KEYWORD_CALLS, ids=[c[0] for c in KEYWORD_CALLS])
def test_keywords_reach_the_core_once(z, core, model, model2, libs, fn, kwargs):
    given = {"model": model, "model2": model2}
    kwargs = {k: given.get(v, v) if isinstance(v, str) else v for k, v in kwargs.items()}
    kwargs = {k: libs if v is LIBS else v for k, v in kwargs.items()}
    if fn in NEED_ATOMS:
        give_atoms(z, model, model2)
    results = [getattr(z, fn)(**kwargs), getattr(z, fn)(*kwargs.values())]
    assert core.calls(fn) == 2
    with pytest.raises(TypeError):
        getattr(z, fn)(**kwargs, extra=1)
    with pytest.raises(TypeError):
        getattr(z, fn)(*list(kwargs.values())[:-1])
    assert core.calls(fn) == 2
    if fn.endswith("_optimizer_new"):
        for opt in results:
            getattr(z, fn.replace("_new", "_free"))(opt)


def superpose_args(m, m2, **changes):
    args = dict(SUPERPOSE, mdl=m, mdl2=m2)
    args.update(changes)
    return tuple(args.values())


# (function, arguments with the bad one, exception, C position, C type)
ARGUMENT_ERRORS = [
    ("zrv_selection_residue_types", lambda m, a, o: (m, [1], "ALA", m), TypeError, 7,
     "struct zrv_libraries const *"),
    ("zrv_selection_residue_types", lambda m, a, o: (m, [1], 3, None), TypeError, 4,
     "char const *"),
    ("zrv_selection_het_residues", lambda m, a, o: (m, [1], a), TypeError, 6,
     "struct zrv_libraries const *"),
    ("zrv_selection_com_get", lambda m, a, o: (a, [1]), TypeError, 1, "struct zrv_model const *"),
    ("zrv_selection_translate", lambda m, a, o: (a, [1], [0, 0, 0]), TypeError, 1,
     "struct zrv_model *"),
    ("zrv_selection_rotate_axis", lambda m, a, o: (m, [1], [0, 0, 1], "90"), TypeError, 5,
     "float"),
    ("zrv_selection_atom_types", lambda m, a, o: (m, [1], None.__class__), TypeError, 4,
     "char const *"),
    ("zrv_selection_sphere", lambda m, a, o: (m, 0.0, 0.0, 0.0, 1e39), OverflowError, 5,
     "float"),
    ("zrv_selection_sphere", lambda m, a, o: (m, 0.0, "0", 0.0, 1.0), TypeError, 3, "float"),
    ("zrv_selection_mutate", lambda m, a, o: (m, None, [1], 5), TypeError, 5, "char const *"),
    ("zrv_selection_mutate", lambda m, a, o: (m, m, [1], "GLY"), TypeError, 2,
     "struct zrv_libraries *"),
    ("zrv_superpose", lambda m, a, o: superpose_args(m, m, rms_cutoff="x"), TypeError, 13,
     "float"),
    ("zrv_superpose", lambda m, a, o: superpose_args(m, m, rms_cutoff=-1e39), OverflowError, 13,
     "float"),
    ("zrv_superpose", lambda m, a, o: superpose_args(m, m, aln=m), TypeError, 3,
     "struct zrv_alignment const *"),
    ("zrv_superpose", lambda m, a, o: superpose_args(m, a), TypeError, 2, "struct zrv_model *"),
    ("zrv_superpose", lambda m, a, o: superpose_args(m, m, fit=1.0), TypeError, 11, "gboolean"),
    ("zrv_superpose", lambda m, a, o: superpose_args(m, m, reference_atom=b"CA"), TypeError, 8,
     "char const *"),
    ("zrv_rotate_dihedrals", lambda m, a, o: (m, None, [1], 1.0, 0, ["PHI"]), TypeError, 6,
     "char const *"),
    ("zrv_randomize_xyz", lambda m, a, o: (m, None, [1], None), TypeError, 5, "float"),
    ("zrv_md_optimize",
     lambda m, a, o: (o["md"], m, None, None, [1], 1, 293.0, 4.0, 0.2, 999, 100, [0, 9], 5,
                      0.0, 0.0, 0.0, ""), TypeError, 14, "char const *"),
    ("zrv_md_optimize",
     lambda m, a, o: (o["md"], m, None, None, [1], 1, 293.0, 4.0, 0.2, 999, 100, [0, 9], "",
                      0.0, 0.0, 0.0, 1), TypeError, 18, "char const *"),
    ("zrv_md_optimize",
     lambda m, a, o: (o["md"], m, None, None, [1], 1, 293.0, 4.0, 0.2, 999, 2**31, [0, 9], "",
                      0.0, 0.0, 0.0, ""), OverflowError, 12, "int"),
    ("zrv_md_optimize",
     lambda m, a, o: (o["md"], m, None, None, [1], 1, 293.0, 4.0, 0.2, 9.0, 1, [0, 9], "",
                      0.0, 0.0, 0.0, ""), TypeError, 11, "int"),
    ("zrv_md_optimize",
     lambda m, a, o: (o["cg"], m, None, None, [1], 1, 293.0, 4.0, 0.2, 999, 1, [0, 9], "",
                      0.0, 0.0, 0.0, ""), TypeError, 1, "struct zrv_md_optimizer *"),
    ("zrv_md_optimizer_guide_f_get", lambda m, a, o: (m, 1), TypeError, 1,
     "struct zrv_md_optimizer const *"),
    ("zrv_cg_optimize", lambda m, a, o: (o["cg"], m, None, None, [1], 0.01, 100, [0, 9], 1),
     TypeError, 10, "char const *"),
    ("zrv_cg_optimize", lambda m, a, o: (o["cg"], m, m, None, [1], 0.01, 100, [0, 9], ""),
     TypeError, 3, "struct zrv_energy_data *"),
    ("zrv_qn_optimize",
     lambda m, a, o: (o["qn"], m, None, None, [1], 0.01, "x", 100, [0, 9], ""), TypeError, 8,
     "float"),
    ("zrv_qn_optimize",
     lambda m, a, o: (o["qn"], m, None, None, [1], 0.01, 1.0, 100, [0, 9], 2), TypeError, 11,
     "char const *"),
    ("zrv_state_optimizer_start", lambda m, a, o: (o["state"], m, None, m, [1]), TypeError, 4,
     "struct zrv_energy_data *"),
    ("zrv_state_optimizer_state_get", lambda m, a, o: (o["md"],), TypeError, 1,
     "struct zrv_state_optimizer const *"),
    ("zrv_state_optimizer_energy", lambda m, a, o: (o["state"], None, [1.0], m), TypeError, 8,
     "struct zrv_libraries const *"),
    ("zrv_state_optimizer_energy_only", lambda m, a, o: (o["state"], None, [1.0], m), TypeError,
     5, "struct zrv_libraries const *"),
    ("zrv_state_optimizer_next_step", lambda m, a, o: (m,), TypeError, 1,
     "struct zrv_state_optimizer *"),
    ("zrv_state_optimizer_free", lambda m, a, o: (o["qn"],), TypeError, 1,
     "struct zrv_state_optimizer *"),
    ("zrv_rigid_body_get", lambda m, a, o: (m, "0"), TypeError, 2, "int"),
    ("zrv_rigid_body_set", lambda m, a, o: (m, 0, [1], "1"), TypeError, 5, "float"),
    ("zrv_model_nrigid_set", lambda m, a, o: (m, 2**31), OverflowError, 2, "int"),
    ("zrv_model_nrigid_get", lambda m, a, o: (a,), TypeError, 1, "struct zrv_model const *"),
]


@pytest.mark.parametrize("fn, args, exc, pos, ctype", ARGUMENT_ERRORS,
                         ids=[f"{e[0]}-{e[3]}" for e in ARGUMENT_ERRORS])
def test_argument_errors_name_position_and_type(z, core, model, aln, opts, fn, args, exc, pos,
                                                ctype):
    with pytest.raises(exc) as info:
        getattr(z, fn)(*args(model, aln, opts))
    assert type(info.value) is exc
    assert str(info.value) == f"in method '{fn}', argument {pos} of type '{ctype}'"
    assert core.calls(fn) == 0


@pytest.mark.parametrize("fn, args, message", [
    ("zrv_selection_transform", lambda m, o: (m, [1], [1, 0, 0]),
     "Expected a sequence of length 9 for matrix; got 3"),
    ("zrv_selection_translate", lambda m, o: (m, [1], 1.0), "Expected a sequence for vector"),
    ("zrv_selection_rotate_axis", lambda m, o: (m, [1], [0, "0", 1], 9.0),
     "axis[1] must be a number"),
    ("zrv_selection_com_get", lambda m, o: (m, None), "Expected a sequence for indatm"),
    ("zrv_selection_sphere", lambda m, o: (m, 0.0, 0.0, 0.0, [1.0]), None),
    ("zrv_superpose", lambda m, o: superpose_args(m, m, sel1="12"),
     "Expected a sequence for sel1"),
    ("zrv_rotate_dihedrals", lambda m, o: (m, None, [1], 1.0, "", ["PHI", 1]),
     "dihedrals[1] must be a string"),
    ("zrv_md_optimize",
     lambda m, o: (o["md"], m, None, None, [1], 1, 293.0, 4.0, 0.2, 999, 100, [0], "", 0.0, 0.0,
                   0.0, ""), "Expected a sequence of length 2 for residue_span_range; got 1"),
    ("zrv_cg_optimize", lambda m, o: (o["cg"], m, None, None, [1], 0.01, 100, [0], ""),
     "Expected a sequence of length 2 for residue_span_range; got 1"),
    ("zrv_qn_optimize", lambda m, o: (o["qn"], m, None, None, [1], 0.01, 1.0, 100, 5, ""),
     "Expected a sequence for residue_span_range"),
    ("zrv_state_optimizer_state_set", lambda m, o: (o["state"], None, ["a"]),
     "state[0] must be a number"),
    ("zrv_rigid_body_set", lambda m, o: (m, 0, [1, 2.0], 1.0), "indatm[1] must be an integer"),
])
def test_sequence_errors_stop_before_the_core(z, core, model, opts, fn, args, message):
    if message is None:  # a float argument given a list is a scalar error
        with pytest.raises(TypeError, match="argument 5 of type 'float'"):
            getattr(z, fn)(*args(model, opts))
    else:
        with pytest.raises(ValueError) as info:
            getattr(z, fn)(*args(model, opts))
        assert str(info.value) == message
    assert core.calls(fn) == 0


def test_arrays_and_scalars_reach_the_core(z, core, model, model2, opts):
    give_atoms(z, model, model2)
    # fixed-size arrays reach the core as a bare pointer, so only their place shows
    z.zrv_selection_translate(model, 4, [1, 2.5, True])
    assert core.last_arg("zrv_selection_translate", 2) == ints(4)
    assert len(core.last_arg("zrv_selection_translate", 4)) == 8
    z.zrv_selection_transform(model, [], range(9))
    assert core.last_arg("zrv_selection_transform", 2) == b""
    z.zrv_state_optimizer_state_set(opts["state"], None, 2.5)
    assert core.last_arg("zrv_state_optimizer_state_set", 3) == floats(2.5)
    z.zrv_rotate_dihedrals(model, None, [1], 1.0, "RANDOM", ["PHI", "CHI1"])
    assert core.last_arg("zrv_rotate_dihedrals", 7) == b"PHI CHI1"
    assert core.last_arg("zrv_rotate_dihedrals", 6) == b"RANDOM"
    z.zrv_md_optimize(opts["md"], model, None, None, [3], 1, 293, 4.0, 0.2, 999, 100, (-5, 7),
                      "FINAL", 0.0, 0.0, 0.5, "REPORT")
    assert core.last_arg("zrv_md_optimize", 1) == struct.pack("P", int(opts["md"]))
    assert core.last_arg("zrv_md_optimize", 8) == floats(293.0)
    assert core.last_arg("zrv_md_optimize", 12) == ints(100)
    assert core.last_arg("zrv_md_optimize", 14) == b"FINAL"
    assert core.last_arg("zrv_md_optimize", 17) == floats(0.5)
    assert core.last_arg("zrv_md_optimize", 18) == b"REPORT"
    z.zrv_superpose(*superpose_args(model, model2, sel1=(8, 9), rms_cutoff=float("inf"),
                                    reference_atom=None, fit=-3))
    assert core.last_arg("zrv_superpose", 2) == struct.pack("P", int(model2))
    assert core.last_arg("zrv_superpose", 5) == ints(8, 9)
    assert core.last_arg("zrv_superpose", 8) is None
    assert core.last_arg("zrv_superpose", 11) == ints(-3)
    assert core.last_arg("zrv_superpose", 13) == floats(float("inf"))


IDENTITY = (1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0)
FILTERS = ["zrv_selection_het_residues", "zrv_selection_water_residues",
           "zrv_selection_no_topology", "zrv_selection_std_residues"]

# (function, arguments, result with fill_outputs on, result with it off)
SHAPES = [
    ("zrv_selection_com_get", lambda m, m2, o: (m, []), [1.5, 2.5, 3.5], [0.0, 0.0, 0.0]),
    ("zrv_selection_atom_types", lambda m, m2, o: (m, [1], "CA"), (10,), ()),
    ("zrv_selection_residue_types", lambda m, m2, o: (m, [1], "ALA", None), (10,), ()),
    *[(fn, lambda m, m2, o: (m, [1, 2], None), (10,), ()) for fn in FILTERS],
    ("zrv_selection_defined", lambda m, m2, o: (m, [1]), (10,), ()),
    ("zrv_selection_sphere", lambda m, m2, o: (m, 0.0, 0.0, 0.0, 5.0), (10,), ()),
    ("zrv_selection_all", lambda m, m2, o: (m,), (10,), ()),
    ("zrv_superpose", lambda m, m2, o: superpose_args(m, m2, fit=0),
     [1.5, 2.5, 3.5, tuple(float(v) for v in range(10, 19)), (20.0, 21.0, 22.0), 4, 5, 6, 7,
      8.5, 9.5],
     [0.0, 0.0, 0.0, IDENTITY, (0.0, 0.0, 0.0), 3, 3, 0, 3, 0.0, 0.0]),
    ("zrv_md_optimize",
     lambda m, m2, o: (o["md"], m, None, None, [1], 1, 293.0, 4.0, 0.2, 999, 100, [0, 9], "",
                       0.0, 0.0, 0.0, ""), 1.5, 0.0),
    ("zrv_cg_optimize", lambda m, m2, o: (o["cg"], m, None, None, [1], 0.01, 100, [0, 9], ""),
     1.5, 0.0),
    ("zrv_qn_optimize",
     lambda m, m2, o: (o["qn"], m, None, None, [1], 0.01, 1.0, 100, [0, 9], ""), 1.5, 0.0),
    ("zrv_md_optimizer_guide_f_get", lambda m, m2, o: (o["md"], 0), [1.5, 2.5, 3.5],
     [0.0, 0.0, 0.0]),
    ("zrv_state_optimizer_state_get", lambda m, m2, o: (o["state"],), (10.0,), ()),
    ("zrv_state_optimizer_energy", lambda m, m2, o: (o["state"], None, [1.0, 2.0], None),
     [1.5, (10.0,)], [0.0, ()]),
    ("zrv_state_optimizer_energy_only", lambda m, m2, o: (o["state"], None, [1.0], None),
     100.0, 0.0),
    ("zrv_rigid_body_get", lambda m, m2, o: (m, 0), [(10,), 1.5], [(), 0.0]),
    ("zrv_model_nrigid_get", lambda m, m2, o: (m,), 100, 0),
    ("zrv_selection_unbuild", lambda m, m2, o: (m, [1]), None, None),
    ("zrv_state_optimizer_finish", lambda m, m2, o: (o["state"],), None, None),
]


@pytest.mark.parametrize("fn, args, filled, plain", SHAPES,
                         ids=[f"{i}-{s[0]}" for i, s in enumerate(SHAPES)])
def test_result_shapes(z, core, model, model2, opts, fn, args, filled, plain):
    if fn in NEED_ATOMS:
        give_atoms(z, model, model2)
    def check(result, expected):
        assert result == expected and type(result) is type(expected)
        if isinstance(expected, list):
            assert [type(v) for v in result] == [type(v) for v in expected]

    check(getattr(z, fn)(*args(model, model2, opts)), plain)
    core.fill_outputs(fn)
    check(getattr(z, fn)(*args(model, model2, opts)), filled)


E_CALLS = [
    ("zrv_superpose", lambda m, m2, o: superpose_args(m, m2)),
    ("zrv_selection_mutate", lambda m, m2, o: (m, None, [1], "GLY")),
    ("zrv_rotate_dihedrals", lambda m, m2, o: (m, None, [1], 1.0, "", ["PHI"])),
    ("zrv_randomize_xyz", lambda m, m2, o: (m, LIBS, [1], 1.0)),
    ("zrv_md_optimize",
     lambda m, m2, o: (o["md"], m, None, None, [1], 1, 293.0, 4.0, 0.2, 999, 100, [0, 9], "",
                       0.0, 0.0, 0.0, "")),
    ("zrv_cg_optimize", lambda m, m2, o: (o["cg"], m, None, None, [1], 0.01, 100, [0, 9], "")),
    ("zrv_qn_optimize", lambda m, m2, o: (o["qn"], m, None, None, [1], 0.01, 1.0, 100, [0, 9],
                                          "")),
    ("zrv_state_optimizer_start", lambda m, m2, o: (o["state"], m, None, None, [1])),
    ("zrv_state_optimizer_state_set", lambda m, m2, o: (o["state"], None, [1.0])),
    ("zrv_state_optimizer_energy", lambda m, m2, o: (o["state"], None, [1.0], None)),
    ("zrv_state_optimizer_energy_only", lambda m, m2, o: (o["state"], None, [1.0], None)),
    ("zrv_state_optimizer_next_step", lambda m, m2, o: (o["state"],)),
    ("zrv_state_optimizer_finish", lambda m, m2, o: (o["state"],)),
]


@pytest.mark.parametrize("fn, args", E_CALLS, ids=[c[0] for c in E_CALLS])
def test_core_failure_raises_and_drops_results(z, core, model, model2, opts, libs, fn, args):
    if fn in NEED_ATOMS:
        give_atoms(z, model, model2)
    given = [libs if v is LIBS else v for v in args(model, model2, opts)]
    core.fill_outputs(fn)
    core.fail_next(fn, 10, f"{fn} diverged")
    with pytest.raises(z.StatisticsError) as info:
        getattr(z, fn)(*given)
    assert str(info.value) == f"{fn} diverged"
    core.fail_next(fn, 1, None)
    with pytest.raises(z.ZorvaneError, match="^INTERNAL error"):
        getattr(z, fn)(*given)
    getattr(z, fn)(*given)  # the failures were the next calls' only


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


def test_converted_arguments_and_output_arrays_freed(z, core, model, opts):
    big = "x" * (1 << 16)
    many = list(range(1 << 14))
    calls = [
        failing(TypeError, z.zrv_superpose, *superpose_args(model, model, sel1=many,
                                                            swap_atoms_in_res=big,
                                                            reference_atom=big, fit="1")),
        failing(TypeError, z.zrv_selection_residue_types, model, many, big, model),
        failing(ValueError, z.zrv_rotate_dihedrals, model, None, many, 1.0, big, [big, 1]),
    ]
    for call in calls:
        assert heap_growth(call, 300) < (1 << 20)
    core.fill_outputs("zrv_state_optimizer_energy")
    core.fill_outputs("zrv_selection_defined")
    set_natm(model, 100)
    calls = [
        lambda: z.zrv_state_optimizer_energy(opts["state"], None, [1.0], None),
        lambda: z.zrv_selection_defined(model, many),
        lambda: z.zrv_selection_all(model),
    ]
    for call in calls:
        assert heap_growth(call, 20000) < (1 << 20)

    def energy_fails():
        core.fail_next("zrv_state_optimizer_energy", 7, "no")
        failing(ValueError, z.zrv_state_optimizer_energy, opts["state"], None, [1.0], None)()

    assert heap_growth(energy_fails, 50000) < (1 << 20)


def f32(v):
    return struct.pack("f", v)


# Keyword calls with a distinct value per argument (given in reverse order),
# and where the core found them: (function, keywords, {C position: bytes}).
KEYWORD_PLACES = [
    ("zrv_selection_sphere", dict(mdl=None, x=1.0, y=2.0, z=3.0, radius=4.0),
     {2: f32(1), 3: f32(2), 4: f32(3), 5: f32(4)}),
    ("zrv_selection_rotate_axis", dict(mdl=None, indatm=[7], axis=[0, 0, 1], angle=5.0),
     {2: ints(7), 5: f32(5)}),
    ("zrv_selection_residue_types", dict(mdl=None, indatm=[7, 8], residue_types="R", libs=None),
     {2: ints(7, 8), 4: b"R"}),
    ("zrv_selection_mutate", dict(mdl=None, libs=None, sel1=[2], residue_type="G"),
     {3: ints(2), 5: b"G"}),
    ("zrv_superpose", dict(SUPERPOSE, mdl="model", mdl2="model", sel1=[6],
                           swap_atoms_in_res="S", reference_atom="R", reference_distance=1.0,
                           superpose_refine=2, fit=3, refine_local=4, rms_cutoff=5.0),
     {5: ints(6), 7: b"S", 8: b"R", 9: f32(1), 10: ints(2), 11: ints(3), 12: ints(4),
      13: f32(5)}),
    ("zrv_rotate_dihedrals", dict(mdl=None, libs=None, sel1=[1], deviation=2.0, change="C",
                                  dihedrals=["D"]), {3: ints(1), 5: f32(2), 6: b"C", 7: b"D"}),
    ("zrv_randomize_xyz", dict(mdl=None, libs=None, sel1=[1], deviation=2.0),
     {3: ints(1), 5: f32(2)}),
    ("zrv_md_optimize", dict(mdopt=None, mdl=None, edat=None, libs=None, sel1=[1],
                             init_velocities=2, temperature=3.0, md_time_step=4.0,
                             cap_atom_shift=5.0, equilibrate=6, max_iterations=7,
                             residue_span_range=[0, 1], md_return="M", guide_factor=8.0,
                             guide_time=9.0, friction=10.0, output="O"),
     {5: ints(1), 7: ints(2), 8: f32(3), 9: f32(4), 10: f32(5), 11: ints(6), 12: ints(7),
      14: b"M", 15: f32(8), 16: f32(9), 17: f32(10), 18: b"O"}),
    ("zrv_md_optimizer_guide_f_get", dict(mdopt=None, indx=3), {2: ints(3)}),
    ("zrv_cg_optimize", dict(cgopt=None, mdl=None, edat=None, libs=None, sel1=[1],
                             min_atom_shift=2.0, max_iterations=3, residue_span_range=[0, 1],
                             output="O"), {5: ints(1), 7: f32(2), 8: ints(3), 10: b"O"}),
    ("zrv_qn_optimize", dict(qnopt=None, mdl=None, edat=None, libs=None, sel1=[1],
                             min_atom_shift=2.0, max_atom_shift=3.0, max_iterations=4,
                             residue_span_range=[0, 1], output="O"),
     {5: ints(1), 7: f32(2), 8: f32(3), 9: ints(4), 11: b"O"}),
    ("zrv_state_optimizer_start", dict(opt=None, mdl=None, libs=None, enedata=None, inds=[4]),
     {5: ints(4)}),
    ("zrv_state_optimizer_energy", dict(opt=None, enedata=None, state=[1.0, 2.0], libs=None),
     {3: floats(1, 2)}),
    ("zrv_state_optimizer_energy_only", dict(opt=None, enedata=None, state=[3.0], libs=None),
     {3: floats(3)}),
    ("zrv_rigid_body_set", dict(mdl=None, indx=2, indatm=[3, 4], scale_factor=5.0),
     {2: ints(2), 3: ints(3, 4), 5: f32(5)}),
    ("zrv_model_nrigid_set", dict(mdl=None, num=6), {2: ints(6)}),
]


@pytest.mark.parametrize("fn, kwargs, places", KEYWORD_PLACES, ids=[p[0] for p in KEYWORD_PLACES])
def test_keywords_land_at_their_c_positions(z, core, model, fn, kwargs, places):
    kwargs = {k: model if v == "model" else v for k, v in kwargs.items()}
    if fn in NEED_ATOMS:
        give_atoms(z, model)
    if fn == "zrv_randomize_xyz":  # the core refuses the missing model, after the call
        with pytest.raises(ValueError, match="no model"):
            getattr(z, fn)(**dict(reversed(list(kwargs.items()))))
    else:
        getattr(z, fn)(**dict(reversed(list(kwargs.items()))))
    assert {pos: core.last_arg(fn, pos) for pos in places} == places
