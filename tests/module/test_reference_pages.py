"""The reference's pages as tools/make_docs.py writes them and MkDocs
builds them: accessors on their record's page beside its member table,
every function name in running text a link that resolves, signatures one
parameter a line, and a built site that asks nothing of the network and
whose page for a missing address links only to what exists."""
import ast
import re
import subprocess
import sys
from pathlib import Path

import pytest

import child_env

from support import ROOT, STUB

sys.path.insert(0, str(ROOT / "tools"))
import record_layouts  # noqa: E402


@pytest.fixture(scope="module")
def built(tmp_path_factory):
    root = tmp_path_factory.mktemp("reference")
    proc = subprocess.run([sys.executable, str(ROOT / "tools" / "make_docs.py"), str(STUB),
                           str(root / "pages")], capture_output=True, text=True, timeout=120,
                          env=child_env.child_environment())
    assert proc.returncode == 0, proc.stderr
    return root


@pytest.fixture(scope="module")
def pages(built):
    return {p.name: p.read_text() for p in (built / "pages").glob("*.md")}


def entries(text):
    return re.findall(r"^## ((?:zrv_|SWIG_)\w+)$", text, re.M)


def test_accessors_are_on_their_records_page_with_its_members(pages):
    cd = pages["record-coordinates.md"]
    assert cd.startswith("# Coordinates record")
    for member in ("natm", "x", "y", "z", "iresatm"):
        assert f"zrv_coordinates_{member}_get" in entries(cd)
        # its C type (an array descriptor's a link to the array views), its getter
        assert re.search(rf"^\| `{member}` \| (?:\[`struct zrv_\w+_array`\]\(array-views.md\)"
                         rf"|`int`) \| \[`zrv_coordinates_{member}_get`\]", cd, re.M), member
    # a member of a record with an underscore in its name: md_optimizer's aver_e
    assert "zrv_md_optimizer_aver_e_get" in entries(pages["record-md-optimizer.md"])
    # every member of every record is a row of its table
    for record, members in record_layouts.RECORDS.items():
        text = pages[f"record-{record[4:].replace('_', '-')}.md"]
        rows = re.findall(r"^\| `(\w+)` \|", text, re.M)
        assert rows == [m for m, _ in members], record
    # and no page of leftovers holds them
    everywhere = [n for name, text in pages.items() if not name.startswith("record-")
                  for n in entries(text)]
    assert not [n for n in everywhere if n.startswith("zrv_coordinates_") and n.endswith("_get")
                and n[len("zrv_coordinates_"):-4] in dict(record_layouts.RECORDS["zrv_coordinates"])]


def test_every_function_has_one_entry(pages):
    tree = ast.parse(STUB.read_text())
    functions = [n.name for n in tree.body if isinstance(n, ast.FunctionDef)]
    documented = [n for text in pages.values() for n in entries(text)]
    assert sorted(documented) == sorted(functions)


def running_text(text):
    """The lines of a page outside code blocks, headings and signatures."""
    out, fenced, pre = [], False, False
    for line in text.splitlines():
        if line.startswith("```"):
            fenced = not fenced
            continue
        pre = pre or line.startswith("<pre")
        if not (fenced or pre or line.startswith(("#", "    "))):
            out.append(line)
        pre = pre and "</pre>" not in line
    return out


def test_every_name_in_running_text_is_a_link_that_resolves(pages):
    anchors = {name: {n.lower() for n in entries(text)} for name, text in pages.items()}
    names = {n for text in pages.values() for n in entries(text)}
    links = 0
    for page, text in pages.items():
        for line in running_text(text):
            for target, anchor in re.findall(r"\]\(([\w.-]*\.md)?(?:#([\w-]+))?\)", line):
                links += 1
                target = target or page
                assert target in pages, (page, line)
                assert not anchor or anchor in anchors[target], (page, target, anchor)
            bare = re.sub(r"\[`[^`]*`\]\([^)]*\)", "", line)
            missed = [n for n in re.findall(r"`?\b((?:zrv_|SWIG_)\w+)", bare) if n in names]
            assert missed == [], (page, line)
    assert links > 500


def test_signatures_give_one_parameter_a_line(pages):
    blocks = [b for text in pages.values()
              for b in re.findall(r'<pre class="signature"><code>(.*?)</code></pre>', text, re.S)]
    assert len(blocks) > 500
    for block in blocks:
        lines = block.splitlines()
        if len(lines) == 1:
            assert re.fullmatch(r"def \w+\(\) -&gt; .+", lines[0]), block
            continue
        assert lines[0].endswith("(") and lines[-1].startswith(") -&gt; "), block
        assert all(ln.startswith("    ") and ln.endswith(",") for ln in lines[1:-1]), block


@pytest.fixture(scope="module")
def site(built):
    mkdocs = Path(sys.executable).parent / "mkdocs"
    if not mkdocs.exists():
        # the builds for other interpreters install requirements.txt alone
        pytest.skip("MkDocs is not installed (docs/requirements.txt installs it)")
    proc = subprocess.run([str(mkdocs), "build", "-q", "-f", "mkdocs.yml"], cwd=built,
                          capture_output=True, text=True, timeout=300,
                          env=child_env.child_environment())
    assert proc.returncode == 0, proc.stderr
    return built / "site"


ASSET = re.compile(r'<(?:script|link|img)\b[^>]*?\b(?:src|href)="([^"]+)"')


def test_the_site_loads_nothing_from_the_network(site):
    pages = list(site.glob("*.html"))
    assert len(pages) > 40
    for page in pages:
        assets = ASSET.findall(page.read_text())
        assert assets, page.name
        remote = [a for a in assets if re.match(r"(https?:)?//", a)]
        assert remote == [], (page.name, remote)
        # and each is a file of the site
        missing_files = [a for a in assets if not (site / a.split("#")[0].split("?")[0]).exists()]
        assert missing_files == [], (page.name, missing_files)


def test_the_page_for_a_missing_address_links_only_to_what_exists(site):
    text = (site / "404.html").read_text()
    targets = re.findall(r'(?:href|src)="([^"#]+)', text)
    local = [t for t in targets if not re.match(r"(https?:)?//", t)]
    assert len(local) > 20
    assert [t for t in local if not (site / t).is_file()] == []
    assert 'var base_url = "."' in text
