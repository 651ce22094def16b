"""examples/batch.py: the RMSD matrix of a folder of generated structures,
serially, on a local pool, on a Dask LocalCluster and on a cluster of
separate processes, all pairs or against a reference, as CSV and heat map;
real homologues fitted on aligned equivalents, checked against a
least-squares fit of the pairs it reports; bad inputs named and left out;
and its requirements in one place."""
import csv
import gzip
import json
import os
import pathlib
import re
import signal
import subprocess
import sys
import time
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
    return header[1:], [r[0] for r in rows], [[None if v == "" else float(v) for v in r[1:]]
                                              for r in rows]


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


def test_a_pair_with_too_few_equivalents_is_named_and_nothing_else_fails(tmp_path, folder):
    mixed = tmp_path / "mixed"
    mixed.mkdir()
    (mixed / "a.pdb").write_text((folder / "model0.pdb").read_text())
    run(tmp_path, MAKE_PEPTIDE, mixed / "b.pdb", "--sequence", "GLY,ALA,SER")
    proc = run(tmp_path, BATCH, mixed, "--jobs", "1", "--out", tmp_path / "out", check=False)
    # the only pair cannot be fitted: nothing was computed
    assert proc.returncode == 1
    assert re.search(r"no fit: .*b\.pdb and .*a\.pdb: only 3 equivalent atoms named 'CA', "
                     r"fewer than 10", proc.stderr)
    assert "batch: no fit could be made" in proc.stderr
    assert "Traceback" not in proc.stderr
    # with a lower minimum it is fitted, on the aligned residues
    printed, _, out = batch(tmp_path, mixed, "--jobs", "1", "--min-equivalents", "3")
    assert "on aligned residues (sequences differ): 1" in printed
    (pair,) = read_pairs(out)
    assert (pair["pairing"], pair["equivalents"]) == ("alignment", "3")


def test_the_examples_extra_and_requirements_agree():
    tomllib = pytest.importorskip("tomllib", reason="reading pyproject.toml needs Python 3.11")
    extra = tomllib.loads((ROOT / "pyproject.toml").read_text())["project"][
        "optional-dependencies"]["examples"]
    listed = [line.strip() for line in (ROOT / "examples" / "requirements.txt").read_text()
              .splitlines() if line.strip() and not line.startswith("#")]
    assert listed == extra


def read_pairs(out):
    with open(out / "pairs.csv", newline="") as f:
        return list(csv.DictReader(f))


# ---- real homologues --------------------------------------------------------

# Cytochromes c of several species, each a public structure of one domain,
# from Debian's package of structure examples (make test installs it).
FAMILY_DIR = "/usr/share/doc/theseus/examples/cytochromes"
FAMILY = ["d1cih__", "d1kyow_", "d1lfma_", "d1m60a_", "d1yeb__", "d2pcbb_"]


def family_file(name):
    path = f"{FAMILY_DIR}/{name}.pdb.gz"
    if not os.path.exists(path):
        message = f"{path} is missing: Debian's theseus-examples holds it (make test installs it)"
        if os.environ.get("CI") == "true":
            pytest.fail(message)
        pytest.skip(message)
    with gzip.open(path, "rt") as f:
        return f.read()


@pytest.fixture(scope="module")
def family(tmp_path_factory):
    where = tmp_path_factory.mktemp("family")
    for name in FAMILY:
        (where / f"{name}.pdb").write_text(family_file(name))
    return where


def atoms_of(text):
    """Each atom's coordinates by (chain, residue number and insertion code,
    name), the first of its alternate locations, read from the PDB text."""
    atoms = {}
    for line in text.splitlines():
        if line.startswith(("ATOM  ", "HETATM")):
            key = (line[21].strip(), line[22:27].strip(), line[12:16].strip())
            atoms.setdefault(key, [float(line[c:c + 8]) for c in (30, 38, 46)])
    return atoms


def least_squares_rmsd(p, q):
    """The RMSD of the paired points after the best rigid fit of p onto q."""
    np = pytest.importorskip("numpy")
    p, q = np.asarray(p, float), np.asarray(q, float)
    p0, q0 = p - p.mean(axis=0), q - q.mean(axis=0)
    u, _, vt = np.linalg.svd(p0.T @ q0)
    d = np.sign(np.linalg.det(u @ vt))
    rotation = u @ np.diag([1.0, 1.0, d]) @ vt
    return float(np.sqrt(((p0 @ rotation - q0) ** 2).sum(axis=1).mean()))


def check_against_least_squares(folder, out):
    """Every fit's RMSD equals the least-squares fit of the equivalents the
    batch reports, their coordinates read from the files; the fits by
    name."""
    fits = json.loads((out / "equivalences.json").read_text())
    texts = {p.stem: atoms_of(p.read_text()) for p in folder.glob("*.pdb")}
    for fit in fits:
        moved, fixed = texts[fit["moved"]], texts[fit["fixed"]]
        p = [moved[tuple(a)] for a, _ in fit["equivalents"]]
        q = [fixed[tuple(b)] for _, b in fit["equivalents"]]
        assert fit["rmsd"] == pytest.approx(least_squares_rmsd(p, q), abs=2e-3), fit["moved"]
    return {(f["fixed"], f["moved"]): f for f in fits}


def test_homologues_are_fitted_on_their_aligned_equivalents(tmp_path, family):
    printed, (cols, rows, m), out = batch(tmp_path, family, "--jobs", "1")
    assert cols == rows == FAMILY
    fits = check_against_least_squares(family, out)
    assert len(fits) == 15
    texts = {n: (family / f"{n}.pdb").read_text() for n in FAMILY}
    for (fixed, moved), fit in fits.items():
        i, j = FAMILY.index(fixed), FAMILY.index(moved)
        assert m[i][j] == m[j][i] == pytest.approx(fit["rmsd"], abs=1e-6)
        # the same residues, read from the files, pair atom by atom; others align
        same = [residues_of(texts[n]) for n in (fixed, moved)]
        assert fit["pairing"] == ("atoms" if same[0] == same[1] else "alignment")
        # homologues of one family: most residues equivalent, all within 2 A
        assert len(fit["equivalents"]) > 95 and 0 < fit["rmsd"] < 2
        assert all(a[2] == b[2] == "CA" for a, b in fit["equivalents"])
    pairs = {(p["fixed"], p["moved"]): p for p in read_pairs(out)}
    assert pairs.keys() == fits.keys()
    for key, p in pairs.items():
        assert int(p["equivalents"]) == len(fits[key]["equivalents"])
        assert float(p["identity"]) == pytest.approx(fits[key]["identity"], abs=0.05)
    assert re.search(r"^15 fits of 6 structures on 1 process in [0-9.]+ s$", printed, re.M)
    assert re.search(r"^paired atom by atom \(same sequence and atoms\): 1; "
                     r"on aligned residues \(sequences differ\): 14$", printed, re.M)


def residues_of(text):
    """The residue names in order, read from the PDB text."""
    seen = {}
    for line in text.splitlines():
        if line.startswith("ATOM  "):
            seen.setdefault((line[21], line[22:27]), line[17:20])
    return list(seen.values())


def residue_records(text):
    """The ATOM records grouped by residue, in order."""
    groups = {}
    for line in text.splitlines(keepends=True):
        if line.startswith("ATOM  "):
            groups.setdefault((line[21], line[22:27]), []).append(line)
    return list(groups.values())


def renumbered(records, start):
    return ["".join(f"{line[:22]}{start + k:4d} {line[27:]}" for line in group)
            for k, group in enumerate(records)]


def test_variants_of_one_structure_fit_exactly_over_their_equivalents(tmp_path):
    """A copy, a copy with a residue deleted, one renumbered from 1001 and
    one with a residue inserted: each fits its original with RMSD 0 over
    the equivalents reported, which pair residues by alignment, not by
    number."""
    original = family_file("d1cih__")
    records = residue_records(original)
    n, mid = len(records), len(records) // 2
    # the inserted residue: a tryptophan backbone, 9 A off, between two others
    inserted = "".join(f"{line[:17]}TRP{line[20:26]}A{line[27:30]}"
                       + "".join(f"{float(line[c:c + 8]) + 9.0:8.3f}" for c in (30, 38, 46))
                       + line[54:]
                       for line in records[mid] if line[12:16].strip() in ("N", "CA", "C", "O"))
    variants = {"copy": "".join(map("".join, records)),
                "deleted": "".join(map("".join, records[:mid] + records[mid + 1:])),
                "renumbered": "".join(renumbered(records, 1001)),
                "inserted": "".join(map("".join, records[:mid + 1])) + inserted
                            + "".join(map("".join, records[mid + 1:]))}
    folder = tmp_path / "variants"
    folder.mkdir()
    (folder / "original.pdb").write_text(original)
    for name, text in variants.items():
        (folder / f"{name}.pdb").write_text(text)
    _, _, out = batch(tmp_path, folder, "--reference", folder / "original.pdb", "--jobs", "1")
    fits = check_against_least_squares(folder, out)
    expected = {"copy": ("atoms", n), "deleted": ("alignment", n - 1),
                "renumbered": ("atoms", n), "inserted": ("alignment", n),
                "original": ("atoms", n)}
    for (fixed, moved), fit in fits.items():
        assert fixed == "original"
        assert (fit["pairing"], len(fit["equivalents"])) == expected[moved], moved
        assert fit["rmsd"] == pytest.approx(0, abs=1e-3), moved
        assert fit["identity"] == 100.0
    renumber = {tuple(b): tuple(a) for a, b in fits["original", "renumbered"]["equivalents"]}
    first = records[0][0]
    assert renumber[("", first[22:27].strip(), "CA")] == ("", "1001", "CA")
    # the inserted residue (number mid+1 with insertion code A) is paired with nothing
    assert not any(a[1].endswith("A") for a, _ in fits["original", "inserted"]["equivalents"])


def test_bad_inputs_are_named_and_left_out(tmp_path, folder):
    bad = tmp_path / "bad"
    bad.mkdir()
    for k in range(3):
        (bad / f"good{k}.pdb").write_text((folder / f"model{k}.pdb").read_text())
    (bad / "binary.pdb").write_bytes(b"\xff\xfe\x00 not a structure")
    (bad / "empty.pdb").write_text("HEADER    NOTHING\nEND\n")
    (bad / "noca.pdb").write_text("".join(line for line in (folder / "model0.pdb").read_text()
                                          .splitlines(keepends=True) if " CA " not in line))
    proc = run(tmp_path, BATCH, bad, "--jobs", "1", "--out", tmp_path / "out", check=False)
    assert proc.returncode == 0, proc.stderr
    assert "Traceback" not in proc.stderr
    skipped = dict(re.findall(r"^batch: skipped .*/(\w+)\.pdb: (.*)$", proc.stderr, re.M))
    assert skipped.keys() == {"binary", "empty", "noca"}
    assert skipped["binary"].startswith("cannot be read (")
    assert skipped["empty"].startswith("cannot be read as a structure (")
    assert skipped["noca"] == "holds no atoms named 'CA'"
    cols, rows, m = read_csv(tmp_path / "out" / "rmsd.csv")
    assert rows == cols == ["binary", "empty", "good0", "good1", "good2", "noca"]
    for i, name in enumerate(rows):
        usable = name.startswith("good")
        assert all((cell is not None) == (usable and cols[j].startswith("good"))
                   for j, cell in enumerate(m[i]))
    assert "3 fits of 3 structures" in proc.stdout
    # nothing usable: the program says so and fails, without a traceback
    for name in ("good1", "good2"):
        (bad / f"{name}.pdb").unlink()
    proc = run(tmp_path, BATCH, bad, "--jobs", "1", "--out", tmp_path / "out2", check=False)
    assert proc.returncode == 1 and "Traceback" not in proc.stderr
    assert proc.stderr.rstrip().endswith("batch: no fit could be made")


# ---- a cluster of separate processes ------------------------------------------

# Ceilings that only a hang reaches: each wait ends at its event.
START_CEILING = 240


def wait_for(condition, what, procs):
    deadline = time.monotonic() + START_CEILING
    while not condition():
        for p in procs:
            if p.poll() is not None:
                pytest.fail(f"{what}: a cluster process ended with status {p.returncode}")
        if time.monotonic() > deadline:
            pytest.fail(f"{what}: not within {START_CEILING} s")
        time.sleep(0.1)


@pytest.fixture(scope="module")
def process_cluster(tmp_path_factory):
    """A scheduler and two workers, each a process of its own started by
    the dask command on ephemeral ports; their address."""
    pytest.importorskip("distributed", reason="the Dask runs need dask[distributed]")
    from distributed import Client
    scratch = tmp_path_factory.mktemp("cluster")
    env = child_env.child_environment(PYTHONPATH=str(STAGE),
                                      DASK_TEMPORARY_DIRECTORY=str(scratch))
    # the dask command installed beside this interpreter
    dask = [str(pathlib.Path(sys.executable).parent / "dask")]
    scheduler_file = scratch / "scheduler.json"
    procs = []
    try:
        procs.append(subprocess.Popen(
            [*dask, "scheduler", "--scheduler-file", str(scheduler_file),
             "--port", "0", "--dashboard-address", ":0", "--host", "127.0.0.1"],
            cwd=scratch, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True))
        wait_for(lambda: scheduler_file.exists() and scheduler_file.stat().st_size > 0,
                 "the scheduler's file", procs)
        for k in range(2):
            procs.append(subprocess.Popen(
                [*dask, "worker", "--scheduler-file",
                 str(scheduler_file), "--nworkers", "1", "--nthreads", "1",
                 "--no-dashboard", "--local-directory", str(scratch / f"worker{k}"),
                 "--host", "127.0.0.1"],
                cwd=scratch, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                start_new_session=True))
        with Client(scheduler_file=str(scheduler_file), timeout=START_CEILING) as client:
            client.wait_for_workers(2, timeout=START_CEILING)
            address = client.scheduler.address
            workers = client.scheduler_info()["workers"]
        assert len(workers) == 2
        yield address
    finally:
        for p in procs:
            if p.poll() is None:
                os.killpg(p.pid, signal.SIGTERM)
        for p in procs:
            try:
                p.wait(timeout=60)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()


def test_a_cluster_of_separate_processes_gives_the_serial_matrix(tmp_path, folder, serial,
                                                                 process_cluster):
    printed, matrix, _ = batch(tmp_path, folder, "--scheduler", process_cluster)
    assert matrix == serial
    assert re.search(rf"^15 fits of 6 structures on the Dask cluster at "
                     rf"{re.escape(process_cluster)} in [0-9.]+ s$", printed, re.M)
