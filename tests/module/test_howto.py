"""The how-to pages' code, run: the Python blocks of each page of
docs/howto in order as one script, in a temporary directory holding the
example structure, against the stand-in; what the page shows as output
must be what the script prints."""
import importlib.util
import re
import shutil
import subprocess
import sys

import pytest

import child_env

from support import ROOT, STAGE

PAGES = sorted((ROOT / "docs" / "howto").glob("*.md"))
BLOCK = re.compile(r"^```(python|output)\n(.*?)^```$", re.S | re.M)


def blocks(page):
    """The page's script and its output blocks, in order."""
    found = BLOCK.findall(page.read_text())
    return ("\n".join(b for kind, b in found if kind == "python"),
            [b for kind, b in found if kind == "output"])


def test_there_are_the_pages_and_each_has_code_and_output():
    assert {p.stem.split("-", 1)[1] for p in PAGES} >= {
        "read-a-structure", "align-sequences", "superpose", "minimise", "lifetimes", "numpy"}
    for page in PAGES:
        script, outputs = blocks(page)
        assert script.strip() and outputs, page.name


@pytest.mark.parametrize("page", PAGES, ids=lambda p: p.stem)
def test_the_page_runs_and_prints_what_it_shows(page, tmp_path):
    script, outputs = blocks(page)
    if "import numpy" in script and importlib.util.find_spec("numpy") is None:
        # the builds for other interpreters install requirements.txt alone
        pytest.skip("numpy is not installed (docs/requirements.txt installs it)")
    shutil.copy(ROOT / "examples" / "data" / "peptide.pdb", tmp_path)
    (tmp_path / "page.py").write_text(script)
    env = child_env.child_environment(PYTHONPATH=str(STAGE))
    proc = subprocess.run([sys.executable, "-X", "dev", "page.py"], cwd=tmp_path, env=env,
                          capture_output=True, text=True, timeout=300)
    assert proc.returncode == 0, proc.stderr
    assert "Warning" not in proc.stderr, proc.stderr
    # each output block, whole and in order, in what the script printed
    at = 0
    for shown in outputs:
        found = proc.stdout.find(shown, at)
        assert found >= 0, f"{page.name}: {shown!r} not printed after {proc.stdout[at:]!r}"
        at = found + len(shown)
    # the page left nothing but its own files behind
    assert {p.name for p in tmp_path.iterdir()} <= {"peptide.pdb", "page.py"}
