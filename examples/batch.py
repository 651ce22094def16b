"""Superposes every structure of a folder onto every other (or onto one
reference) and writes the RMSD after the fit as a CSV matrix and as a heat
map, the work spread over processes: a local pool by default, or the
workers of a Dask distributed cluster.

    python examples/batch.py DIR [--reference FILE] [--jobs N]
                                 [--scheduler ADDRESS] [--atoms NAMES] [--out DIRECTORY]

The structures are models of one molecule: the same atoms in the same
order (the fit pairs the selected atoms by index). A task reads its own
structures and makes and frees its own records, since a handle is an
address in one process; only file names and numbers travel.
"""
import argparse
import concurrent.futures
import csv
import multiprocessing
import pathlib
import sys
import time

import tour
from tour import z

OUT = tour.ROOT / "build" / "dev" / "batch"
CSV, HEATMAP = "rmsd.csv", "rmsd.png"
# A task fits at most this many structures onto one, so that a long row of
# the matrix is shared among workers.
CHUNK = 16

_started = False


def start_core():
    """Starts the core once in each process that runs tasks."""
    global _started
    if not _started:
        z.zrv_start()
        _started = True


def fit_onto(fixed, others, atom_names):
    """The RMSD after the fit of each structure of `others` onto `fixed`
    (file names), on the atoms named."""
    start_core()
    libs = z.zrv_libraries_new(None)
    try:
        target = tour.read_model(libs, pathlib.Path(fixed).read_text())
        try:
            names = selected_names(target, atom_names)
            return [fitted_rmsd(libs, target, names, other, atom_names) for other in others]
        finally:
            z.zrv_model_free(target)
    finally:
        z.zrv_libraries_free(libs)


def selected_names(mdl, atom_names):
    """The indices of the atoms named, and their names in order."""
    atoms = z.zrv_selection_atom_types(mdl, z.zrv_selection_all(mdl), atom_names)
    cd = z.zrv_model_cd_get(mdl)
    return atoms, [z.zrv_coordinates_atmnam_get(cd, i) for i in atoms]


def fitted_rmsd(libs, target, target_atoms, path, atom_names):
    mdl = tour.read_model(libs, pathlib.Path(path).read_text())
    try:
        atoms, names = selected_names(mdl, atom_names)
        if (atoms, names) != target_atoms or not atoms:
            raise ValueError(f"{path}: its atoms named {atom_names!r} are not those of the "
                             "structure it is fitted onto (or there are none)")
        return tour.superpose(libs, mdl, target, list(atoms))[1]
    finally:
        z.zrv_model_free(mdl)


def tasks(paths, reference):
    """(fixed, others, where the results go): all pairs once, or each
    structure onto the reference. A result for (i, j) goes to row i and
    column j of the matrix."""
    if reference is not None:
        for k in range(0, len(paths), CHUNK):
            yield reference, paths[k:k + CHUNK], [(i, 0) for i in range(k, min(k + CHUNK,
                                                                             len(paths)))]
        return
    for i in range(len(paths)):
        for k in range(i + 1, len(paths), CHUNK):
            others = paths[k:k + CHUNK]
            yield paths[i], others, [(i, j) for j in range(k, k + len(others))]


def progress(total):
    try:
        from tqdm import tqdm
    except ImportError:
        print("no progress bar: tqdm is not installed", file=sys.stderr)
        return None
    return tqdm(total=total, unit="fit", file=sys.stderr)


def run_local(work, jobs, atom_names):
    """The tasks in this process (one job) or in a pool of processes."""
    if jobs == 1:
        for fixed, others, cells in work:
            yield cells, fit_onto(fixed, others, atom_names)
        return
    # Fresh interpreters: a forked child would inherit the parent's threads' state.
    context = multiprocessing.get_context("spawn")
    with concurrent.futures.ProcessPoolExecutor(jobs, mp_context=context) as pool:
        pending = {pool.submit(fit_onto, fixed, others, atom_names): cells
                   for fixed, others, cells in work}
        for done in concurrent.futures.as_completed(pending):
            yield pending[done], done.result()


def fit_on_worker(fixed, others, atom_names):
    """fit_onto, imported where the task runs: the scheduler unpickles the
    tasks and need not have the module."""
    import batch
    return batch.fit_onto(fixed, others, atom_names)


def run_dask(work, address, atom_names):
    """The tasks on a Dask distributed cluster. Its workers get the tour's
    helpers from here (this program's own functions travel with the tasks)
    and need _zorvane importable, installed or on their PYTHONPATH."""
    try:
        from distributed import Client, as_completed
    except ImportError:
        sys.exit("--scheduler needs Dask distributed: pip install -r examples/requirements.txt")
    with Client(address) as client:
        # Imported by the workers when a task needs them, not by the scheduler.
        for program in (tour.__file__, __file__):
            client.upload_file(str(pathlib.Path(program)), load=False)
        futures = {}
        for fixed, others, cells in work:
            futures[client.submit(fit_on_worker, str(fixed), [str(o) for o in others],
                                  atom_names, pure=False)] = cells
        for done in as_completed(futures):
            yield futures[done], done.result()


def matrix(paths, reference, results):
    """The RMSD matrix: n by n, symmetric with a zero diagonal, or n by 1
    against the reference."""
    n = len(paths)
    cols = 1 if reference is not None else n
    m = [[0.0] * cols for _ in range(n)]
    for cells, values in results:
        for (i, j), v in zip(cells, values):
            m[i][j] = v
            if reference is None:
                m[j][i] = v
    return m


def write_csv(path, row_names, col_names, m):
    with open(path, "w", newline="") as f:
        out = csv.writer(f)
        out.writerow(["structure", *col_names])
        for name, row in zip(row_names, m):
            out.writerow([name, *(f"{v:.6f}" for v in row)])


def heatmap_figure(row_names, col_names, m):
    fig, ax = tour.figure()
    image = ax.imshow(m, cmap="viridis", aspect="auto")
    fig.colorbar(image, ax=ax, label="RMSD after the fit (A)")
    if len(row_names) <= 40:
        ax.set_yticks(range(len(row_names)), row_names, fontsize=7)
        ax.set_xticks(range(len(col_names)), col_names, rotation=90, fontsize=7)
    ax.set_title("Superposition RMSD")
    return fig


def main(argv):
    ap = argparse.ArgumentParser(description="Superposition RMSD of every structure of a "
                                             "folder, in parallel.")
    ap.add_argument("directory", type=pathlib.Path, help="a folder of PDB files (*.pdb)")
    ap.add_argument("--reference", type=pathlib.Path,
                    help="fit every structure onto this one instead of onto each other")
    ap.add_argument("--jobs", type=int, default=multiprocessing.cpu_count(),
                    help="local processes (default: one per CPU, %(default)s)")
    ap.add_argument("--scheduler", help="the address of a Dask distributed scheduler to run "
                                        "the tasks on, instead of local processes")
    ap.add_argument("--atoms", default="CA", help="the atom names fitted (default: CA)")
    ap.add_argument("--out", type=pathlib.Path, default=OUT,
                    help="the output directory (default: %(default)s)")
    args = ap.parse_args(argv[1:])
    paths = sorted(args.directory.glob("*.pdb"))
    if len(paths) < (1 if args.reference else 2):
        ap.error(f"{args.directory}: too few structures (*.pdb) to fit")
    if args.jobs < 1:
        ap.error("--jobs must be at least 1")
    outputs = tour.Outputs(args.out, [CSV, HEATMAP])
    work = list(tasks(paths, args.reference))
    bar = progress(sum(len(others) for _, others, _ in work))
    began = time.perf_counter()
    if args.scheduler:
        where = f"the Dask cluster at {args.scheduler}"
        results = run_dask(work, args.scheduler, args.atoms)
    else:
        where = f"{args.jobs} process{'es' if args.jobs > 1 else ''}"
        results = run_local(work, args.jobs, args.atoms)
    done = []
    try:
        for cells, values in results:
            done.append((cells, values))
            if bar is not None:
                bar.update(len(values))
    finally:
        if bar is not None:
            bar.close()
    took = time.perf_counter() - began
    m = matrix(paths, args.reference, done)
    rows = [p.stem for p in paths]
    cols = [args.reference.stem] if args.reference else rows
    print(f"{sum(len(v) for _, v in done)} fits of {len(paths)} structures on {where} "
          f"in {took:.2f} s")
    width = max(map(len, rows + cols))
    print(" " * width + "".join(f" {c:>{max(width, 7)}}" for c in cols))
    for name, row in zip(rows, m):
        print(f"{name:<{width}}" + "".join(f" {v:>{max(width, 7)}.3f}" for v in row))
    write_csv(outputs.path(CSV), rows, cols, m)
    print(f"wrote the matrix to {args.out / CSV}")
    tour.draw(outputs, [(HEATMAP, "the matrix as a heat map", heatmap_figure, (rows, cols, m))])


if __name__ == "__main__":
    main(sys.argv)
