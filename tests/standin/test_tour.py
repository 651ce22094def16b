"""The tour in examples/: run as a program, and its minimisation on a
structure with atoms."""
import re
import subprocess
import sys

import pytest

import child_env
import soak
from atoms import distance, kept_log, positions, set_atoms  # noqa: F401
from support import ROOT, STAGE

TOUR = ROOT / "examples" / "tour.py"


@pytest.fixture
def tour():
    return soak.tour()


def run_tour(tmp_path, *args):
    env = child_env.child_environment(PYTHONPATH=str(STAGE))
    proc = subprocess.run([sys.executable, str(TOUR), *args], cwd=tmp_path, env=env,
                          capture_output=True, text=True, timeout=120)
    assert proc.returncode == 0, proc.stderr
    return proc.stdout


def test_the_tour_runs_and_shows_a_core_error(tmp_path):
    out = run_tour(tmp_path)
    assert out == run_tour(tmp_path)  # the same every time
    assert "read 72 atoms in 10 residues: GLY ALA SER VAL THR CYS LEU ASP PHE LYS" in out
    assert "GASV--LDFKYHEM*" in out
    before, after = (float(v) for v in re.findall(r"RMSD ([0-9.]+) A before the fit, "
                                                   r"([0-9.]+) A after it", out)[0])
    assert before > 3 and 0.1 < after < 0.5
    assert re.search(r"energy after:  0\.0000\d\d, in \d+ steps", out)
    assert ("the core failed, Python sees FileFormatError: zrv_restraints_read: line 2: its "
            "counts ask for 7 numbers after them, it has 6") in out
    assert "wrote the final model to tour-final.pdb" in out
    assert (tmp_path / "tour-final.pdb").exists()


def test_the_tour_reads_the_structure_it_is_given(tmp_path):
    given = tmp_path / "given.pdb"
    given.write_text("ATOM      1  CA  ALA A   1       1.000   2.000   3.000  1.00 20.00\nEND\n")
    assert "core version" in run_tour(tmp_path, str(given))
    bad = subprocess.run([sys.executable, str(TOUR), str(tmp_path / "missing.pdb")],
                         cwd=tmp_path, env=child_env.child_environment(PYTHONPATH=str(STAGE)),
                         capture_output=True, text=True, timeout=120)
    assert bad.returncode != 0 and "missing.pdb" in bad.stderr


def figure(lines, prefix):
    """The number after prefix on the line that starts with it."""
    line = next(line for line in lines if line.startswith(prefix))
    return float(line[len(prefix):].split(",")[0])


def test_the_tour_minimises_a_structure(z, core, model, libs, tour, capsys, kept_log):
    set_atoms(core, model, [(0, 0, 0), (3.8, 0, 0), (5.5, 3.4, 0), (9.0, 3.0, 1.0)])
    start = distance(z, model, 0, 3)
    after = tour.minimise(libs, model)
    out = capsys.readouterr().out.splitlines()
    assert figure(out, "  energy before:") == pytest.approx((start - 6.0) ** 2, rel=1e-5)
    assert figure(out, "  energy after:") == pytest.approx(after, abs=1e-6) and after < 1e-4
    assert distance(z, model, 0, 3) == pytest.approx(6.0, abs=1e-2)
    assert distance(z, model, 0, 1) == pytest.approx(3.8, abs=1e-3)
    assert positions(z, model)[2] == pytest.approx((5.5, 3.4, 0.0))  # nothing pulls it
    last = int(next(line for line in out if line.startswith("  energy after:")).split()[-2])
    steps = [int(line.split()[2].rstrip(":")) for line in out if line.startswith("  cg step")]
    assert steps == [0] + list(range(2, last + 1, 2)) + [last]  # every other step, and the last
    logged = [line for line in out if line.startswith("  core log:")]
    assert len(logged) == 1
    summary = re.fullmatch(rf"  core log: zrv_cg_optimize: {last} steps, \d+ energy evaluations, "
                           r"energy (\S+) to (\S+) \(.+\)", logged[0])
    assert summary and float(summary[1]) == pytest.approx((start - 6.0) ** 2, rel=1e-5)
    assert float(summary[2]) == pytest.approx(after, rel=1e-5)
    assert "    R 1 0 1 1 2 2  1 1 2  0 1  3.8 0.05" in out
