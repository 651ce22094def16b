"""The docstrings of the stub are true: their arguments are the functions'
keywords in order, every result is described and agrees with the stub, list
results name their items in order, accessors name their record and member
as the layouts split them, and what they say of the stand-in it does.  The
reference's pages come from the same docstrings, and the page of
deviations names tests that exist."""
import ast
import importlib
import io
import math
import re
import subprocess
import sys

import pytest

import child_env
from structure_helpers import PEPTIDE, coordinates, read
import record_layouts
from support import HANG, ROOT, STAGE, STUB

DOMAIN_TESTS = ["aligners", "alignments", "arrays", "callback_bridge", "coordinates", "density",
                "file_bridge", "models", "profiles", "restraints", "selections", "startup",
                "top", "accessors"]


def stub_functions():
    """{name: ast.FunctionDef} of the stub."""
    tree = ast.parse(STUB.read_text())
    return {n.name: n for n in tree.body if isinstance(n, ast.FunctionDef)}


def docstrings():
    return {n: ast.get_docstring(f) or "" for n, f in stub_functions().items()}


def keywords(fn):
    return [a.arg for a in fn.args.posonlyargs + fn.args.args]


def argument_names(doc):
    """The names the Arguments: section lists, in order."""
    m = re.search(r"^Arguments:\n((?:  \w+: .*\n?)+)", doc, re.M)
    return re.findall(r"^  (\w+): ", m.group(1), re.M) if m else []


def result_items(doc):
    """(number, name) of each item a Returns: section lists."""
    m = re.search(r"^Returns:.*\n((?:  \d+ \w+: .*\n?)+)", doc, re.M)
    return [(int(i), n) for i, n in re.findall(r"^  (\d+) (\w+): ", m.group(1), re.M)] \
        if m else []


def rows():
    """Every row of the domains' tables, by name."""
    out = {}
    for domain in DOMAIN_TESTS:
        module = importlib.import_module(f"test_{domain}")
        out.update(module.ROWS.rows)
    return out


def wrong_keywords(doc, fn):
    return argument_names(doc) != keywords(fn)


# ---- names ---------------------------------------------------------------------------

def test_every_function_of_the_module_has_a_docstring_in_the_stub_and_none_at_run_time(z):
    docs = docstrings()
    functions = {n for n in dir(z) if callable(getattr(z, n)) and not isinstance(
        getattr(z, n), type)}
    assert functions == set(docs) and len(docs) == 583
    assert [n for n, d in docs.items() if not d.strip()] == []
    # the method table carries no documentation
    assert [n for n in functions if getattr(z, n).__doc__ is not None] == []


def test_the_arguments_are_each_functions_keywords_in_order():
    funcs, docs, table = stub_functions(), docstrings(), rows()
    wrong = [n for n, fn in funcs.items() if wrong_keywords(docs[n], fn)]
    assert wrong == []
    # and the stub's keywords are the rows' own (positional-only ones: their number)
    differ = [n for n, r in table.items()
              if ([a.keyword for a in r.args] != keywords(funcs[n]) if "P" not in r.flags
                  else len(r.args) != len(keywords(funcs[n])))]
    assert differ == []
    assert set(table) | {"SWIG_PyInstanceMethod_New"} == set(funcs)


@pytest.mark.parametrize("name, right, planted", [
    ("zrv_file_open", "path", "filename"),
    ("zrv_libraries_read_libs", "restyp_lib_file", "fh"),
    ("zrv_energy_data_set", "sphere_stdv", "sphere_stdev"),
])
def test_a_planted_wrong_keyword_is_caught(name, right, planted):
    fn, doc = stub_functions()[name], docstrings()[name]
    assert not wrong_keywords(doc, fn)
    assert wrong_keywords(doc.replace(f"  {right}: ", f"  {planted}: "), fn)


def test_keywords_in_running_text_are_the_functions_own():
    # a backquoted name that is no keyword of the function and no function,
    # nor a member of a record where it says so, is a name the docstring made up
    funcs, docs = stub_functions(), docstrings()
    members = {m for ms in layout_records().values() for m in ms}
    strange = {}
    for n, doc in docs.items():
        known = set(keywords(funcs[n])) | set(funcs)
        named_members = set(re.findall(r"member `(\w+)`|the `(\w+)` column", doc))
        named_members = {x for pair in named_members for x in pair if x}
        if named_members - members:
            strange[n] = sorted(named_members - members)
            continue
        doc = re.sub(r"member `\w+`|the `\w+` column", "", doc)
        names = set(re.findall(r"`(\w+)`", doc)) - known
        names = {x for x in names if not x.startswith("out_")}
        if names:
            strange[n] = sorted(names)
    assert strange == {}


def argument_lines(doc):
    m = re.search(r"^Arguments:\n((?:  \w+: .*\n?)+)", doc, re.M)
    return dict(re.findall(r"^  (\w+): (.*)", m.group(1), re.M)) if m else {}


def test_fixed_length_sequences_say_their_length():
    docs, wrong = docstrings(), []
    for n, row in rows().items():
        said = argument_lines(docs[n])
        for item in row.args:
            if item.family == "sequence" and item.length is not None:
                words = {1: "one", 2: "two", 3: "three"}.get(item.length)
                if f"exactly {item.length} " not in said[item.keyword] and not (
                        words and said[item.keyword].startswith(words)):
                    wrong.append((n, item.keyword, item.length, said[item.keyword]))
    assert wrong == []


# ---- results ---------------------------------------------------------------------------

RESULT_WORDS = {"int": "an int", "float": "a float", "bool": "a bool", "str | None": "a str",
                "str": "a str"}


def test_every_result_is_described_and_agrees_with_the_stub():
    funcs, docs = stub_functions(), docstrings()
    wrong = []
    for n, fn in funcs.items():
        result, doc = ast.unparse(fn.returns), docs[n]
        described = re.search(r"^Returns: (.*)", doc, re.M)
        if result == "None":
            if described:
                wrong.append((n, "describes a result of None"))
            continue
        if not described:
            wrong.append((n, "no Returns:"))
            continue
        text = described.group(1)
        handle = re.fullmatch(r"(\w+(?:Handle|Pointer))( \| None)?", result)
        if handle and handle.group(1) not in text:
            wrong.append((n, f"does not name {handle.group(1)}"))
        if result in RESULT_WORDS and not text.startswith(RESULT_WORDS[result]):
            wrong.append((n, f"not {RESULT_WORDS[result]}"))
        if result.startswith("tuple[") and "tuple" not in text:
            wrong.append((n, "not a tuple"))
    assert wrong == []


def test_every_list_result_names_its_items_in_order():
    docs, table = docstrings(), rows()
    wrong = []
    for n, row in table.items():
        shown = ([row.result] if row.result != "None" else []) + row.outputs
        if len(shown) < 2:
            continue
        items = result_items(docs[n])
        if [i for i, _ in items] != list(range(len(shown))):
            wrong.append((n, len(shown), items))
    assert wrong == []


def test_the_superposition_names_its_eleven_items_in_order():
    items = [name for _, name in result_items(docstrings()["zrv_superpose"])]
    assert items == ["rms_before", "rms_after", "rms_within_cutoff", "rotation",
                     "translation", "n_equivalent", "n_within_cutoff", "n_cycles", "n_fitted",
                     "max_deviation", "mean_deviation"]


# ---- accessors under their records -----------------------------------------------------

def layout_records():
    text = (ROOT / "include" / "zrv_types.h").read_text()
    out = {}
    for m in re.finditer(r"struct zrv_(\w+) \{(.*?)\};", text, re.S):
        out[m.group(1)] = re.findall(r"(\w+)(?:\[\w+\])*;", m.group(2))
    return out


def test_each_accessor_names_its_record_and_member_as_the_layouts_split_them():
    records, docs = layout_records(), docstrings()
    layouts = set(re.findall(r"^zrv_(\w+)$", record_layouts.LAYOUTS, re.M))
    assert layouts <= set(records)
    wrong = []
    for n, doc in docs.items():
        if not doc.startswith(("Reads member", "Writes member")):
            continue
        body = re.sub(r"_(get|set)$", "", n[4:])
        found = [r for r in records if body.startswith(r + "_") and
                 body[len(r) + 1:] in records[r]]
        rec = max(found, key=len)
        member = body[len(rec) + 1:]
        if f"member `{member}` (" not in doc or f"(struct zrv_{rec})" not in doc:
            wrong.append(n)
    assert wrong == []
    for n, rec in [("zrv_md_optimizer_aver_e_get", "md_optimizer"),
                   ("zrv_sequence_db_nchn_get", "sequence_db"),
                   ("zrv_sequence_db_window_resol_get", "sequence_db_window")]:
        assert f"(struct zrv_{rec})" in docs[n], n


def test_views_say_what_they_point_into():
    docs = docstrings()
    views = [n for n, d in docs.items() if "Returns: a" in d and "Array" in d and
             "a view of the rank-" in d]
    assert len(views) > 40
    for n in views:
        assert "valid while the record lives" in docs[n], n


def test_accessors_given_none_do_what_their_docstrings_say(z):
    docs = docstrings()
    accessors = [n for n, d in docs.items() if d.startswith(("Reads member", "Writes member"))]
    assert len(accessors) == 183
    wrong = []
    for n in accessors:
        fn, setter = getattr(z, n), n.endswith("_set")
        if "stores nothing" in docs[n]:
            if fn(None, 1) is not None:
                wrong.append(n)
            continue
        assert f'ValueError "{n}: the record is NULL"' in docs[n], n
        with pytest.raises(ValueError) as info:
            fn(*((None, "x") if setter else (None,)))
        if str(info.value) != f"{n}: the record is NULL":
            wrong.append((n, str(info.value)))
    assert wrong == []


# ---- the known faults, mended ----------------------------------------------------------

@pytest.mark.parametrize("name, says, never", [
    ("zrv_file_open", ["`path`", "  path: "], ["filename"]),
    ("zrv_libraries_read_libs", ["`restyp_lib_file`"], ["`fh`"]),
    ("zrv_user_distsimloc_new", [], ["Returns:"]),
    ("zrv_malign", [], ["PAIRWISE"]),
    ("zrv_energy_data_set", ["stored in member `sphere_stdev`", "no core function"],
     ["member `data`"]),
    ("zrv_io_data_set", ["`atom_files_directory`", "no core function"], ["member `data`"]),
    ("zrv_traj_write_set", ["`unitnum`"], ["member `write`"]),
    ("zrv_superpose", ["equals rms_before"], []),
    ("zrv_top_optimize", [], ["conjugate"]),
    ("zrv_log_set", ["the core's"], []),
])
def test_the_docstrings_once_wrong_are_right(name, says, never):
    doc = docstrings()[name]
    assert [s for s in says if s not in doc] == []
    assert [s for s in never if s in doc] == []


def test_no_article_is_wrong():
    bad = {n: re.findall(r"\ba [aeiou]\w*|\ban [bcdfgjklnpqrstvwxz]\w*|\ba md\b", d)
           for n, d in docstrings().items()}
    # "a one-letter", "a unicode" read with a consonant sound
    bad = {n: [w for w in ws if not w.startswith(("a one", "a uni", "a us"))]
           for n, ws in bad.items()}
    assert {n: ws for n, ws in bad.items() if ws} == {}


# ---- no docstring says only what the name says ----------------------------------------

STOP = set("a an the of to in on by for and or its it is as with from this that be into "
           "one new record records member reads writes makes frees runs core core's "
           "function no called operation s".split())


def only_the_name(name, doc):
    """Whether the first paragraph says nothing the name does not."""
    first = doc.split("\n\n")[0].lower()
    words = set(re.findall(r"[a-z0-9]+", first)) - STOP
    return words <= set(name.lower().split("_")) | {"zrv", "get", "set"}


def test_no_docstring_only_restates_its_name():
    restating = [n for n, d in docstrings().items() if only_the_name(n, d)]
    assert restating == []
    # the check sees the sentences the old docstrings were made of
    assert only_the_name("zrv_coordinates_natm_get", "Reads member natm of a coordinates record.")
    assert only_the_name("zrv_model_build", "Runs the core's model build operation.")


# ---- what the stand-in does, as the docstrings say -------------------------------------

def superposed(z, a, b, fit):
    everything = z.zrv_selection_all(a)
    return z.zrv_superpose(a, b, None, None, everything, "", "", 0.0, 0, fit, 0, 1.0)


def claim_superpose(z, a, b):
    z.zrv_selection_translate(a, z.zrv_selection_all(a), [3.0, 0.0, 0.0])
    moved, fixed = coordinates(z, a), coordinates(z, b)
    still = superposed(z, a, b, fit=0)
    assert math.isclose(still[0], 3.0, rel_tol=1e-5) and still[1] == still[0]
    assert coordinates(z, a) == moved
    fitted = superposed(z, a, b, fit=1)
    assert math.isclose(fitted[0], 3.0, rel_tol=1e-5) and fitted[1] < 1e-4
    assert fitted[5] == fitted[8] == z.zrv_coordinates_natm_get(z.zrv_model_cd_get(a))
    assert math.isclose(fitted[4][0], -3.0, rel_tol=1e-5)
    assert coordinates(z, b) == fixed


def claim_selection_all(z, a, b):
    natm = z.zrv_coordinates_natm_get(z.zrv_model_cd_get(a))
    assert z.zrv_selection_all(a) == tuple(range(natm))


def claim_views(z, a, b):
    cd = z.zrv_model_cd_get(a)
    natm = z.zrv_coordinates_natm_get(cd)
    first = next(ln for ln in PEPTIDE.read_text().splitlines() if ln.startswith("ATOM"))
    x = z.zrv_coordinates_x_get(cd)
    # index 0 is the first atom of the file, index natm - 1 the last
    assert math.isclose(z.zrv_float1_get(x, 0), float(first[30:38]), abs_tol=1e-3)
    assert len(coordinates(z, a)) == natm
    iresatm = z.zrv_coordinates_iresatm_get(cd)
    assert z.zrv_int1_get(iresatm, 0) == z.zrv_int1_get(iresatm, 1)


def claim_random_number(z, a, b, libs):
    assert all(0.0 <= z.zrv_random_number(libs) < 1.0 for _ in range(200))


def claim_model_read(z, a, b):
    from structure_helpers import PEPTIDE_RESIDUES
    seq = z.zrv_model_seq_get(a)
    assert z.zrv_sequence_nres_get(seq) == len(PEPTIDE_RESIDUES)


def freed_twice(free, kind):
    def check(z, a, b):
        from support import Records
        made = Records(z)
        handle = made.of(kind)
        extra = (None,) if kind == "sequence_db_window" else ()
        getattr(z, free)(handle, *extra)
        made.forget(handle)
        with pytest.raises(ValueError, match=re.escape(
                f"{free}: no such record (freed already?)")):
            getattr(z, free)(handle, *extra)
        made.close()
    return check


def claim_file_close(z, a, b):
    fh = z.zrv_file_open_python(io.StringIO(""))
    z.zrv_file_close(fh)
    with pytest.raises(ValueError, match="^zrv_file_close: the file is closed$"):
        z.zrv_file_close(fh)


FREES = {f"zrv_{k}_free": k for k in [
    "libraries", "alignment", "model", "energy_data", "io_data", "group_restraints",
    "sequence_db", "sequence_db_window", "profile", "pssmdbobj", "density", "saxsdata",
    "md_optimizer", "cg_optimizer", "state_optimizer", "qn_optimizer"]}

STANDIN_CLAIMS = {
    **{free: freed_twice(free, kind) for free, kind in FREES.items()},
    "zrv_file_close": claim_file_close,
    "zrv_superpose": claim_superpose,
    "zrv_selection_all": claim_selection_all,
    "zrv_int1_get": claim_views,
    "zrv_float1_get": claim_views,
    "zrv_coordinates_x_get": claim_views,
    "zrv_coordinates_y_get": claim_views,
    "zrv_coordinates_z_get": claim_views,
    "zrv_random_number": claim_random_number,
    "zrv_model_read": claim_model_read,
}


def test_every_claim_on_the_stand_in_has_its_check():
    marked = {n for n, d in docstrings().items() if "\nStand-in: " in "\n" + d}
    assert marked == set(STANDIN_CLAIMS)


@pytest.mark.parametrize("name", sorted(STANDIN_CLAIMS))
def test_the_stand_in_does_what_the_docstring_says(z, model, model2, libs, name):
    read(z, model, path=PEPTIDE, libs=libs)
    read(z, model2, path=PEPTIDE, libs=libs)
    check = STANDIN_CLAIMS[name]
    params = check.__code__.co_varnames[:check.__code__.co_argcount]
    check(z, model, model2, *([libs] if "libs" in params else []))


# What the hand-written sentences say, as the stand-in does it: one example
# per claim.

def centre(z, m):
    return z.zrv_selection_com_get(m, z.zrv_selection_all(m))


def hand_translate(z, m, libs):
    before = centre(z, m)
    z.zrv_selection_translate(m, z.zrv_selection_all(m), [1.0, 2.0, 3.0])
    assert all(math.isclose(a + d, b, abs_tol=1e-4)
               for a, b, d in zip(before, centre(z, m), (1.0, 2.0, 3.0)))


def hand_orient(z, m, libs):
    rotation, translation = z.zrv_model_orient(m)
    assert (len(rotation), len(translation)) == (9, 3)
    assert all(abs(c) < 1e-4 for c in centre(z, m))


def hand_random_integer(z, m, libs):
    drawn = {z.zrv_random_integer(libs, 3, 5) for _ in range(200)}
    assert drawn == {3, 4, 5}


def hand_residue_types(z, m, libs):
    restyp = z.zrv_residue_type_from_name("ALA", libs)
    assert (z.zrv_residue_name_from_type(restyp, libs), z.zrv_residue_code_from_type(restyp, libs),
            z.zrv_residue_pdbnam_from_type(restyp, libs)) == ("ALA", "A", "ALA")
    assert z.zrv_residue_type_from_code("A", libs) == restyp


def hand_file_exists(z, m, libs):
    assert z.zrv_file_exists(str(PEPTIDE)) is True
    assert z.zrv_file_exists(str(PEPTIDE) + ".missing") is False


def hand_jobname(z, m, libs):
    before = z.zrv_jobname_get()
    z.zrv_jobname_set("docs-job")
    try:
        assert z.zrv_jobname_get() == "docs-job"
    finally:
        z.zrv_jobname_set(before)


HAND_CLAIMS = {
    "zrv_selection_translate": hand_translate,
    "zrv_selection_com_get": hand_translate,
    "zrv_model_orient": hand_orient,
    "zrv_random_integer": hand_random_integer,
    "zrv_residue_type_from_name": hand_residue_types,
    "zrv_residue_name_from_type": hand_residue_types,
    "zrv_file_exists": hand_file_exists,
    "zrv_jobname_set": hand_jobname,
}


@pytest.mark.parametrize("name", sorted(HAND_CLAIMS))
def test_hand_written_sentences_hold_on_the_stand_in(z, model, libs, name):
    assert name in docstrings()
    read(z, model, path=PEPTIDE, libs=libs)
    HAND_CLAIMS[name](z, model, libs)


def test_the_instance_method_entry_binds_as_its_docstring_says(z):
    def func(self, x):
        return self, x

    class Holder:
        method = z.SWIG_PyInstanceMethod_New(func)

    holder = Holder()
    assert holder.method(1) == (holder, 1)
    assert Holder.__dict__["method"].__func__ is func
    assert "binds to the instance" in docstrings()["SWIG_PyInstanceMethod_New"]


# ---- the reference and the first script ------------------------------------------------

def test_the_reference_pages_hold_every_function_and_the_ownership_page(tmp_path):
    proc = subprocess.run([sys.executable, str(ROOT / "tools" / "make_docs.py"), str(STUB),
                           str(tmp_path / "pages")], capture_output=True, text=True, timeout=HANG)
    assert proc.returncode == 0, proc.stderr
    pages = {p.name: p.read_text() for p in (tmp_path / "pages").glob("*.md")}
    documented = {line[3:] for text in pages.values() for line in text.splitlines()
                  if line.startswith("## zrv_")}
    assert documented == {n for n in docstrings() if n.startswith("zrv_")}
    # the accessors stand with their records' members, not apart
    assert "other-functions.md" not in pages
    assert "rms_before" in pages["selections--superposition-and-optimisers.md"]
    sys.path.insert(0, str(ROOT / "src"))
    import api_docs
    # every page of functions and records, not the guides
    domain_pages = [t for n, t in pages.items() if n not in ("index.md", "ownership.md",
                                                             "first-script.md")
                    and not n.startswith("howto-")]
    assert [t.count(api_docs.PAGE_NOTE) for t in domain_pages] == [1] * len(domain_pages)
    own = pages["ownership.md"]
    for words in ["never own", "double free", "stored, not referenced", "lock is held",
                  "Ctrl-C"]:
        assert words in own
    assert "nav:" in (tmp_path / "mkdocs.yml").read_text()


def test_the_first_script_fits_a_moved_copy_back(tmp_path):
    # the peptide, and a copy of it moved by 3 Angstrom along x
    text = (ROOT / "docs" / "first-script.md").read_text()
    script = re.search(r"```python\n(.*?)```", text, re.S).group(1)
    peptide = PEPTIDE.read_text().splitlines(True)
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


# ---- the page of deviations ------------------------------------------------------------

DEVIATIONS = ROOT / "docs" / "deviations.md"
NAMED = re.compile(r"`(tests/[\w/]+\.py)::(\w+)`")


def deviation_entries():
    text = DEVIATIONS.read_text().split("\n## Expected")[0]
    return re.findall(r"^### (.*?)\n(.*?)(?=^### |\Z)", text, re.S | re.M)


def test_every_deviation_names_a_test_and_every_test_named_exists():
    entries = deviation_entries()
    assert len(entries) >= 10
    assert [title for title, body in entries if not NAMED.search(body)] == []
    missing = []
    for path, name in NAMED.findall(DEVIATIONS.read_text().split("\n## Expected")[0]):
        source = (ROOT / path).read_text() if (ROOT / path).exists() else ""
        if not re.search(rf"^(?:async )?def {name}\(", source, re.M):
            missing.append(f"{path}::{name}")
    assert missing == []


def test_every_deviation_says_what_the_contract_says_and_what_the_module_does():
    for title, body in deviation_entries():
        assert "The contract:" in body and "The module:" in body, title
