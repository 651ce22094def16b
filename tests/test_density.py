"""Density maps, small-angle scattering and model assessment."""
import struct

import pytest

from test_profiles import (check_argument_errors, check_parser_refusals, check_values_reach,
                           free_handles, make_handles)

# name: (arguments as name: kind, with output slots in place, flags)
ROWS = {
    "zrv_density_new": ("scriptobj: object", ""),
    "zrv_density_free": ("den: density", ""),
    "zrv_density_forces": ("den: density, mdl: model, [out float]", ""),
    "zrv_density_read": (
        "den: density, fh: file, em_density_format: str, em_map_size: int, filter_type: str, "
        "voxel_size: float, resolution: float, filter_values: float[2], density_type: str, "
        "px: float, py: float, pz: float, read_origin: bool, cc_func_type: str", "E"),
    "zrv_density_grid_search": (
        "den: density const, em_density_format: str, num_structures: int, dock_order: str, "
        "start_type: str, translate_type: str, number_of_steps: int, "
        "angular_step_size: float, temperature: float, best_docked_models: int, "
        "em_fit_output_file: str, em_pdb_name: fstr[], chains_num: int[]", "E"),
    "zrv_saxsdata_new": ("", "P"),
    "zrv_saxsdata_free": ("saxsd: saxsdata", ""),
    "zrv_saxs_intens": ("mdl: model const, saxsd: saxsdata, filename: str, fitflag: bool", "E"),
    "zrv_saxs_chifun": ("enedata: energy_data, mdl: model const, transfer_is: bool", "E"),
    "zrv_saxs_pr": ("mdl: model const, saxsd: saxsdata, filename: str", "E"),
    "zrv_saxs_ini": (
        "saxsd: saxsdata, mdl: model const, sel1: int[], s_min: double, s_max: double, "
        "maxs: int, nmesh: int, natomtyp: int, represtyp: str, filename: str, wswitch: str, "
        "s_hybrid: double, s_low: double, s_hi: double, spaceflag: str, rho_solv: double, "
        "use_lookup: bool, nr: int, dr: double, nr_exp: int, dr_exp: double, "
        "use_offset: bool, use_rolloff: bool, use_conv: bool, mixflag: bool, pr_smooth: bool",
        "E"),
    "zrv_saxs_read": ("saxsd: saxsdata, filename: str", "E"),
    "zrv_saxs_pr_read": ("saxsd: saxsdata, filename: str", "E"),
    "zrv_saxsdata_pt_new": ("edat: energy_data, indx: int, saxsd: saxsdata const", ""),
    "zrv_saxsdata_pt_del": ("edat: energy_data, indx: int", ""),
    "zrv_assess_ga341": (
        "mdl: model const, libs: libraries const, [out float], [out float], [out float], "
        "[out float], [out float], [out float], [out float], [out float]", "E"),
    "zrv_assess_model": (
        "mdl: model const, libs: libraries const, assess_method: str, [out float]", "E"),
}


@pytest.fixture(scope="module")
def handles():
    import _zorvane as z
    made = make_handles(z)
    yield made
    free_handles(z, made)


def releaser(z, fn):
    if fn.endswith("_new") and fn != "zrv_saxsdata_pt_new":
        return getattr(z, fn.removesuffix("_new") + "_free")
    return None


@pytest.mark.parametrize("fn", list(ROWS))
def test_values_reach_their_c_positions(z, core, fn):
    check_values_reach(z, core, fn, ROWS[fn], releaser(z, fn))


@pytest.mark.parametrize("fn", list(ROWS))
def test_parser_refusals(z, core, fn):
    check_parser_refusals(z, core, fn, ROWS[fn])


def test_argument_errors(z, core, handles):
    assert check_argument_errors(z, core, ROWS, handles) > 100


def grid_args(**change):
    args = dict(den=None, em_density_format="XPLOR", num_structures=1, dock_order="INPUT",
                start_type="CENTER", translate_type="RANDOM", number_of_steps=10,
                angular_step_size=30.0, temperature=100.0, best_docked_models=1,
                em_fit_output_file="fit.out", em_pdb_name=["a.pdb"], chains_num=[1])
    args.update(change)
    return args


def read_args(**change):
    args = dict(den=None, fh=None, em_density_format="XPLOR", em_map_size=64,
                filter_type="NONE", voxel_size=1.0, resolution=3.0, filter_values=[0.0, 0.0],
                density_type="SPHERE", px=0.0, py=0.0, pz=0.0, read_origin=0,
                cc_func_type="CCF")
    args.update(change)
    return args


def ini_args(**change):
    args = dict(saxsd=None, mdl=None, sel1=[], s_min=0.0, s_max=2.0, maxs=100, nmesh=100,
                natomtyp=15, represtyp="heav", filename="formfactors", wswitch="uniform",
                s_hybrid=0.0, s_low=0.0, s_hi=2.0, spaceflag="real", rho_solv=0.334,
                use_lookup=1, nr=500, dr=0.5, nr_exp=300, dr_exp=1.0, use_offset=0,
                use_rolloff=0, use_conv=0, mixflag=0, pr_smooth=0)
    args.update(change)
    return args


@pytest.mark.parametrize("fn, make, change, error, message", [
    ("zrv_density_grid_search", grid_args, dict(em_fit_output_file=1.0), TypeError,
     "in method 'zrv_density_grid_search', argument 11 of type 'char const *'"),
    ("zrv_density_grid_search", grid_args, dict(em_pdb_name=["a", "b", 3]), ValueError,
     "em_pdb_name[2] must be a string"),
    ("zrv_density_read", read_args, dict(resolution=1e300), OverflowError,
     "in method 'zrv_density_read', argument 7 of type 'float'"),
    ("zrv_density_read", read_args, dict(filter_values=[0.5]), ValueError,
     "Expected a sequence of length 2 for filter_values; got 1"),
    ("zrv_saxs_ini", ini_args, dict(s_min="0"), TypeError,
     "in method 'zrv_saxs_ini', argument 5 of type 'double'"),
    ("zrv_saxs_ini", ini_args, dict(pr_smooth=0.0), TypeError,
     "in method 'zrv_saxs_ini', argument 27 of type 'gboolean'"),
    # the first bad argument is the one reported
    ("zrv_saxs_ini", ini_args, dict(sel1=["x"], s_min="0"), ValueError,
     "sel1[0] must be an integer"),
])
def test_spec_examples(z, core, fn, make, change, error, message):
    with pytest.raises(error) as info:
        getattr(z, fn)(**make(**change))
    assert str(info.value) == message
    assert core.calls(fn) == 0


def test_saxsdata_pt_new_checks_the_record_kind(z, core):
    energy = z.zrv_energy_data_new()
    saxs = z.zrv_saxsdata_new()
    try:
        with pytest.raises(TypeError) as info:
            z.zrv_saxsdata_pt_new(energy, 0, energy)
        assert str(info.value) == ("in method 'zrv_saxsdata_pt_new', argument 3 of type "
                                   "'struct zrv_saxsdata const *'")
        assert core.calls("zrv_saxsdata_pt_new") == 0
        z.zrv_saxsdata_pt_new(edat=energy, indx=0, saxsd=saxs)
        z.zrv_saxsdata_pt_del(edat=energy, indx=0)
    finally:
        z.zrv_saxsdata_free(saxs)
        z.zrv_energy_data_free(energy)


@pytest.mark.parametrize("args, kwargs", [((1,), {}), ((), {"scriptobj": None}), ((None,), {})])
def test_saxsdata_new_takes_no_argument(z, core, args, kwargs):
    with pytest.raises(TypeError):
        z.zrv_saxsdata_new(*args, **kwargs)
    assert core.calls("zrv_saxsdata_new") == 0


def test_doubles_are_not_range_checked(z, core):
    core.fail_next("zrv_saxs_ini", 7, "stop")
    with pytest.raises(ValueError, match="^stop$"):
        z.zrv_saxs_ini(**ini_args(rho_solv=1e300, s_max=-1e300))
    assert struct.unpack("d", core.last_arg("zrv_saxs_ini", 17)) == (1e300,)
    assert struct.unpack("d", core.last_arg("zrv_saxs_ini", 6)) == (-1e300,)


def test_lone_name_and_lone_chain_count(z, core):
    core.fail_next("zrv_density_grid_search", 7, "stop")
    with pytest.raises(ValueError):
        z.zrv_density_grid_search(**grid_args(em_pdb_name="mödel.pdb", chains_num=4))
    # one name as wide as its UTF-8 bytes, one chain count
    name = "mödel.pdb".encode()
    assert core.last_arg("zrv_density_grid_search", 12) == name
    assert struct.unpack("i", core.last_arg("zrv_density_grid_search", 13)) == (len(name),)
    assert struct.unpack("i", core.last_arg("zrv_density_grid_search", 14)) == (1,)
    assert struct.unpack("i", core.last_arg("zrv_density_grid_search", 15)) == (4,)
    assert struct.unpack("i", core.last_arg("zrv_density_grid_search", 16)) == (1,)


def test_names_are_padded_to_the_longest(z, core):
    core.fail_next("zrv_density_grid_search", 7, "stop")
    with pytest.raises(ValueError):
        z.zrv_density_grid_search(**grid_args(em_pdb_name=["a.pdb", "bb.pdb", ""],
                                              chains_num=[]))
    assert core.last_arg("zrv_density_grid_search", 12) == b"a.pdb bb.pdb      "
    assert struct.unpack("2i", core.last_arg("zrv_density_grid_search", 13)
                         + core.last_arg("zrv_density_grid_search", 14)) == (6, 3)
    assert struct.unpack("i", core.last_arg("zrv_density_grid_search", 16)) == (0,)


# Results

@pytest.mark.parametrize("fn, args", [
    ("zrv_density_forces", (None, None)),
    ("zrv_assess_model", (None, None, "DOPE")),
])
def test_single_output_is_a_plain_float(z, core, fn, args):
    core.fill_outputs(fn)
    result = getattr(z, fn)(*args)
    assert type(result) is float and result == 1.5


def test_forces_without_a_map(z, core):
    # no map loaded: nothing pulls, but the result is still the bare float
    den = z.zrv_density_new(None)
    try:
        assert z.zrv_density_forces(den, None) == 0.0
    finally:
        z.zrv_density_free(den)


def test_ga341_gives_eight_floats_in_c_order(z, core):
    core.fill_outputs("zrv_assess_ga341")
    result = z.zrv_assess_ga341(mdl=None, libs=None)
    assert type(result) is list
    assert result == [1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5]
    assert all(type(v) is float for v in result)


@pytest.mark.parametrize("fn, args", [
    ("zrv_assess_ga341", (None, None)),
    ("zrv_assess_model", (None, None, "DOPE")),
])
@pytest.mark.parametrize("code, error", [
    (10, "StatisticsError"), (7, ValueError), (0, ZeroDivisionError), (-1, "ZorvaneError"),
])
def test_core_failure_drops_the_outputs(z, core, fn, args, code, error):
    error = getattr(z, error) if isinstance(error, str) else error
    core.fill_outputs(fn)
    core.fail_next(fn, code, "cannot assess")
    with pytest.raises(error, match="^cannot assess$"):
        getattr(z, fn)(*args)


def test_foreign_error_domain(z, core):
    core.fail_next_foreign("zrv_saxs_read", "from elsewhere")
    with pytest.raises(z.ZorvaneError, match="^from elsewhere$") as info:
        z.zrv_saxs_read(None, "x")
    assert type(info.value) is z.ZorvaneError


# The stand-in keeps enough to show that values arrive where they belong.

def test_scattering_setup_and_profiles(z, core, tmp_path):
    mdl = z.zrv_model_new(None)
    saxs = z.zrv_saxsdata_new()
    energy = z.zrv_energy_data_new()
    data = tmp_path / "exp.dat"
    data.write_text("# s I(s)\n0.0 10.0\n0.1 9.0 0.5\n")
    try:
        with pytest.raises(ValueError, match="not set up"):
            z.zrv_saxs_intens(mdl, saxs, "out.dat", 0)
        z.zrv_saxs_ini(**ini_args(saxsd=saxs, mdl=mdl))
        z.zrv_saxs_intens(mdl=mdl, saxsd=saxs, filename=str(tmp_path / "i.dat"), fitflag=1)
        z.zrv_saxs_read(saxs, str(data))
        bad = tmp_path / "bad.dat"
        bad.write_text("0.0 ten\n")
        with pytest.raises(z.FileFormatError, match="not numeric"):
            z.zrv_saxs_read(saxs, str(bad))
        with pytest.raises(OSError, match="not found"):
            z.zrv_saxs_pr_read(saxs, str(tmp_path / "missing"))
        # the energy data needs scattering data attached before it can score
        with pytest.raises(ValueError, match="no SAXS data"):
            z.zrv_saxs_chifun(energy, mdl, 0)
        z.zrv_saxsdata_pt_new(energy, 0, saxs)
        z.zrv_saxs_chifun(energy, mdl, 0)
        z.zrv_saxsdata_pt_del(energy, 0)
        with pytest.raises(ValueError, match="no SAXS data"):
            z.zrv_saxs_chifun(energy, mdl, 0)
    finally:
        z.zrv_energy_data_free(energy)
        z.zrv_saxsdata_free(saxs)
        z.zrv_model_free(mdl)


def test_density_read_and_assessment_check_their_choices(z, core):
    den = z.zrv_density_new(None)
    mdl = z.zrv_model_new(None)
    libs = z.zrv_libraries_new(None)
    try:
        with pytest.raises(ValueError, match="no file"):
            z.zrv_density_read(**read_args(den=den))
        with pytest.raises(ValueError, match="unknown assessment method 'NOPE'"):
            z.zrv_assess_model(mdl, libs, "NOPE")
        with pytest.raises(ValueError, match="no atoms"):
            z.zrv_assess_ga341(mdl, libs)
    finally:
        z.zrv_libraries_free(libs)
        z.zrv_model_free(mdl)
        z.zrv_density_free(den)
