"""Density maps, small-angle scattering and model assessment."""
import pytest

from rows import Table

ROWS = Table({
    "zrv_density_new": ("scriptobj: object", "", "new density"),
    "zrv_density_free": ("den: density", "pending", "None"),
    "zrv_density_forces": ("den: density, mdl: model, [out float]", "", "float"),
    "zrv_density_read": (
        "den: density, fh: file, em_density_format: str, em_map_size: int, filter_type: str, "
        "voxel_size: float, resolution: float, filter_values: float[2], density_type: str, "
        "px: float, py: float, pz: float, read_origin: bool, cc_func_type: str", "E", "None"),
    "zrv_density_grid_search": (
        "den: density const, em_density_format: str, num_structures: int, dock_order: str, "
        "start_type: str, translate_type: str, number_of_steps: int, angular_step_size: float, "
        "temperature: float, best_docked_models: int, em_fit_output_file: str, "
        "em_pdb_name: fstr[], chains_num: int[]", "E", "None"),
    "zrv_saxsdata_new": ("", "P", "new saxsdata"),
    "zrv_saxsdata_free": ("saxsd: saxsdata", "pending", "None"),
    "zrv_saxs_intens": (
        "mdl: model const, saxsd: saxsdata, filename: str, fitflag: bool", "E", "None"),
    "zrv_saxs_chifun": ("enedata: energy_data, mdl: model const, transfer_is: bool", "E", "None"),
    "zrv_saxs_pr": ("mdl: model const, saxsd: saxsdata, filename: str", "E", "None"),
    "zrv_saxs_ini": (
        "saxsd: saxsdata, mdl: model const, sel1: int[], s_min: double, s_max: double, "
        "maxs: int, nmesh: int, natomtyp: int, represtyp: str, filename: str, wswitch: str, "
        "s_hybrid: double, s_low: double, s_hi: double, spaceflag: str, rho_solv: double, "
        "use_lookup: bool, nr: int, dr: double, nr_exp: int, dr_exp: double, use_offset: bool, "
        "use_rolloff: bool, use_conv: bool, mixflag: bool, pr_smooth: bool", "E", "None"),
    "zrv_saxs_read": ("saxsd: saxsdata, filename: str", "E", "None"),
    "zrv_saxs_pr_read": ("saxsd: saxsdata, filename: str", "E", "None"),
    "zrv_saxsdata_pt_new": ("edat: energy_data, indx: int, saxsd: saxsdata const", "", "None"),
    "zrv_saxsdata_pt_del": ("edat: energy_data, indx: int", "", "None"),
    "zrv_assess_ga341": (
        "mdl: model const, libs: libraries const, [out float], [out float], [out float], "
        "[out float], [out float], [out float], [out float], [out float]",
        "E", "[float, float, float, float, float, float, float, float]"),
    "zrv_assess_model": (
        "mdl: model const, libs: libraries const, assess_method: str, [out float]", "E", "float"),
}, computed=[
    "zrv_density_read", "zrv_density_grid_search", "zrv_saxs_intens", "zrv_saxs_chifun",
    "zrv_saxs_pr", "zrv_saxs_ini", "zrv_saxs_read", "zrv_saxs_pr_read", "zrv_assess_ga341",
    "zrv_assess_model",
], unrecorded=[
    "zrv_density_new", "zrv_density_free", "zrv_saxsdata_free",
])
test_rows = ROWS.test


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


@pytest.mark.parametrize("fn, args, expected", [
    ("zrv_assess_model", (None, None, "DOPE"), 1.5),
    ("zrv_assess_ga341", (None, None), [1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5]),
])
def test_assessment_outputs_in_c_order(z, core, fn, args, expected):
    # a single output is the bare float; eight make a list
    core.fill_outputs(fn)
    result = getattr(z, fn)(*args)
    assert result == expected and type(result) is type(expected)
    assert all(type(v) is float for v in (result if isinstance(result, list) else [result]))


def test_forces_without_a_map(z, core):
    # no map loaded: nothing pulls, but the result is still the bare float
    den = z.zrv_density_new(None)
    try:
        assert z.zrv_density_forces(den, None) == 0.0
    finally:
        z.zrv_density_free(den)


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
