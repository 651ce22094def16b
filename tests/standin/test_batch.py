"""examples/batch.py: the RMSD matrix of a folder of generated structures,
serially, on a local pool and on a Dask LocalCluster, all pairs or against
a reference, as CSV and heat map; and its requirements in one place."""
import csv
import re
import subprocess
import sys
import pytest

import child_env

from support import HANG, ROOT, STAGE
from pictures import png_size

BATCH = ROOT / "examples" / "batch.py"
MAKE_PEPTIDE = ROOT / "examples" / "data" / "make_peptide.py"
COUNT = 6


def run(cwd, *args, check=True):
    env = child_env.child_environment(PYTHONPATH=str(STAGE))
    proc = subprocess.run([sys.executable, *map(str, args)], cwd=cwd, env=env,
                          capture_output=True, text=True, timeout=HANG)
    if check:
        assert proc.returncode == 0, proc.stderr[-4000:]
    return proc


@pytest.fixture(scope="module")
def folder(tmp_path_factory):
    """Six conformations of one peptide, each further from the helix."""
    where = tmp_path_factory.mktemp("structures")
    for k in range(COUNT):
        run(where, MAKE_PEPTIDE, where / f"model{k}.pdb", "--phi", -57 - 6 * k,
            "--psi", -47 + 9 * k)
    return where


def read_csv(path):
    with open(path, newline="") as f:
        header, *rows = list(csv.reader(f))
    return header[1:], [r[0] for r in rows], [[float(v) for v in r[1:]] for r in rows]


def batch(tmp_path, folder, *args):
    out = tmp_path / "out"
    printed = run(tmp_path, BATCH, folder, "--out", out, *args).stdout
    return printed, read_csv(out / "rmsd.csv"), out


@pytest.fixture(scope="module")
def serial(folder, tmp_path_factory):
    _, matrix, _ = batch(tmp_path_factory.mktemp("serial"), folder, "--jobs", "1")
    return matrix


def test_the_serial_matrix_is_symmetric_with_a_zero_diagonal(serial):
    cols, rows, m = serial
    names = [f"model{k}" for k in range(COUNT)]
    assert cols == rows == names
    for i in range(COUNT):
        assert m[i][i] == 0
        for j in range(COUNT):
            assert m[i][j] == m[j][i]
    # the further apart two conformations, the larger their RMSD
    for i in range(COUNT):
        row = [m[i][j] for j in range(i, COUNT)]
        assert row == sorted(row) and len(set(row)) == len(row)


@pytest.fixture(scope="module")
def dask_cluster(tmp_path_factory):
    pytest.importorskip("distributed", reason="the Dask runs need dask[distributed]")
    import dask
    from distributed import LocalCluster
    scratch = tmp_path_factory.mktemp("dask")
    with dask.config.set({"temporary-directory": str(scratch)}):
        with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                          dashboard_address=None, local_directory=str(scratch)) as cluster:
            yield cluster.scheduler_address


@pytest.mark.parametrize("runner", ["pool", "dask"])
def test_parallel_runs_give_the_serial_matrix(tmp_path, folder, serial, runner, request):
    if runner == "dask":
        args = ["--scheduler", request.getfixturevalue("dask_cluster")]
        where = "on the Dask cluster at"
    else:
        args, where = ["--jobs", "3"], "on 3 processes"
    printed, matrix, out = batch(tmp_path, folder, *args)
    assert matrix == serial
    assert re.search(rf"^15 fits of 6 structures {where}.* in [0-9.]+ s$", printed, re.M)
    assert f"wrote the matrix to {out / 'rmsd.csv'}" in printed


def test_against_a_reference_one_column(tmp_path, folder, serial):
    _, matrix, _ = batch(tmp_path, folder, "--reference", folder / "model0.pdb", "--jobs", "2")
    cols, rows, m = matrix
    assert cols == ["model0"] and rows == serial[1]
    assert [r[0] for r in m] == pytest.approx([r[0] for r in serial[2]], abs=1e-6)


def test_the_heat_map_is_a_png(tmp_path, folder):
    pytest.importorskip("matplotlib", reason="the heat map needs matplotlib")
    sys.path.insert(0, str(BATCH.parent))
    try:
        import tour
    finally:
        sys.path.remove(str(BATCH.parent))
    printed, _, out = batch(tmp_path, folder, "--jobs", "1")
    assert f"drew the matrix as a heat map in {out / 'rmsd.png'}" in printed
    assert png_size(out / "rmsd.png") == tuple(round(v * tour.DPI) for v in tour.FIGSIZE)


def test_structures_of_other_atoms_are_refused(tmp_path, folder):
    mixed = tmp_path / "mixed"
    mixed.mkdir()
    (mixed / "a.pdb").write_text((folder / "model0.pdb").read_text())
    run(tmp_path, MAKE_PEPTIDE, mixed / "b.pdb", "--sequence", "GLY,ALA,SER")
    proc = run(tmp_path, BATCH, mixed, "--jobs", "1", "--out", tmp_path / "out", check=False)
    assert proc.returncode != 0
    assert "b.pdb: its atoms named 'CA' are not those of the structure" in proc.stderr


def test_the_examples_extra_and_requirements_agree():
    tomllib = pytest.importorskip("tomllib", reason="reading pyproject.toml needs Python 3.11")
    extra = tomllib.loads((ROOT / "pyproject.toml").read_text())["project"][
        "optional-dependencies"]["examples"]
    listed = [line.strip() for line in (ROOT / "examples" / "requirements.txt").read_text()
              .splitlines() if line.strip() and not line.startswith("#")]
    assert listed == extra
