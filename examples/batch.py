"""Superposes every structure of a folder onto every other (or onto one
reference) and writes the RMSD after the fit as a CSV matrix and as a heat
map, the work spread over processes: a local pool by default, or the
workers of a Dask distributed cluster.

    python examples/batch.py DIR [--reference FILE] [--jobs N]
                                 [--scheduler ADDRESS] [--atoms NAMES]
                                 [--min-equivalents N] [--out DIRECTORY]

The structures may be conformations of one molecule or homologues of one
family. Two structures of the same sequence and the same fitted atoms are
paired atom by atom; two of different sequences are paired through an
alignment of their sequences (the core's dynamic-programming aligner): each
fitted atom with the atom of the same name in the aligned residue, gaps
left out. Residue numbers play no part in either pairing. The pairs
that a fit is made on are its equivalents; the sequence identity of a pair
is the share of its aligned positions (both residues present) that hold
the same residue, 100 % for the pairing atom by atom.

An input that cannot be used is named on standard error with the reason
and left out, its row and column left empty: a file that cannot be read or
holds no atoms of the names fitted, and a pair with fewer equivalents than
--min-equivalents. The program exits with status 1 only when no fit could
be made at all.

A task reads its own structures and makes and frees its own records, since
a handle is an address in one process; only file names and numbers travel.
"""
import argparse
import concurrent.futures
import csv
import json
import math
import multiprocessing
import pathlib
import sys
import time

import tour
from tour import z

OUT = tour.ROOT / "build" / "dev" / "batch"
CSV, PAIRS, EQUIVALENCES = "rmsd.csv", "pairs.csv", "equivalences.json"
HEATMAP, IDENTITY_MAP = "rmsd.png", "identity.png"
# A fit on fewer pairs says little about how alike two structures are.
MIN_EQUIVALENTS = 10
# A task fits at most this many structures onto one, so that a long row of
# the matrix is shared among workers.
CHUNK = 16

_started = False


class InputError(Exception):
    """A structure or a pair that cannot be used: reported, then left out."""


def start_core():
    """Starts the core once in each process that runs tasks."""
    global _started
    if not _started:
        z.zrv_start()
        _started = True


def read_structure(libs, path):
    """A new model read from the file, or InputError saying why not."""
    try:
        return tour.read_model(libs, pathlib.Path(path).read_text())
    except (OSError, UnicodeDecodeError) as e:
        raise InputError(f"{path}: cannot be read ({e})") from None
    except z.ZorvaneError as e:
        raise InputError(f"{path}: cannot be read as a structure ({e})") from None


class Structure:
    """What the fits need of a model: its sequence, the atoms fitted (in
    order), their names, residues and the residues' names in the file."""

    def __init__(self, libs, mdl, path, atom_names):
        self.mdl, self.path = mdl, path
        self.sequence = tour.sequence(libs, mdl)
        self.atoms = list(z.zrv_selection_atom_types(mdl, z.zrv_selection_all(mdl), atom_names))
        if not self.atoms:
            raise InputError(f"{path}: holds no atoms named {atom_names!r}")
        cd, seq = z.zrv_model_cd_get(mdl), z.zrv_model_seq_get(mdl)
        resatm = z.zrv_coordinates_iresatm_get(cd)
        self.names = [z.zrv_coordinates_atmnam_get(cd, i) for i in self.atoms]
        self.residues = [z.zrv_int1_get(resatm, i) for i in self.atoms]
        # Each atom as the file names it: chain, residue number, atom name.
        self.labels = [[z.zrv_sequence_segid_get(seq, z.zrv_sequence_chain_for_res(seq, r)),
                        z.zrv_coordinates_resnum_get(cd, i), name]
                       for i, r, name in zip(self.atoms, self.residues, self.names)]


def survey(path, atom_names):
    """None for a structure the fits can use, else why it cannot be."""
    start_core()
    libs = z.zrv_libraries_new(None)
    try:
        mdl = read_structure(libs, path)
        try:
            Structure(libs, mdl, path, atom_names)
        finally:
            z.zrv_model_free(mdl)
    except InputError as e:
        return str(e)
    finally:
        z.zrv_libraries_free(libs)
    return None


def aligned_pairs(libs, moved, fixed):
    """The alignment of the two sequences, the pairs of atom positions (in
    moved.atoms and fixed.atoms) it makes equivalent, and the identity."""
    aln = tour.align(libs, (moved.sequence, fixed.sequence))
    table = z.zrv_alignment_ialn_get(aln)
    partner, same = {}, 0
    for pos in range(z.zrv_alignment_naln_get(aln)):
        r1, r2 = z.zrv_int2_get(table, pos, 0), z.zrv_int2_get(table, pos, 1)
        if r1 >= 0 and r2 >= 0:
            partner[r1] = r2
            same += moved.sequence[r1] == fixed.sequence[r2]
    identity = 100.0 * same / len(partner) if partner else 0.0
    where = {(r, name): k for k, (r, name) in enumerate(zip(fixed.residues, fixed.names))}
    pairs = [(k, where[partner[r], name])
             for k, (r, name) in enumerate(zip(moved.residues, moved.names))
             if r in partner and (partner[r], name) in where]
    return aln, pairs, identity


def fit_pair(libs, fixed, path, atom_names, min_equivalents):
    """The fit of the structure in `path` onto `fixed`: a dict of its
    figures, or of the problem that kept it from being made."""
    try:
        mdl = read_structure(libs, path)
    except InputError as e:
        return {"problem": str(e)}
    aln = None
    try:
        moved = Structure(libs, mdl, path, atom_names)
        if moved.sequence == fixed.sequence and moved.names == fixed.names:
            pairing, identity = "atoms", 100.0
            pairs = [(k, k) for k in range(len(moved.atoms))]
        else:
            pairing = "alignment"
            aln, pairs, identity = aligned_pairs(libs, moved, fixed)
        if len(pairs) < min_equivalents:
            raise InputError(f"{path} and {fixed.path}: only {len(pairs)} equivalent atoms "
                             f"named {atom_names!r}, fewer than {min_equivalents}")
        result = tour.superpose(libs, mdl, fixed.mdl, [moved.atoms[k] for k, _ in pairs], aln)
        if result[5] != len(pairs):
            raise RuntimeError(f"{path}: the core fitted {result[5]} atom pairs, "
                               f"not the {len(pairs)} equivalents")
        return {"rmsd": result[1], "pairing": pairing, "identity": identity,
                "equivalents": [[moved.labels[k], fixed.labels[j]] for k, j in pairs]}
    except InputError as e:
        return {"problem": str(e)}
    finally:
        if aln is not None:
            z.zrv_alignment_free(aln)
        z.zrv_model_free(mdl)


def fit_onto(fixed, others, atom_names, min_equivalents=MIN_EQUIVALENTS):
    """The fit of each structure of `others` onto `fixed` (file names)."""
    start_core()
    libs = z.zrv_libraries_new(None)
    try:
        target = read_structure(libs, fixed)
        try:
            structure = Structure(libs, target, fixed, atom_names)
            return [fit_pair(libs, structure, other, atom_names, min_equivalents)
                    for other in others]
        finally:
            z.zrv_model_free(target)
    finally:
        z.zrv_libraries_free(libs)


def tasks(paths, reference, row):
    """(fixed, others, where the results go): all pairs once, or each
    structure onto the reference. A result for (i, j) goes to row i and
    column j of the matrix, `row` giving each structure's."""
    if reference is not None:
        for k in range(0, len(paths), CHUNK):
            others = paths[k:k + CHUNK]
            yield reference, others, [(row[o], 0) for o in others]
        return
    for i, fixed in enumerate(paths):
        for k in range(i + 1, len(paths), CHUNK):
            others = paths[k:k + CHUNK]
            yield fixed, others, [(row[fixed], row[o]) for o in others]


def progress(total):
    try:
        from tqdm import tqdm
    except ImportError:
        print("no progress bar: tqdm is not installed", file=sys.stderr)
        return None
    return tqdm(total=total, unit="fit", file=sys.stderr)


def run_local(work, jobs, *args):
    """The tasks in this process (one job) or in a pool of processes."""
    if jobs == 1:
        for fixed, others, cells in work:
            yield cells, fit_onto(fixed, others, *args)
        return
    # Fresh interpreters: a forked child would inherit the parent's threads' state.
    context = multiprocessing.get_context("spawn")
    with concurrent.futures.ProcessPoolExecutor(jobs, mp_context=context) as pool:
        pending = {pool.submit(fit_onto, fixed, others, *args): cells
                   for fixed, others, cells in work}
        for done in concurrent.futures.as_completed(pending):
            yield pending[done], done.result()


def fit_on_worker(fixed, others, *args):
    """fit_onto, imported where the task runs: the scheduler unpickles the
    tasks and need not have the module."""
    import batch
    return batch.fit_onto(fixed, others, *args)


def run_dask(work, address, *args):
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
                                  *args, pure=False)] = cells
        for done in as_completed(futures):
            yield futures[done], done.result()


def matrix(n, cols, symmetric, cells):
    """An n by cols matrix of the figures at their cells (None where there
    is none), mirrored when symmetric, with a zero diagonal where a
    structure was used."""
    m = [[None] * cols for _ in range(n)]
    for (i, j), v in cells.items():
        m[i][j] = v
        if symmetric:
            m[j][i] = v
    return m


def write_csv(path, row_names, col_names, m, fmt):
    with open(path, "w", newline="") as f:
        out = csv.writer(f)
        out.writerow(["structure", *col_names])
        for name, row in zip(row_names, m):
            out.writerow([name, *("" if v is None else format(v, fmt) for v in row)])


def write_pairs(path, fits):
    with open(path, "w", newline="") as f:
        out = csv.writer(f)
        out.writerow(["fixed", "moved", "pairing", "equivalents", "identity", "rmsd"])
        for (fixed, moved), fit in fits:
            out.writerow([fixed, moved, fit["pairing"], len(fit["equivalents"]),
                          f"{fit['identity']:.1f}", f"{fit['rmsd']:.6f}"])


def heatmap_figure(row_names, col_names, m, label, title, notes=None):
    fig, ax = tour.figure()
    image = ax.imshow([[math.nan if v is None else v for v in row] for row in m],
                      cmap="viridis", aspect="auto")
    fig.colorbar(image, ax=ax, label=label)
    if len(row_names) <= 40:
        ax.set_yticks(range(len(row_names)), row_names, fontsize=7)
        ax.set_xticks(range(len(col_names)), col_names, rotation=90, fontsize=7)
    if notes is not None and len(row_names) <= 12:
        for i, row in enumerate(notes):
            for j, v in enumerate(row):
                if v is not None:
                    # dark on the light end of the colour map, light on the dark end
                    light = image.norm(m[i][j]) > 0.5
                    ax.text(j, i, str(v), ha="center", va="center", fontsize=6,
                            color="black" if light else "white")
    ax.set_title(title)
    return fig


def show(rows, cols, cells):
    """A matrix of texts, "-" where there is none."""
    width = max(7, *map(len, rows + cols), *(len(c) for row in cells for c in row if c))
    print(" " * width + "".join(f" {c:>{width}}" for c in cols))
    for name, row in zip(rows, cells):
        print(f"{name:<{width}}" + "".join(f" {c or '-':>{width}}" for c in row))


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
    ap.add_argument("--min-equivalents", type=int, default=MIN_EQUIVALENTS,
                    help="the fewest equivalent atoms a fit is made on (default: %(default)s)")
    ap.add_argument("--out", type=pathlib.Path, default=OUT,
                    help="the output directory (default: %(default)s)")
    args = ap.parse_args(argv[1:])
    paths = sorted(args.directory.glob("*.pdb"))
    if len(paths) < (1 if args.reference else 2):
        ap.error(f"{args.directory}: too few structures (*.pdb) to fit")
    if args.jobs < 1:
        ap.error("--jobs must be at least 1")
    if args.min_equivalents < 3:
        ap.error("--min-equivalents must be at least 3: a fit needs three pairs")
    outputs = tour.Outputs(args.out, [CSV, PAIRS, EQUIVALENCES, HEATMAP, IDENTITY_MAP])

    # Unusable files are left out before any task is made.
    usable = set()
    for path in paths + ([args.reference] if args.reference else []):
        problem = survey(path, args.atoms)
        if problem is None:
            usable.add(path)
        else:
            print(f"batch: skipped {problem}", file=sys.stderr)
    if args.reference is not None and args.reference not in usable:
        sys.exit("batch: no fit can be made: the reference cannot be used")
    index = {p: i for i, p in enumerate(paths)}
    good = [p for p in paths if p in usable]
    work = list(tasks(good, args.reference, index))

    bar = progress(sum(len(others) for _, others, _ in work))
    fit_args = (args.atoms, args.min_equivalents)
    began = time.perf_counter()
    if args.scheduler:
        where = f"the Dask cluster at {args.scheduler}"
        results = run_dask(work, args.scheduler, *fit_args)
    else:
        where = f"{args.jobs} process{'es' if args.jobs > 1 else ''}"
        results = run_local(work, args.jobs, *fit_args)
    fitted = {}
    try:
        for cells, values in results:
            fitted.update(zip(cells, values))
            if bar is not None:
                bar.update(len(values))
    finally:
        if bar is not None:
            bar.close()
    took = time.perf_counter() - began

    rows = [p.stem for p in paths]
    cols = [args.reference.stem] if args.reference else rows
    for fit in fitted.values():
        if "problem" in fit:
            print(f"batch: no fit: {fit['problem']}", file=sys.stderr)
    fits = {cell: fit for cell, fit in sorted(fitted.items()) if "problem" not in fit}
    if not fits:
        sys.exit("batch: no fit could be made")
    symmetric = args.reference is None
    diagonal = {(index[p], index[p]): 0.0 for p in good} if symmetric else {}
    m = matrix(len(rows), len(cols), symmetric,
               {**diagonal, **{cell: fit["rmsd"] for cell, fit in fits.items()}})
    identity = matrix(len(rows), len(cols), symmetric,
                      {**{c: 100.0 for c in diagonal},
                       **{cell: fit["identity"] for cell, fit in fits.items()}})
    counts = matrix(len(rows), len(cols), symmetric,
                    {cell: len(fit["equivalents"]) for cell, fit in fits.items()})

    by_atoms = sum(fit["pairing"] == "atoms" for fit in fits.values())
    print(f"{len(fits)} fits of {len(good)} structures on {where} in {took:.2f} s")
    print(f"paired atom by atom (same sequence and atoms): {by_atoms}; "
          f"on aligned residues (sequences differ): {len(fits) - by_atoms}")
    show(rows, cols, [[None if v is None else format(v, ".3f") for v in row]
                      for row in m])
    print("sequence identity (%) / equivalents:")
    show(rows, cols, [[None if v is None else f"{v:.1f}" + ("" if n is None else f"/{n}")
                       for v, n in zip(*row)] for row in zip(identity, counts)])
    # (fixed, moved) of each cell's fit
    pair_names = [((rows[i], rows[j]) if symmetric else (cols[0], rows[i]), fit)
                  for (i, j), fit in fits.items()]
    write_csv(outputs.path(CSV), rows, cols, m, ".6f")
    write_pairs(outputs.path(PAIRS), pair_names)
    outputs.path(EQUIVALENCES).write_text(json.dumps(
        [{"fixed": f, "moved": mv, **fit} for (f, mv), fit in pair_names], indent=1))
    print(f"wrote the matrix to {args.out / CSV}, each pair's pairing, equivalents, "
          f"identity and RMSD to {args.out / PAIRS}, its equivalent atoms to "
          f"{args.out / EQUIVALENCES}")
    tour.draw(outputs, [
        (HEATMAP, "the matrix as a heat map", heatmap_figure,
         (rows, cols, m, "RMSD after the fit (A)", "Superposition RMSD")),
        (IDENTITY_MAP, "the sequence identity, with the equivalents", heatmap_figure,
         (rows, cols, identity, "sequence identity (%)",
          "Sequence identity; the number of equivalents in each cell", counts))])


if __name__ == "__main__":
    main(sys.argv)
