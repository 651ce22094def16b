"""The stand-in core's generated entries and the hand-written bodies they call."""
import shutil
import subprocess

import pytest

from bundled import bundled_core
from support import HANG, ROOT, STAGE

BUILD = STAGE.parents[2]
LIBRARY = bundled_core(STAGE)


def stand_in_built():
    return (BUILD / "standin" / "bodies.h").is_file() and LIBRARY.is_file()


needs_stand_in = pytest.mark.skipif(not stand_in_built(), reason="no stand-in core built here")


BODIES = [
    ("void standin::body::zrv_jobname_set(const char *) {}", True),
    # a misspelled name, a wrong parameter or result type declares no body
    ("void standin::body::zrv_jobname_sett(const char *) {}", False),
    ("void standin::body::zrv_log_set(int, float) {}", False),
    ("int standin::body::zrv_jobname_set(const char *) { return 0; }", False),
    ("void standin::body::zrv_log_set(int, int, int) {}", False),
]


@pytest.fixture(scope="module")
def compiling(tmp_path_factory):
    """Each body's compilation against the generated declarations, all
    started at once: the compiler's process by source."""
    cxx = shutil.which("c++") or shutil.which("g++")
    if not cxx or not shutil.which("pkg-config"):
        pytest.skip("no C++ compiler or pkg-config")
    glib = subprocess.run(["pkg-config", "--cflags", "glib-2.0"], capture_output=True,
                          text=True, check=True).stdout.split()
    where = tmp_path_factory.mktemp("bodies")
    procs = {}
    for i, (source, _) in enumerate(BODIES):
        path = where / f"body{i}.cpp"
        path.write_text('#include "standin.h"\n' + source + "\n")
        procs[source] = subprocess.Popen(
            [cxx, "-std=c++20", "-fsyntax-only", *glib, f"-I{BUILD / 'standin'}",
             f"-I{ROOT / 'standin'}", f"-I{ROOT / 'include'}", str(path)],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    yield procs
    for proc in procs.values():
        proc.wait()


@needs_stand_in
@pytest.mark.parametrize("source, ok", BODIES)
def test_bodies_must_match_a_declaration(compiling, source, ok):
    assert (compiling[source].wait(timeout=HANG) == 0) == ok


@needs_stand_in
def test_bodies_stay_inside_the_library():
    nm = shutil.which("nm")
    if not nm:
        pytest.skip("no nm")
    out = subprocess.run([nm, "-D", str(LIBRARY)], capture_output=True, text=True,
                         check=True).stdout
    # an absent body must be null at link time, not a symbol another library may supply
    assert "_ZN7standin" not in out


def test_scripted_outputs_replace_a_body(z, core, libs, tmp_path):
    missing = str(tmp_path / "absent")
    assert z.zrv_inquire(missing) == 0
    other = z.zrv_libraries_new(None)
    try:
        z.zrv_libraries_rand_seed_set(libs, 5)
        z.zrv_libraries_rand_seed_set(other, 5)
        core.fill_outputs("zrv_inquire")
        core.fill_outputs("zrv_random_integer")
        assert z.zrv_inquire(missing) == 1
        assert z.zrv_random_integer(libs, 1, 9) == 100
        core.fill_outputs("zrv_random_integer", False)
        # the filled call drew no number
        assert z.zrv_random_integer(libs, 1, 9) == z.zrv_random_integer(other, 1, 9)
    finally:
        z.zrv_libraries_free(other)
