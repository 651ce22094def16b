"""Every function of the stub is documented, the important ones with their
arguments, result items and exceptions; the reference's pages come from
the same docstrings."""
import ast
import re
import subprocess
import sys

import pytest

import child_env

from support import HANG, ROOT, STAGE, STUB


def docstrings():
    tree = ast.parse(STUB.read_text())
    return {n.name: ast.get_docstring(n) or "" for n in tree.body
            if isinstance(n, ast.FunctionDef)}


def test_every_function_has_a_sentence():
    docs = docstrings()
    assert len(docs) > 500
    missing = [n for n, d in docs.items() if n.startswith("zrv_") and not d.rstrip().endswith(".")]
    assert missing == []


SUPERPOSE_ITEMS = ["rms_before", "rms_after", "rms_within_cutoff", "rotation", "translation",
                   "n_equivalent", "n_within_cutoff", "n_cycles", "n_fitted", "max_deviation",
                   "mean_deviation"]


def test_the_superposition_names_its_eleven_items_in_order():
    doc = docstrings()["zrv_superpose"]
    lines = [ln.strip() for ln in doc.splitlines()]
    items = [ln.split()[1].rstrip(":") for ln in lines if ln[:2].rstrip().isdigit()]
    assert items == SUPERPOSE_ITEMS


@pytest.mark.parametrize("name, words", [
    ("zrv_superpose", ["Arguments:", "Returns:", "Raises:", "Angstrom", "`rms_cutoff`"]),
    ("zrv_align", ["Arguments:", "Returns:", "Raises:", '"BLOCK"', "`gap_penalties_1d`"]),
    ("zrv_model_read", ["Arguments:", "Raises:", "FileFormatError", '"FIRST:@"']),
    ("zrv_model_new", ["zrv_model_free", "scriptobj", "not referenced"]),
    ("zrv_file_open_python", ["Returns:", "Ownership:", "zrv_file_close"]),
    ("zrv_energy_term_new", ["kcal/mol", "Ownership:", "EnergyTerm"]),
    ("zrv_restraints_read", ["FileFormatError"]),
])
def test_important_functions_say_what_matters(name, words):
    doc = docstrings()[name]
    assert [w for w in words if w not in doc] == []


def test_the_reference_pages_hold_every_function_and_the_ownership_page(tmp_path):
    proc = subprocess.run([sys.executable, str(ROOT / "tools" / "make_docs.py"), str(STUB),
                           str(tmp_path / "pages")], capture_output=True, text=True, timeout=HANG)
    assert proc.returncode == 0, proc.stderr
    pages = {p.name: p.read_text() for p in (tmp_path / "pages").glob("*.md")}
    documented = {line[3:] for text in pages.values() for line in text.splitlines()
                  if line.startswith("## zrv_")}
    assert documented == {n for n in docstrings() if n.startswith("zrv_")}
    assert "eleven items" in pages["selections--superposition-and-optimisers.md"]
    own = pages["ownership.md"]
    for words in ["never own", "double free", "stored, not referenced", "lock is held",
                  "Ctrl-C"]:
        assert words in own
    assert "nav:" in (tmp_path / "mkdocs.yml").read_text()


def test_the_first_script_fits_a_moved_copy_back(tmp_path):
    # the peptide, and a copy of it moved by 3 Angstrom along x
    text = (ROOT / "docs" / "first-script.md").read_text()
    script = re.search(r"```python\n(.*?)```", text, re.S).group(1)
    peptide = (ROOT / "examples" / "data" / "peptide.pdb").read_text().splitlines(True)
    moved = [ln[:30] + f"{float(ln[30:38]) + 3.0:8.3f}" + ln[38:]
             if ln.startswith(("ATOM", "HETATM")) else ln for ln in peptide]
    (tmp_path / "a.pdb").write_text("".join(moved))
    (tmp_path / "b.pdb").write_text("".join(peptide))
    (tmp_path / "fit.py").write_text(script)
    env = child_env.child_environment(PYTHONPATH=str(STAGE))
    proc = subprocess.run([sys.executable, str(tmp_path / "fit.py"), str(tmp_path / "a.pdb"),
                           str(tmp_path / "b.pdb")], env=env, capture_output=True, text=True,
                          timeout=HANG, cwd=tmp_path)
    assert proc.stdout == "RMSD 3.000 A before the fit, 0.000 A after (72 pairs)\n", proc.stderr
