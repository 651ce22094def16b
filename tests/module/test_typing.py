"""The installed stub, as mypy --strict and pyright see it: the expected
errors of the cases in tests/module/typing_cases and no others (correct uses
of results clean, their misuses reported on the lines marked), and the tour
and the first script's example clean."""
import json
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

from support import HANG, ROOT, STUB, missing

CASE_DIR = ROOT / "tests" / "module" / "typing_cases"
CASES = CASE_DIR / "cases.py"
CORRECT = CASE_DIR / "results_correct.py"
MISUSE = CASE_DIR / "results_misuse.py"
TOUR = ROOT / "examples" / "tour.py"
# The checkers installed beside the interpreter running the tests.
BIN = pathlib.Path(sys.executable).parent



def checker(name):
    path = shutil.which(name, path=str(BIN))
    if not path:
        missing(f"{name} is not installed in this environment (requirements.txt installs it)")
    if name == "pyright" and not shutil.which("node"):
        missing("pyright runs on node, which this machine does not have (make installs nodejs)")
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


MARK = re.compile(r"# expect-error(?:\[(mypy|pyright)\])?")


def expected_errors(path, which):
    """The lines of a case file marked as errors of this checker: marked
    "expect-error" for both, "expect-error[mypy]" for one."""
    out = set()
    for i, line in enumerate(path.read_text().splitlines(), 1):
        m = MARK.search(line)
        if m and m.group(1) in (None, which):
            out.add((str(path), i))
    return out


def test_the_cases_marked_are_the_errors_mypy_strict_reports(site, tmp_path):
    proc, errors = mypy(site, tmp_path, "--strict", CASES, CORRECT, MISUSE)
    expected = set().union(*(expected_errors(p, "mypy") for p in (CASES, CORRECT, MISUSE)))
    assert len(expected_errors(CASES, "mypy")) >= 7 and len(expected_errors(MISUSE, "mypy")) >= 12
    assert not expected_errors(CORRECT, "mypy")
    assert errors == expected, proc.stdout


def test_the_cases_marked_are_the_errors_pyright_strict_reports(site, tmp_path):
    proc, errors = pyright(site, tmp_path, True, CASES, CORRECT, MISUSE)
    expected = set().union(*(expected_errors(p, "pyright") for p in (CASES, CORRECT, MISUSE)))
    assert len(expected_errors(MISUSE, "pyright")) >= 10
    assert errors == expected, proc.stdout


def test_the_tour_and_the_first_script_are_clean(site, tmp_path):
    example = first_script(tmp_path)
    proc, errors = mypy(site, tmp_path, "--check-untyped-defs", TOUR, example)
    assert proc.returncode == 0 and not errors, proc.stdout
    proc, errors = mypy(site, tmp_path, "--strict", example)
    assert proc.returncode == 0 and not errors, proc.stdout
    proc, errors = pyright(site, tmp_path, False, TOUR, example)
    assert not errors, proc.stdout


def howto_scripts(tmp_path):
    """The how-to pages' code as files, each page's blocks in order, but
    for pages that need numpy (which the checkers' environment lacks)."""
    out = []
    for page in sorted((ROOT / "docs" / "howto").glob("*.md")):
        code = "\n".join(re.findall(r"^```python\n(.*?)^```$", page.read_text(), re.S | re.M))
        if "import numpy" not in code:
            out.append(tmp_path / f"howto_{page.stem.replace('-', '_')}.py")
            out[-1].write_text(code)
    assert len(out) >= 5
    return out


def test_the_howto_pages_are_clean_under_both_strict_checkers(site, tmp_path):
    scripts = howto_scripts(tmp_path)
    proc, errors = mypy(site, tmp_path, "--strict", *scripts)
    assert proc.returncode == 0 and not errors, proc.stdout
    proc, errors = pyright(site, tmp_path, True, *scripts)
    assert not errors, proc.stdout


def test_the_stub_itself_is_clean_under_both_strict_checkers(site, tmp_path):
    # its result classes refine list's indexing: what the checkers would
    # report of that is marked in the stub, and nothing else is reported
    stub = tmp_path / "stub_copy.pyi"
    shutil.copy(STUB, stub)
    proc, errors = mypy(site, tmp_path, "--strict", "--warn-unused-ignores", stub)
    assert proc.returncode == 0 and not errors, proc.stdout
    proc, errors = pyright(site, tmp_path, True, stub)
    assert not errors, proc.stdout


def test_without_the_stub_installed_mypy_finds_no_module(tmp_path):
    # the check above sees the stub only because the environment has it
    env = tmp_path / "bare"
    subprocess.run([sys.executable, "-m", "venv", "--without-pip", str(env)], check=True,
                   timeout=HANG)
    proc, errors = mypy((env, env / "bin" / "python"), tmp_path, "--strict", CASES)
    assert "Cannot find implementation or library stub" in proc.stdout
