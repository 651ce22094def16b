"""The package installs into a fresh virtual environment and imports from
anywhere, with the core found through the module's run path."""
import os
import subprocess
import sys
import venv

from conftest import ROOT


def test_wheel_installs_into_a_fresh_venv(tmp_path):
    # Built with this environment's build tools, so no download is needed.
    subprocess.run([sys.executable, "-m", "pip", "wheel", "--no-build-isolation", "--no-deps",
                    "-q", "-w", str(tmp_path / "dist"), str(ROOT)], check=True, timeout=1800)
    wheel, = (tmp_path / "dist").glob("*.whl")
    venv.create(tmp_path / "env", with_pip=True)
    py = tmp_path / "env" / "bin" / "python"
    env = {k: v for k, v in os.environ.items() if not k.startswith(("PYTHON", "LD_"))}
    subprocess.run([str(py), "-m", "pip", "install", "-q", "--no-index", str(wheel)],
                   check=True, env=env, timeout=600)
    out = subprocess.run(
        [str(py), "-c", "import _zorvane as z, pathlib; "
         "print(z.zrv_short_version_get(), (pathlib.Path(z.__file__).parent / '_zorvane.pyi').exists())"],
        cwd=tmp_path, env=env, capture_output=True, text=True, check=True, timeout=60)
    assert out.stdout.split() == ["11.0", "True"]
