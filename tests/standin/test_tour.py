"""The tour in examples/: run as a program on the project's peptide and on
another generated structure, its output directory, its pictures, and its
minimisation on a structure with atoms."""
import json
import os
import re
import subprocess
import sys

import pytest

import child_env
import soak
from pictures import png_size
from atoms import distance, kept_log, positions, set_atoms  # noqa: F401
from support import HANG, ROOT, STAGE

TOUR = ROOT / "examples" / "tour.py"
MAKE_PEPTIDE = ROOT / "examples" / "data" / "make_peptide.py"
OTHER = ["LEU", "LYS", "ASP", "PHE", "GLY", "SER", "VAL", "THR", "CYS", "ALA", "LEU", "ASP"]


@pytest.fixture
def tour():
    return soak.tour()


def run(tmp_path, *args, check=True):
    env = child_env.child_environment(PYTHONPATH=str(STAGE))
    proc = subprocess.run([sys.executable, *map(str, args)], cwd=tmp_path, env=env,
                          capture_output=True, text=True, timeout=HANG)
    if check:
        assert proc.returncode == 0, proc.stderr
    return proc


def run_tour(tmp_path, *args):
    return run(tmp_path, TOUR, *args).stdout


def other_structure(tmp_path):
    path = tmp_path / "other.pdb"
    run(tmp_path, MAKE_PEPTIDE, path, "--sequence", ",".join(OTHER), "--phi", "-120",
        "--psi", "130")
    return path


def printed_once(out):
    lines = [line for line in out.splitlines() if line.strip()]
    repeated = {line for line in lines if lines.count(line) > 1}
    # the alignment's header line is the same for both sequences
    assert repeated <= {"  sequence::::::::-1.00:-1.00"}, repeated


def test_the_tour_runs_and_shows_a_core_error(tmp_path):
    out_dir = tmp_path / "out"
    out = run_tour(tmp_path, "--out", out_dir)
    assert out == run_tour(tmp_path, "--out", out_dir)  # the same every time, over its own files
    printed_once(out)
    assert "read 72 atoms in 10 residues: GLY ALA SER VAL THR CYS LEU ASP PHE LYS" in out
    assert "  GASVTCLDFK*\n" in out and "  GADVT--DFK*\n" in out
    assert ("a bad argument, the seed 'seven', is refused before the core runs: in method "
            "'zrv_libraries_rand_seed_set', argument 2 of type 'int'") in out
    before, after = (float(v) for v in re.findall(r"RMSD ([0-9.]+) A before the fit, "
                                                   r"([0-9.]+) A after it", out)[0])
    assert before > 3 and 0.1 < after < 0.5
    assert re.search(r"energy after:  0\.0000\d\d, in \d+ steps", out)
    assert ("the core failed, Python sees FileFormatError: zrv_restraints_read: line 2: its "
            "counts ask for 7 numbers after them, it has 6") in out
    assert f"wrote the final model to {out_dir / 'tour-final.pdb'}" in out
    assert (out_dir / "tour-final.pdb").read_text().count(" CA ") == 10
    assert sorted(os.listdir(tmp_path)) == ["out"]  # nothing in the working directory


def test_every_section_works_on_the_structure_given(tmp_path, tour):
    out_dir = tmp_path / "out"
    out = run_tour(tmp_path, other_structure(tmp_path), "--out", out_dir)
    printed_once(out)
    codes = "LKDFGSVTCALD"
    assert f"read 88 atoms in 12 residues: {' '.join(OTHER)} ({codes})" in out
    # its own sequence, aligned with its own variant
    variant = tour.variant(codes)
    assert variant != codes and len(variant) == len(codes) - 2
    lines = out.splitlines()
    aligned = {code: lines[lines.index(f"  >P1;{code}") + 2].strip().rstrip("*")
               for code in ("structure", "variant")}
    assert aligned["structure"] == codes
    assert aligned["variant"].replace("-", "") == variant and len(aligned["variant"]) == 12
    # its own atoms perturbed and fitted, residue by residue
    cells = re.findall(r"([A-Z]{3})(\d+) [0-9.]+ > [0-9.]+", out)
    assert [(name, int(n)) for name, n in cells] == list(zip(OTHER, range(1, 13)))
    assert "(88 atoms fitted)" in out
    # its own atoms minimised
    assert "minimisation (88 atoms)" in out and "atoms 0 and 87 are now 6.000 A apart" in out
    final = (out_dir / "tour-final.pdb").read_text()
    assert [line[17:20] for line in final.splitlines() if line[12:16] == " CA "] == OTHER


def test_the_tour_reads_the_structure_it_is_given(tmp_path):
    given = tmp_path / "given.pdb"
    given.write_text("ATOM      1  CA  ALA A   1       1.000   2.000   3.000  1.00 20.00\nEND\n")
    out = run_tour(tmp_path, given, "--out", tmp_path / "out")
    assert "read 1 atoms in 1 residues: ALA (A)" in out
    assert "fewer than three atoms: nothing to minimise" in out
    bad = run(tmp_path, TOUR, tmp_path / "missing.pdb", check=False)
    assert bad.returncode != 0 and "cannot read" in bad.stderr and "missing.pdb" in bad.stderr


@pytest.mark.parametrize("name", ["tour-final.pdb", "residue-deviation.png",
                                  "minimisation-energy.png", "made-by-the-examples.txt"])
def test_the_tour_writes_over_no_file_it_did_not_make(tmp_path, name):
    out_dir = tmp_path / "out"
    out_dir.mkdir()
    (out_dir / name).write_text("the user's own\n")
    proc = run(tmp_path, TOUR, "--out", out_dir, check=False)
    assert proc.returncode != 0
    assert f"will not write over {out_dir / name}: the examples did not make it" in proc.stderr
    assert proc.stdout == ""  # refused before it started
    assert os.listdir(out_dir) == [name] and (out_dir / name).read_text() == "the user's own\n"


# Runs the tour keeping what each figure plots: the (x, y) of its lines.
PLOTTED = """
import json, sys
sys.path.insert(0, {examples!r})
import tour
plotted = {{}}
def keep(make):
    def made(*args):
        fig = make(*args)
        plotted[make.__name__] = [line.get_xydata().tolist() for line in fig.axes[0].lines]
        return fig
    return made
tour.energy_figure, tour.deviation_figure = keep(tour.energy_figure), keep(tour.deviation_figure)
tour.main(["tour.py", *sys.argv[1:]])
with open({record!r}, "w") as f:
    json.dump(plotted, f)
"""


@pytest.mark.parametrize("structure", ["peptide", "other"])
def test_the_pictures_are_pngs_of_the_printed_values(tmp_path, tour, structure):
    pytest.importorskip("matplotlib", reason="the tour's pictures need matplotlib")
    out_dir, record = tmp_path / "out", tmp_path / "plotted.json"
    given = [other_structure(tmp_path)] if structure == "other" else []
    script = PLOTTED.format(examples=str(TOUR.parent), record=str(record))
    out = run(tmp_path, "-c", script, *given, "--out", out_dir).stdout
    plotted = json.loads(record.read_text())
    width, height = (round(v * tour.DPI) for v in tour.FIGSIZE)
    for name in ("residue-deviation.png", "minimisation-energy.png"):
        assert f" in {out_dir / name}" in out
        assert png_size(out_dir / name) == (width, height)

    (energies,) = plotted["energy_figure"]
    shown = {int(s): float(e) for s, e in re.findall(r"  cg step +(\d+): energy +(\S+)", out)}
    last = int(re.search(r"energy after: .*, in (\d+) steps", out)[1])
    assert [s for s, _ in energies] == list(range(last + 1))
    assert {s: round(e, 6) for s, e in energies if s in shown} == shown
    assert sorted(shown) == sorted(set(range(0, last + 1, 2)) | {last})

    before, after = plotted["deviation_figure"]
    cells = re.findall(r"[A-Z]{3}(\d+) ([0-9.]+) > ([0-9.]+)", out)
    assert [x for x, _ in before] == [x for x, _ in after] == [int(n) for n, _, _ in cells]
    assert [f"{y:.2f}" for _, y in before] == [b for _, b, _ in cells]
    assert [f"{y:.2f}" for _, y in after] == [a for _, _, a in cells]


def figure(lines, prefix):
    """The number after prefix on the line that starts with it."""
    line = next(line for line in lines if line.startswith(prefix))
    return float(line[len(prefix):].split(",")[0])


def test_the_tour_minimises_a_structure(z, core, model, libs, tour, capsys, kept_log):
    set_atoms(core, model, [(0, 0, 0), (3.8, 0, 0), (5.5, 3.4, 0), (9.0, 3.0, 1.0)])
    start = distance(z, model, 0, 3)
    trace = []
    after = tour.minimise(libs, model, trace=trace)
    out = capsys.readouterr().out.splitlines()
    assert figure(out, "  energy before:") == pytest.approx((start - 6.0) ** 2, rel=1e-5)
    assert figure(out, "  energy after:") == pytest.approx(after, abs=1e-6) and after < 1e-4
    assert distance(z, model, 0, 3) == pytest.approx(6.0, abs=1e-2)
    assert distance(z, model, 0, 1) == pytest.approx(3.8, abs=1e-3)
    assert positions(z, model)[2] == pytest.approx((5.5, 3.4, 0.0))  # nothing pulls it
    last = int(next(line for line in out if line.startswith("  energy after:")).split()[-2])
    steps = [int(line.split()[2].rstrip(":")) for line in out if line.startswith("  cg step")]
    # every other step and the last, each once
    assert steps == sorted(set(range(0, last + 1, 2)) | {last})
    assert [s for s, _ in trace] == list(range(last + 1))
    assert trace[0][1] == pytest.approx((start - 6.0) ** 2, rel=1e-5)
    assert trace[-1][1] == pytest.approx(after, rel=1e-5)
    logged = [line for line in out if line.startswith("  core log:")]
    assert len(logged) == 1
    summary = re.fullmatch(rf"  core log: zrv_cg_optimize: {last} steps, \d+ energy evaluations, "
                           r"energy (\S+) to (\S+) \(.+\)", logged[0])
    assert summary and float(summary[1]) == pytest.approx((start - 6.0) ** 2, rel=1e-5)
    assert float(summary[2]) == pytest.approx(after, rel=1e-5)
    assert "    R 1 0 1 1 2 2  1 1 2  0 1  3.8 0.05" in out
