"""Start-up, environment, libraries, logging and file-name utilities."""
import struct
import sys

import pytest

from support import c_heap_in_use
from rows import Table

ROWS = Table({
    "zrv_start": ("", "E P", "None"),
    "zrv_init_cmdline": ("numarg: int, [out str], [out str]", "E", "present strings"),
    "zrv_incdir_get": ("", "P", "str or None"),
    "zrv_dynlibdir_get": ("", "P", "str or None"),
    "zrv_end": ("", "P", "None"),
    "zrv_libraries_new": ("scriptobj: object", "", "new libraries"),
    "zrv_libraries_free": ("libs: libraries", "pending", "None"),
    "zrv_libraries_rand_seed_get": ("libs: libraries const", "", "int"),
    "zrv_libraries_rand_seed_set": ("libs: libraries, rand_seed: int", "", "None"),
    "zrv_libraries_read_libs": ("libs: libraries, restyp_lib_file: file", "E", "None"),
    "zrv_random_number": ("libs: libraries", "", "float"),
    "zrv_random_integer": ("libs: libraries, imin: int, imax: int", "", "int"),
    "zrv_random_perturb": ("libs: libraries, n: int", "", "None"),
    "zrv_principal_components": ("matrix_file: str, file: str", "E", "None"),
    "zrv_dendrogram": ("matrix_file: str, cluster_cut: float", "E", "None"),
    "zrv_read_restyp_lib": ("libs: libraries, fh: file", "E", "None"),
    "zrv_pssmdb_make": (
        "libs: libraries const, profile_list_file: str, profile_format: str, rr_file: str, "
        "matrix_offset: float, matrix_scaling_factor: float, pssmdb_name: str, "
        "pssm_weights_type: str", "E", "None"),
    "zrv_libdir_get": ("", "P", "str or None"),
    "zrv_jobname_set": ("jobname: str", "", "None"),
    "zrv_jobname_get": ("", "P", "str or None"),
    "zrv_ga341libs_get": ("[out str], [out str]", "P", "present strings"),
    "zrv_bindir_get": ("", "P", "str or None"),
    "zrv_inifil_get": ("", "P", "str or None"),
    "zrv_debug_get": ("", "P", "bool"),
    "zrv_install_dir_set": ("dir: str", "", "None"),
    "zrv_embedded_set": ("embedded: bool", "", "None"),
    "zrv_embedded_get": ("", "P", "bool"),
    "zrv_build_date_get": ("", "P", "str or None"),
    "zrv_exe_type_get": ("", "P", "str or None"),
    "zrv_current_time_get": ("", "P", "str or None"),
    "zrv_time_mark": ("", "P", "None"),
    "zrv_header_get": ("", "P", "str or None"),
    "zrv_header_write": ("", "P", "None"),
    "zrv_short_version_get": ("", "P", "str or None"),
    "zrv_long_version_get": ("", "P", "str or None"),
    "zrv_oquera_get": ("", "P", "bool"),
    "zrv_top_pre": ("", "P", "None"),
    "zrv_top_post": ("", "P", "None"),
    "zrv_system": ("command: str, output: str", "E", "None"),
    "zrv_uname": ("", "P", "str or None"),
    "zrv_libraries_serialize": ("fh: file, libs: libraries const", "E", "bool"),
    "zrv_libraries_unserialize": ("fh: file, libs: libraries", "E", "bool"),
    "zrv_log_write": ("str: str", "", "None"),
    "zrv_log_get": ("level: int", "", "int"),
    "zrv_log_set": ("level: int, value: int", "", "None"),
    "zrv_file_expand": ("filename: str", "", "str or None"),
    "zrv_file_delete": ("file: str", "E", "None"),
    "zrv_file_exists": ("file: str", "", "bool"),
    "zrv_inquire": ("file: str, [out int]", "", "int"),
    "zrv_file_prep": ("infil: str, action: str, [out int]", "E", "[str, int]"),
    "zrv_file_unprep": ("fname: str, realname: str, action: str, compressed: bool", "E", "None"),
    "zrv_file_exists_z": ("filename: str", "", "bool"),
    "zrv_file_exists_z_path": ("filename: str, dirs: str[], exts: str[]", "", "str or None"),
    "zrv_pdb_filename_get": ("filename: str, dirs: str[]", "E", "str or None"),
    "zrv_fullfn": ("filename: str, dirs: str[], exts: str[]", "E", "str or None"),
}, computed=[
    "zrv_init_cmdline", "zrv_incdir_get", "zrv_dynlibdir_get", "zrv_libraries_rand_seed_get",
    "zrv_libraries_read_libs", "zrv_random_number", "zrv_random_integer",
    "zrv_principal_components", "zrv_dendrogram", "zrv_read_restyp_lib", "zrv_pssmdb_make",
    "zrv_libdir_get", "zrv_jobname_get", "zrv_ga341libs_get", "zrv_bindir_get", "zrv_inifil_get",
    "zrv_debug_get", "zrv_embedded_get", "zrv_build_date_get", "zrv_exe_type_get",
    "zrv_current_time_get", "zrv_header_get", "zrv_short_version_get", "zrv_long_version_get",
    "zrv_oquera_get", "zrv_system", "zrv_uname", "zrv_libraries_serialize",
    "zrv_libraries_unserialize", "zrv_log_get", "zrv_file_expand", "zrv_file_delete",
    "zrv_file_exists", "zrv_inquire", "zrv_file_prep", "zrv_file_exists_z",
    "zrv_pdb_filename_get", "zrv_fullfn",
], unrecorded=[
    "zrv_init_cmdline", "zrv_libraries_new", "zrv_libraries_free", "zrv_libraries_rand_seed_get",
    "zrv_libraries_rand_seed_set", "zrv_libraries_read_libs", "zrv_random_number",
    "zrv_random_integer", "zrv_random_perturb", "zrv_principal_components", "zrv_dendrogram",
    "zrv_read_restyp_lib", "zrv_pssmdb_make", "zrv_jobname_set", "zrv_install_dir_set",
    "zrv_embedded_set", "zrv_system", "zrv_libraries_serialize", "zrv_libraries_unserialize",
    "zrv_log_write", "zrv_log_get", "zrv_log_set", "zrv_file_expand", "zrv_file_delete",
    "zrv_file_exists", "zrv_inquire", "zrv_file_prep", "zrv_file_unprep", "zrv_file_exists_z",
    "zrv_file_exists_z_path", "zrv_pdb_filename_get", "zrv_fullfn",
])
test_rows = ROWS.test


RELEASED = ["zrv_bindir_get", "zrv_inifil_get", "zrv_current_time_get", "zrv_header_get",
            "zrv_short_version_get", "zrv_long_version_get", "zrv_uname"]
KEPT = ["zrv_incdir_get", "zrv_dynlibdir_get", "zrv_libdir_get", "zrv_jobname_get",
        "zrv_build_date_get", "zrv_exe_type_get"]


@pytest.mark.parametrize("name", RELEASED)
def test_released_strings_are_freed(z, name):
    f = getattr(z, name)
    assert isinstance(f(), str)
    for _ in range(100):
        f()
    before = c_heap_in_use()
    for _ in range(20000):
        f()
    # the core allocates every result; the wrapper must free each one
    assert c_heap_in_use() - before < 64 * 1024


@pytest.mark.parametrize("name", KEPT + ["zrv_ga341libs_get"])
def test_kept_strings_are_left_to_the_core(z, core, name):
    # The stand-in counts the strings it keeps that its caller freed (and
    # frees none of them again), so a wrapper that frees them fails here.
    f = getattr(z, name)
    freed = core.kept_copies_freed()
    first = f()
    core.set_out_strings(name, "scripted", "scripted")
    scripted = f()
    core.reset()
    again = f()
    assert core.kept_copies_freed() == freed, f"{name} freed strings the core keeps"
    assert again == first
    assert scripted == (["scripted"] * 2 if name == "zrv_ga341libs_get" else "scripted")


def test_ga341_strings_are_kept(z, core):
    assert len(z.zrv_ga341libs_get()) == 2
    core.set_out_strings("zrv_ga341libs_get", None, "surf")
    assert z.zrv_ga341libs_get() == "surf"
    core.set_out_strings("zrv_ga341libs_get", None, None)
    assert z.zrv_ga341libs_get() is None
    core.reset()


def test_init_cmdline_frees_both_strings_also_on_failure(z, core):
    assert isinstance(z.zrv_init_cmdline(0), (str, list))
    with pytest.raises(ValueError):
        z.zrv_init_cmdline(-1)
    for _ in range(200):
        core.set_out_strings("zrv_init_cmdline", "x" * 1000, "y" * 1000)
        core.fail_next("zrv_init_cmdline", 7, "no")
        with pytest.raises(ValueError):
            z.zrv_init_cmdline(1)
    before = c_heap_in_use()
    for _ in range(2000):
        core.set_out_strings("zrv_init_cmdline", "x" * 1000, "y" * 1000)
        core.fail_next("zrv_init_cmdline", 7, "no")
        with pytest.raises(ValueError):
            z.zrv_init_cmdline(1)
    assert c_heap_in_use() - before < 512 * 1024


def test_random_numbers_are_reproducible_single_precision(z):
    libs = z.zrv_libraries_new(None)
    z.zrv_libraries_rand_seed_set(libs, -17)
    draws = [z.zrv_random_number(libs) for _ in range(5)]
    assert all(0.0 <= d < 1.0 for d in draws) and len(set(draws)) == 5
    assert all(struct.unpack("f", struct.pack("f", d))[0] == d for d in draws)
    z.zrv_libraries_rand_seed_set(libs, -17)
    assert [z.zrv_random_number(libs) for _ in range(5)] == draws
    ints = [z.zrv_random_integer(libs, 3, 6) for _ in range(200)]
    assert set(ints) == {3, 4, 5, 6}
    assert z.zrv_random_perturb(libs, 10) is None
    assert z.zrv_libraries_rand_seed_get(libs) == -17
    z.zrv_libraries_free(libs)


def test_log_levels(z):
    z.zrv_log_set(2, 7)
    assert z.zrv_log_get(2) == 7
    assert z.zrv_log_get(10**6) == 0


def test_log_write_prints(z, capfd):
    z.zrv_log_write("hello from the core")
    assert "hello from the core" in capfd.readouterr().out


def test_embedded_flag(z):
    z.zrv_embedded_set(True)
    assert z.zrv_embedded_get() is True
    z.zrv_embedded_set(0)
    assert z.zrv_embedded_get() is False


def test_jobname_is_copied(z):
    name = "job-" + "x" * 10
    z.zrv_jobname_set(name)
    del name
    assert z.zrv_jobname_get() == "job-" + "x" * 10


def test_file_utilities(z, tmp_path, monkeypatch):
    plain = tmp_path / "a.pdb"
    plain.write_text("ATOM")
    (tmp_path / "b.pdb.gz").write_bytes(b"\x1f\x8b")
    assert z.zrv_file_exists(str(plain)) is True
    assert z.zrv_file_exists(str(tmp_path / "missing")) is False
    assert z.zrv_file_exists_z(str(tmp_path / "b.pdb")) is True
    assert z.zrv_inquire(str(plain)) == 1 and z.zrv_inquire(str(tmp_path / "no")) == 0
    assert z.zrv_file_exists_z_path("a", [str(tmp_path)], [".pdb"]) == str(plain)
    assert z.zrv_file_exists_z_path("zz", [str(tmp_path)], [".pdb"]) is None
    assert z.zrv_fullfn("a.pdb", [str(tmp_path)], [""]) == str(plain)
    with pytest.raises(IOError):
        z.zrv_fullfn("missing.pdb", [str(tmp_path)], [""])
    with pytest.raises(IOError):
        z.zrv_pdb_filename_get("missing", [str(tmp_path)])
    z.zrv_file_delete(str(plain))
    assert not plain.exists()
    with pytest.raises(IOError):
        z.zrv_file_delete(str(plain))
    monkeypatch.setenv("ZRV_TEST_DIR", str(tmp_path))
    assert z.zrv_file_expand("$ZRV_TEST_DIR/x") == f"{tmp_path}/x"


def test_non_ascii_paths_reach_the_core_as_utf8(z, tmp_path):
    d = tmp_path / "Grüße"
    d.mkdir()
    (d / "λ.pdb").write_text("x")
    assert z.zrv_file_exists(str(d / "λ.pdb")) is True
    assert z.zrv_fullfn("λ", [str(d)], [".pdb"]) == str(d / "λ.pdb")


def test_libraries_record_and_scriptobj(z):
    token = object()
    refs = sys.getrefcount(token)
    libs = z.zrv_libraries_new(token)
    # the record keeps the object's address and no reference to it
    assert sys.getrefcount(token) == refs
    z.zrv_libraries_rand_seed_set(libs, 1)
    assert z.zrv_libraries_rand_seed_get(libs) == 1
    assert "'struct zrv_libraries *'" in repr(libs) and libs.own() is False
    z.zrv_libraries_free(libs)
    assert sys.getrefcount(token) == refs
    assert z.zrv_libraries_free(None) is None
