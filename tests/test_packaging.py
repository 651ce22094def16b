"""What a user's `pip install` builds, in an isolated build into a fresh venv:
the module imports from anywhere with no environment, the stand-in core is
bundled only when no core is given and keeps its test hooks inside, and a given
core is used where it lies."""
import json
import os
import shutil
import subprocess
import venv

import pytest

from conftest import ROOT, STAGE

# The core this suite runs on plays the real core handed to a build.
GIVEN_CORE = STAGE.parent / "x86_64-intel8" / "libzorvane.so.11"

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


def _pip_install(tmp_path, pip_cache, **build_env):
    """Installs the project as a user would; returns the build output, collapsed to
    single spaces, the venv, and what the installed module reports."""
    _copy_source(tmp_path / "src")
    env_dir = tmp_path / "env"
    venv.create(env_dir, with_pip=True)
    py = env_dir / "bin" / "python"
    # Nothing of this session's own build may steer the user's one.
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("PYTHON", "LD_", "ZORVANE_", "SKBUILD", "CMAKE_", "VIRTUAL_ENV"))}
    env.update(build_env, PIP_CACHE_DIR=str(pip_cache), PIP_DISABLE_PIP_VERSION_CHECK="1")
    build = subprocess.run([str(py), "-m", "pip", "install", "-v", str(tmp_path / "src")],
                           env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           text=True, timeout=1200)
    assert build.returncode == 0, build.stdout[-6000:]
    probe = subprocess.run([str(py), "-c", PROBE], cwd=tmp_path, env={},
                           capture_output=True, text=True, timeout=60)
    assert probe.returncode == 0, probe.stderr
    info = json.loads(probe.stdout)
    assert info["module"].startswith(str(env_dir) + os.sep)
    assert info["stub"]
    return " ".join(build.stdout.split()), env_dir, info


def test_without_a_core_the_wheel_bundles_a_stand_in_without_hooks(tmp_path, pip_cache):
    out, env_dir, info = _pip_install(tmp_path, pip_cache)
    assert "the stand-in core from core/ is built and bundled" in out
    assert "no modelling behaviour" in out
    bundled = env_dir / "lib" / "lib" / "x86_64-intel8" / "libzorvane.so.11"
    assert info["core"] == os.path.realpath(bundled)
    assert "stand-in core for tests" in info["long_version"]
    exported = subprocess.run(["nm", "-D", "--defined-only", str(bundled)], capture_output=True,
                              text=True, check=True).stdout.split()
    assert "zrv_long_version_get" in exported
    assert [s for s in exported if s.startswith("zrvdev_")] == []


def test_a_given_core_is_used_where_it_lies_and_not_bundled(tmp_path, pip_cache):
    out, env_dir, info = _pip_install(tmp_path, pip_cache, ZORVANE_CORE_LIBRARY=str(GIVEN_CORE))
    assert f"Zorvane core: building against {GIVEN_CORE}" in out
    assert "stand-in core from core/" not in out
    assert list(env_dir.rglob("libzorvane*")) == []
    # found through the module's run path alone: the probe has no environment
    assert info["core"] == os.path.realpath(GIVEN_CORE)
