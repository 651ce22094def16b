"""The reference as a reader meets it, in Debian's Chromium driven by
playwright: the site built from the stub, served from a local port;
searched for a function by name and by a word of its docstring, a
cross-link followed to a record's page, no request failed or sent off the
machine, no signature wider than its block at 1280 and 800 px, the
contents beside or above the text and never over it, and the page for a
missing address whole."""
import ast
import collections
import functools
import http.server
import os
import re
import shutil
import subprocess
import sys
import threading
import urllib.parse
from pathlib import Path

import pytest

import child_env

from support import ROOT, STUB, missing

pytestmark = pytest.mark.browser

# Chromium on a closed network: no update, component or first-run traffic.
PlaywrightTimeout = TimeoutError
CHROMIUM_FLAGS = ["--disable-background-networking", "--disable-component-update",
                  "--no-first-run"]
WIDTHS = (1280, 800)



def chromium():
    """The machine's Chromium: ZORVANE_CHROMIUM, else chromium on PATH."""
    path = os.environ.get("ZORVANE_CHROMIUM") or shutil.which("chromium") \
        or shutil.which("chromium-browser")
    if not path:
        missing("no Chromium (Debian's chromium package; or name one in ZORVANE_CHROMIUM)")
    return path


@pytest.fixture(scope="module")
def site(tmp_path_factory):
    """The reference built from the staged stub, in a directory of its own."""
    mkdocs = Path(sys.executable).parent / "mkdocs"
    if not mkdocs.exists():
        missing("MkDocs is not installed (docs/requirements.txt installs it)")
    root = tmp_path_factory.mktemp("reference")
    env = child_env.child_environment()
    subprocess.run([sys.executable, str(ROOT / "tools" / "make_docs.py"), str(STUB),
                    str(root / "pages")], check=True, timeout=120, env=env)
    subprocess.run([str(mkdocs), "build", "-q", "-f", "mkdocs.yml"], cwd=root, check=True,
                   timeout=300, env=env)
    return root / "site"


@pytest.fixture(scope="module")
def served(site):
    """The site's address on an ephemeral local port."""
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(Quiet, directory=str(site)))
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    yield f"http://127.0.0.1:{server.server_address[1]}/"
    server.shutdown()
    thread.join()
    server.server_close()


@pytest.fixture(scope="module")
def browser():
    try:
        from playwright.sync_api import sync_playwright
        global PlaywrightTimeout
        from playwright.sync_api import TimeoutError as PlaywrightTimeout
    except ImportError:
        missing("playwright is not installed (docs/requirements.txt installs it)")
    path = chromium()
    with sync_playwright() as p:
        b = p.chromium.launch(executable_path=path, args=CHROMIUM_FLAGS)
        yield b
        b.close()


class Tab:
    """A page of the browser at a width, with every failed request and
    every request that leaves the machine noted."""

    def __init__(self, browser, width):
        self.context = browser.new_context(viewport={"width": width, "height": 900})
        self.page = self.context.new_page()
        self.failed = []
        # a request cut short by leaving the page (the search index still
        # loading) is no failure of the site
        self.page.on("requestfailed", lambda r: r.failure != "net::ERR_ABORTED"
                     and self.failed.append(f"{r.url}: {r.failure}"))
        self.page.on("response", lambda r: r.status >= 400 and self.failed.append(
            f"{r.url}: {r.status}"))
        self.context.route("**/*", self.local_only)

    def local_only(self, route):
        url = urllib.parse.urlsplit(route.request.url)
        if url.scheme == "file" or url.hostname == "127.0.0.1":
            route.continue_()
        else:
            self.failed.append(f"{route.request.url}: off the machine")
            route.abort()

    def close(self):
        self.context.close()


@pytest.fixture
def tab(browser):
    tabs = []

    def make(width=1280):
        tabs.append(Tab(browser, width))
        return tabs[-1]

    yield make
    for t in tabs:
        t.close()


def search(page, text):
    """The result links the site's search gives for text."""
    page.click("a[data-bs-target='#mkdocs_search_modal']")
    box = page.locator("#mkdocs-search-query")
    box.wait_for(state="visible")
    box.fill(text)
    # the search runs on a key being released, once its index is built in
    # the background: until then a query finds nothing, so it is repeated
    for _ in range(60):
        box.press("End")
        try:
            page.wait_for_selector("#mkdocs-search-results article a", timeout=1000)
            break
        except PlaywrightTimeout:
            pass
    return page.eval_on_selector_all("#mkdocs-search-results article a",
                                     "links => links.map(a => a.getAttribute('href'))")


def rare_word(name):
    """A word of name's docstring that the fewest other docstrings have."""
    tree = ast.parse(STUB.read_text())
    docs = {n.name: (ast.get_docstring(n) or "").lower() for n in tree.body
            if isinstance(n, ast.FunctionDef)}
    # whole words, as the search splits text (rms_cutoff is one word)
    def words(text):
        return set(re.findall(r"(?<![\w])[a-z]{6,}(?![\w])", text))

    counts = collections.Counter(w for d in docs.values() for w in words(d))
    return min(sorted(words(docs[name])), key=counts.__getitem__)


def test_search_finds_a_function_by_name_and_a_cross_link_leads_to_its_record(served, tab):
    t = tab()
    t.page.goto(served + "index.html")
    found = search(t.page, "zrv_model_cd_get")
    assert any(h.endswith("record-model.html#zrv_model_cd_get") for h in found), found
    t.page.click("#mkdocs-search-results a[href$='#zrv_model_cd_get']")
    t.page.wait_for_url(re.compile(r"record-model\.html#zrv_model_cd_get$"))
    # the getter's result is the model's coordinates: its class links to their record
    entry = t.page.locator("h2#zrv_model_cd_get + pre.signature")
    entry.locator("a", has_text="CoordinatesHandle").first.click()
    t.page.wait_for_url(re.compile(r"record-coordinates\.html$"))
    assert t.page.locator("h1").inner_text() == "Coordinates record"
    members = t.page.locator("table").first.inner_text()
    for member in ("natm", "x", "y", "z", "zrv_coordinates_natm_get"):
        assert member in members
    # and from the member table to the accessor's entry
    t.page.click("table a[href='#zrv_coordinates_natm_get']")
    assert t.page.locator("h2#zrv_coordinates_natm_get").is_visible()
    assert t.failed == []


def test_search_finds_a_function_by_a_word_of_its_docstring(served, tab):
    t = tab()
    t.page.goto(served + "index.html")
    word = rare_word("zrv_superpose")
    found = search(t.page, word)
    assert any(h.endswith("#zrv_superpose") for h in found), (word, found)
    assert t.failed == []


LAYOUT = """() => {
  const box = e => e.getBoundingClientRect();
  const wide = [...document.querySelectorAll('pre.signature')]
      .filter(e => e.scrollWidth > e.clientWidth + 1)
      .map(e => e.innerText.split('\\n')[0]);
  // the same blocks unwrapped: a line that only fits by wrapping
  const unwrapped = [...document.querySelectorAll('pre.signature')].filter(e => {
      e.style.whiteSpace = 'pre';
      const over = e.scrollWidth > e.clientWidth + 1;
      e.style.whiteSpace = '';
      return over;
  }).map(e => e.innerText.split('\\n')[0]);
  const side = document.querySelector('.bs-sidebar'), main = document.querySelector('[role=main]');
  const s = box(side), m = box(main);
  const apart = s.right <= m.left + 1 || s.bottom <= m.top + 1;
  return {wide, unwrapped, apart, nav: box(document.querySelector('.navbar')).height,
          signatures: document.querySelectorAll('pre.signature').length};
}"""


@pytest.mark.parametrize("width", WIDTHS)
def test_no_signature_overflows_and_the_contents_never_cover_the_text(site, served, tab, width,
                                                                      tmp_path):
    t = tab(width)
    pages = sorted(p.name for p in site.glob("*.html") if p.name != "404.html")
    assert len(pages) > 40
    signatures = 0
    for name in pages:
        t.page.goto(served + name)
        got = t.page.evaluate(LAYOUT)
        assert got["wide"] == [], (name, width, got["wide"])
        if width == 1280:
            # one parameter a line fits the text column with no wrapping
            assert got["unwrapped"] == [], (name, got["unwrapped"])
        assert got["apart"], (name, width)
        # one row of navigation (56 px; a wrapped bar doubles)
        assert got["nav"] < 80, (name, width, got["nav"])
        signatures += got["signatures"]
    assert signatures > 500
    if width == 1280:
        t.page.goto(served + "record-coordinates.html")
        shot = tmp_path / "record-coordinates-1280.png"
        t.page.screenshot(path=str(shot))
        assert shot.stat().st_size > 10_000
    assert t.failed == []


def test_the_page_for_a_missing_address_loads_whole_from_a_file(site, tab):
    t = tab()
    t.page.goto((site / "404.html").as_uri())
    t.page.wait_for_load_state("load")
    assert "404" in t.page.locator("h1").inner_text()
    links = t.page.eval_on_selector_all("a[href]", "a => a.map(e => e.href)")
    local = [u for u in links if u.startswith("file:")]
    assert len(local) > 20
    broken = [u for u in local if not Path(urllib.parse.urlsplit(u).path).exists()]
    assert broken == []
    assert t.failed == []
