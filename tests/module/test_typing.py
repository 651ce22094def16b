"""The installed stub, as mypy --strict and pyright see it: the expected
errors of tests/module/typing_cases/cases.py and no others, and the tour and the
first script's example clean."""
import json
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

from support import HANG, ROOT, STUB

CASES = ROOT / "tests" / "module" / "typing_cases" / "cases.py"
TOUR = ROOT / "examples" / "tour.py"
# The checkers installed beside the interpreter running the tests.
BIN = pathlib.Path(sys.executable).parent


def checker(name):
    path = shutil.which(name, path=str(BIN))
    if not path:
        pytest.skip(f"{name} is not installed in this environment (requirements.txt installs it)")
    if name == "pyright" and not shutil.which("node"):
        pytest.skip("pyright runs on node, which this machine does not have")
    return path


@pytest.fixture(scope="module")
def site(tmp_path_factory):
    """A fresh environment with the stub installed as a wheel installs it."""
    env = tmp_path_factory.mktemp("typing-env")
    subprocess.run([sys.executable, "-m", "venv", "--without-pip", str(env)], check=True,
                   timeout=HANG)
    python = env / "bin" / "python"
    purelib = subprocess.run([str(python), "-c", "import sysconfig; print(sysconfig.get_path('purelib'))"],
                             capture_output=True, text=True, check=True).stdout.strip()
    shutil.copytree(STUB.parent, f"{purelib}/_zorvane-stubs")
    return env, python


def first_script(tmp_path):
    """The first script's example script, as a file."""
    text = (ROOT / "docs" / "first-script.md").read_text()
    m = re.search(r"```python\n(.*?)```", text, re.S)
    assert m, "docs/first-script.md has no Python example"
    path = tmp_path / "first_script.py"
    path.write_text(m.group(1))
    return path


def mypy(site, tmp_path, *args):
    env, python = site
    proc = subprocess.run([checker("mypy"), "--python-executable", str(python),
                           "--python-version", "3.11", "--no-incremental",
                           "--cache-dir", str(tmp_path / "cache"), *map(str, args)],
                          capture_output=True, text=True, timeout=HANG, cwd=tmp_path)
    return proc, {(f, int(n)) for f, n in
                  re.findall(r"^(.+?):(\d+): error:", proc.stdout, re.M)}


def pyright(site, tmp_path, strict, *files):
    env, python = site
    config = tmp_path / "pyrightconfig.json"
    config.write_text(json.dumps({"pythonVersion": "3.11",
                                  "typeCheckingMode": "strict" if strict else "standard"}))
    proc = subprocess.run([checker("pyright"), "--outputjson", "-p", str(config),
                           "--pythonpath", str(python), *map(str, files)],
                          capture_output=True, text=True, timeout=HANG, cwd=tmp_path)
    report = json.loads(proc.stdout)
    return proc, {(d["file"], d["range"]["start"]["line"] + 1)
                  for d in report["generalDiagnostics"] if d["severity"] == "error"}


def expected_errors():
    return {(str(CASES), i) for i, line in enumerate(CASES.read_text().splitlines(), 1)
            if "# expect-error" in line}


def test_the_cases_marked_are_the_errors_mypy_strict_reports(site, tmp_path):
    proc, errors = mypy(site, tmp_path, "--strict", CASES)
    assert len(expected_errors()) >= 7
    assert errors == expected_errors(), proc.stdout


def test_the_cases_marked_are_the_errors_pyright_strict_reports(site, tmp_path):
    proc, errors = pyright(site, tmp_path, True, CASES)
    assert errors == expected_errors(), proc.stdout


def test_the_tour_and_the_first_script_are_clean(site, tmp_path):
    example = first_script(tmp_path)
    proc, errors = mypy(site, tmp_path, "--check-untyped-defs", TOUR, example)
    assert proc.returncode == 0 and not errors, proc.stdout
    proc, errors = mypy(site, tmp_path, "--strict", example)
    assert proc.returncode == 0 and not errors, proc.stdout
    proc, errors = pyright(site, tmp_path, False, TOUR, example)
    assert not errors, proc.stdout


def test_without_the_stub_installed_mypy_finds_no_module(tmp_path):
    # the check above sees the stub only because the environment has it
    env = tmp_path / "bare"
    subprocess.run([sys.executable, "-m", "venv", "--without-pip", str(env)], check=True,
                   timeout=HANG)
    proc, errors = mypy((env, env / "bin" / "python"), tmp_path, "--strict", CASES)
    assert "Cannot find implementation or library stub" in proc.stdout
