"""What a user's `pip install` builds, in an isolated build into a fresh venv:
with no core it refuses unless the stand-in is asked for; the stand-in, when
asked for, is bundled beside the module with its test hooks inside, and the
module imports from anywhere with no environment; a given core is used where
it lies."""
import json
import os
import shutil
import subprocess
import sys
import venv

import pytest

from bundled import bundled_core
from support import HANG, ROOT, STAGE

pytestmark = pytest.mark.packaging

# The core this suite runs on plays the real core handed to a build.
GIVEN_CORE = bundled_core(STAGE)

# The stand-in as the configure output describes it.
STANDIN = ("a test stand-in for the core that models a part of it and returns defaults "
           "for the rest (docs/standin.md lists which), not the real core")
TAKEN = "Zorvane core: none given or found, so the stand-in core from standin/ is built and bundled"
REFUSED = "Zorvane core: none given or found. Set ZORVANE_CORE_LIBRARY"

# Which module and which core a fresh interpreter loads.
PROBE = r"""
import json, pathlib, _zorvane as z
core = next(line.split()[-1] for line in open("/proc/self/maps")
            if line.rstrip().endswith("/libzorvane.so.11"))
print(json.dumps({"module": z.__file__, "core": core,
                  "long_version": z.zrv_long_version_get(),
                  "stub": (pathlib.Path(z.__file__).parent / "_zorvane-stubs" / "__init__.pyi").is_file()}))
"""


@pytest.fixture(scope="module")
def pip_cache(tmp_path_factory):
    # Shared by the builds of this module, so the build tools download once.
    return tmp_path_factory.mktemp("pip-cache")


def _copy_source(dest):
    # The build reads a copy, so that nothing it writes lands in the tree.
    listed = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                            cwd=ROOT, capture_output=True, check=True).stdout
    for name in filter(None, listed.split(b"\0")):
        src = ROOT / os.fsdecode(name)
        if src.is_file():
            (dest / src.relative_to(ROOT)).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(src, dest / src.relative_to(ROOT))


def _clean_env(**extra):
    # Nothing of this session's own build may steer the user's one.
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("PYTHON", "LD_", "ZORVANE_", "SKBUILD", "CMAKE_", "VIRTUAL_ENV"))}
    env.update(extra)
    return env


def _pip_install(tmp_path, pip_cache, *pip_args, **build_env):
    """Installs the project as a user would; returns the pip run, its output
    collapsed to single spaces, and the venv."""
    _copy_source(tmp_path / "src")
    env_dir = tmp_path / "env"
    venv.create(env_dir, with_pip=True)
    env = _clean_env(**build_env, PIP_CACHE_DIR=str(pip_cache), PIP_DISABLE_PIP_VERSION_CHECK="1")
    build = subprocess.run([str(env_dir / "bin" / "python"), "-m", "pip", "install", *pip_args,
                            str(tmp_path / "src")],
                           env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           text=True, timeout=2 * HANG)
    return build, " ".join(build.stdout.split()), env_dir


def _probe(env_dir, cwd):
    """What the installed module reports, started with no environment at all."""
    probe = subprocess.run([str(env_dir / "bin" / "python"), "-c", PROBE], cwd=cwd, env={},
                           capture_output=True, text=True, timeout=HANG)
    assert probe.returncode == 0, probe.stderr
    info = json.loads(probe.stdout)
    assert info["module"].startswith(str(env_dir) + os.sep)
    assert info["stub"]
    return info


def test_without_a_core_or_the_opt_in_the_install_fails_saying_what_to_set(tmp_path, pip_cache):
    # Not verbose: the message must reach a user who runs plain `pip install .`.
    build, out, env_dir = _pip_install(tmp_path, pip_cache)
    assert build.returncode != 0
    assert "CMake Error" in out
    assert REFUSED in out
    for name in ("ZORVANE_CORE_INCLUDE_DIR", f"it is {STANDIN}",
                 "-Ccmake.define.ZORVANE_STANDIN=ON", "the environment variable ZORVANE_STANDIN=1"):
        assert name in out
    assert list(env_dir.rglob("_zorvane*")) == []


def test_with_the_opt_in_the_stand_in_is_bundled_beside_the_module_without_hooks(
        tmp_path, pip_cache):
    build, out, env_dir = _pip_install(tmp_path, pip_cache, "-v", ZORVANE_STANDIN="1")
    assert build.returncode == 0, build.stdout[-6000:]
    assert "CMake Warning at CMakeLists.txt" in out
    assert TAKEN in out and f"It is {STANDIN}" in out
    assert "no modelling behaviour" not in out
    infos = [_probe(env_dir, cwd) for cwd in ("/", tmp_path)]
    assert infos[0] == infos[1]
    module_dir = os.path.dirname(infos[0]["module"])
    assert os.path.basename(module_dir) == "site-packages"
    bundled = bundled_core(module_dir)
    assert infos[0]["core"] == os.path.realpath(bundled)
    # the only copy of the core in the environment, found relative to the module
    assert list(env_dir.rglob("libzorvane*")) == [bundled]
    dynamic = subprocess.run(["readelf", "-d", infos[0]["module"]], capture_output=True,
                             text=True, check=True).stdout
    assert "[$ORIGIN/_zorvane.libs]" in dynamic
    assert "stand-in core for tests" in infos[0]["long_version"]
    exported = subprocess.run(["nm", "-D", "--defined-only", str(bundled)], capture_output=True,
                              text=True, check=True).stdout.split()
    assert "zrv_long_version_get" in exported
    assert [s for s in exported if s.startswith("zrvdev_")] == []


def test_a_given_core_is_used_where_it_lies_and_not_bundled(tmp_path, pip_cache):
    build, out, env_dir = _pip_install(tmp_path, pip_cache, "-v",
                                       ZORVANE_CORE_LIBRARY=str(GIVEN_CORE))
    assert build.returncode == 0, build.stdout[-6000:]
    assert f"Zorvane core: building against {GIVEN_CORE}" in out
    assert "stand-in core from standin/" not in out
    assert list(env_dir.rglob("libzorvane*")) == []
    # found through the module's run path alone: the probe has no environment
    assert _probe(env_dir, tmp_path)["core"] == os.path.realpath(GIVEN_CORE)


# How a configure with no core takes the stand-in: a wheel's (SKBUILD set) only
# with the opt-in, as an option or a true environment variable (the pip
# builds above show the refusal and the variable); a dev build always, as the
# Makefile's build does.
CONFIGURES = [
    pytest.param(["-DSKBUILD=2"], {"ZORVANE_STANDIN": "0"}, "CMake Error", id="wheel-env-0"),
    pytest.param(["-DSKBUILD=2"], {"ZORVANE_STANDIN": "1"}, "CMake Warning", id="wheel-env-1"),
    pytest.param(["-DSKBUILD=2", "-DZORVANE_STANDIN=ON"], {}, "CMake Warning",
                 id="wheel-option"),
    pytest.param(["-DZORVANE_FIND_CORE=OFF"], {}, None, id="dev-build"),
]


@pytest.mark.parametrize("args, env, notice", CONFIGURES)
def test_a_configure_without_a_core_takes_the_stand_in_only_where_allowed(
        tmp_path, args, env, notice):
    tools = os.path.dirname(sys.executable)
    cmake, ninja = (shutil.which(t, path=tools) or shutil.which(t) for t in ("cmake", "ninja"))
    if not cmake or not ninja:
        pytest.skip("no cmake or ninja")
    proc = subprocess.run([cmake, "-S", str(ROOT), "-B", str(tmp_path / "build"), "-G", "Ninja",
                           f"-DCMAKE_MAKE_PROGRAM={ninja}", f"-DPython_EXECUTABLE={sys.executable}",
                           *args],
                          env=_clean_env(**env), stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, timeout=HANG)
    out = " ".join(proc.stdout.split())
    assert (proc.returncode == 0) == (notice != "CMake Error"), out[-4000:]
    assert (TAKEN in out) == (notice != "CMake Error")
    assert (REFUSED in out) == (notice == "CMake Error")
    if notice:
        assert notice in out
    else:
        assert "CMake Warning" not in out and "CMake Error" not in out
