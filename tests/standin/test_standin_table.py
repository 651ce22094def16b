"""What the stand-in says of itself: the generated table of what it models
is current and names exactly the bodies the library holds, a function it
has no body for says so in the log (once, and only with warnings on), a
refused one raises, and the selection filters a tour user reaches for
first select."""
import re
import subprocess
import sys

import pytest

import child_env

import structure_helpers as sh
from bundled import bundled_core
from support import HANG, ROOT, STAGE

TABLE = ROOT / "docs" / "standin.md"
LIBRARY = bundled_core(STAGE)
ROW = re.compile(r"^\| `(zrv_\w+)` \| (\w+) \|", re.M)


def table_rows():
    return dict(ROW.findall(TABLE.read_text()))


def generate(out):
    subprocess.run([sys.executable, str(ROOT / "standin" / "gen_entries.py"), "--table", str(out),
                    *sorted(map(str, (ROOT / "include").glob("*.h"))),
                    "--sources", *sorted(map(str, (ROOT / "standin").glob("*.cpp")))],
                   check=True, env=child_env.child_environment())


def test_the_table_is_current_and_counts_its_rows(tmp_path):
    generate(tmp_path / "standin.md")
    assert (tmp_path / "standin.md").read_text() == TABLE.read_text()
    rows = table_rows()
    counts = re.search(r"Of (\d+) core functions: (\d+) modelled, (\d+) default, (\d+) refused",
                       TABLE.read_text())
    assert [int(n) for n in counts.groups()] == [
        len(rows), *(sum(1 for k in rows.values() if k == kind)
                     for kind in ("modelled", "default", "refused"))]


def test_the_table_names_the_bodies_the_library_holds():
    symbols = subprocess.run(["nm", "-C", str(LIBRARY)], capture_output=True, text=True,
                             check=True).stdout
    built = set(re.findall(r"standin::body::(zrv_\w+)\(", symbols))
    exported = set(re.findall(r" T (zrv_\w+)$",
                              subprocess.run(["nm", "-D", "--defined-only", str(LIBRARY)],
                                             capture_output=True, text=True,
                                             check=True).stdout, re.M))
    rows = table_rows()
    assert set(rows) == exported - {n for n in exported if n.startswith("zrvdev_")}
    assert {n for n, kind in rows.items() if kind != "default"} == built


# Run in a fresh interpreter: the report comes once per process. The second
# call of the first function and the call of a modelled one log nothing.
DEFAULT_REPORT = """
import _zorvane as z
lines = []
z.zrv_log_function_set(lambda text: lines.append(text.rstrip()))
mdl = z.zrv_model_new(None)
def quiet_then_told(call):
    call()
    before = list(lines)
    z.zrv_log_set(2, 1)
    call(); call()
    z.zrv_log_set(2, 0)
    return before
print(repr(quiet_then_told(lambda: z.{first})))
z.zrv_log_set(2, 1)
z.zrv_selection_all(mdl)
z.{second}
print(repr(lines))
"""

DEFAULTED = [
    ("zrv_selection_no_topology", "zrv_selection_no_topology(mdl, [], None)"),
    ("zrv_volume", "zrv_volume(mdl, None, None, 'v', '', 1.0, 1, False)"),
]


def test_a_defaulted_function_says_so_once_and_only_with_warnings_on():
    rows = table_rows()
    assert all(rows[name] == "default" for name, _ in DEFAULTED), "pick functions defaulted"
    (first, first_call), (second, second_call) = DEFAULTED
    out = subprocess.run([sys.executable, "-c", DEFAULT_REPORT.format(first=first_call,
                                                                      second=second_call)],
                         env=child_env.child_environment(PYTHONPATH=str(STAGE)), capture_output=True,
                         text=True, timeout=HANG, check=True).stdout.splitlines()
    assert eval(out[0]) == []  # warnings off: nothing
    told = "{}: the stand-in core does not model this function; it returns a default"
    assert eval(out[1]) == [told.format(first), told.format(second)]
    assert rows["zrv_selection_all"] == "modelled"


def test_a_refused_function_raises(z):
    assert table_rows()["zrv_system"] == "refused"
    with pytest.raises(NotImplementedError, match="zrv_system: running commands is not"):
        z.zrv_system("true", "out")


# Two residues of the peptide, a hetero residue and a water.
PDB = (sh.residue(1, "GLY", "A", 1, ["N", "CA", "C", "O"])
       + sh.residue(5, "ALA", "A", 2, ["N", "CA", "C", "O", "CB"], start=(0, 3, 0))
       + sh.residue(10, "SO4", "A", 3, ["S", "O1"], start=(0, 6, 0), record="HETATM")
       + sh.residue(12, "HOH", "A", 4, ["O"], start=(0, 9, 0), record="HETATM") + "END\n")

SELECTIONS = [
    # function, its arguments after the model and the selection, the atoms
    ("zrv_selection_atom_types", ["CA"], [1, 5]),
    ("zrv_selection_atom_types", ["CA  CB O"], [1, 3, 5, 7, 8, 11]),
    ("zrv_selection_atom_types", ["XX"], []),
    ("zrv_selection_residue_types", ["ALA", None], [4, 5, 6, 7, 8]),
    ("zrv_selection_residue_types", ["GLY ALA", "libs"], list(range(9))),
    ("zrv_selection_water_residues", ["libs"], [11]),
    ("zrv_selection_het_residues", ["libs"], [9, 10]),
]


@pytest.fixture
def mixed(z, model, libs):
    """The model of PDB, its hetero residues and water read too."""
    io_data = z.zrv_io_data_new()
    try:
        z.zrv_io_data_set(io_data, 0, 1, 1, 0, [])
        sh.read(z, model, PDB, libs=libs, io_data=io_data)
    finally:
        z.zrv_io_data_free(io_data)
    return model


@pytest.mark.parametrize("function, args, atoms", SELECTIONS)
def test_the_selection_filters_select(z, mixed, libs, function, args, atoms):
    model = mixed
    args = [libs if a == "libs" else a for a in args]
    everything = z.zrv_selection_all(model)
    assert getattr(z, function)(model, everything, *args) == tuple(atoms)
    # a part of the selection filters to the same atoms among it
    part = everything[5:]
    assert getattr(z, function)(model, part, *args) == tuple(a for a in atoms if a >= 5)
    # an index that is not the model's selects nothing
    assert getattr(z, function)(model, [0, 99], *args) == ()
