"""Writes the API reference's pages (Markdown, for MkDocs) from the built
stub, whose signatures and docstrings come from the rows and
src/api_docs.py: one page per domain, one per record with its members and
their accessors, the first script and the how-to pages of docs/howto, an
index and the page on ownership and lifetimes; beside them the site's
configuration, which loads nothing from the network.

    make_docs.py STUB OUTPUT_DIR
"""
import ast
import html
import json
import re
import shutil
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.dont_write_bytecode = True
sys.path.insert(0, str(ROOT / "src"))
sys.path.insert(0, str(ROOT / "tools"))
import api_docs  # noqa: E402
import make_stub  # noqa: E402
import record_layouts  # noqa: E402

HOWTO = ROOT / "docs" / "howto"

OWNERSHIP = """# Ownership and lifetimes

**Handles never own.** Every handle the module returns carries a pointer
and its kind, nothing more: dropping the handle frees nothing, and the
record is not kept alive by it. A record made by a `_new` function lives
until its own free function (`zrv_model_free`, `zrv_alignment_free`, ...;
for files `zrv_file_close`) is called, whatever becomes of its handles.

**Who frees what.** The caller frees each record it made, once, with the
free function of its kind. Handles that a member getter returns (a model's
coordinates, an alignment's sequences, the arrays inside them) point into
their parent record: they are never freed on their own and are valid only
while the parent lives. Strings and tuples a function returns are Python
objects of their own: the module has already freed or left to the core
whatever C memory they came from.

**A double free, or a freed record used.** The module does not detect
either: after a free, every handle to the record or into it is dangling,
and passing one to any function is undefined behaviour (a crash at best).
Keep one owner of each record in your code and drop its handles when it
frees the record.

**Script objects are stored, not referenced.** The `scriptobj` given to a
constructor (`zrv_model_new(scriptobj)`, ...) is kept by the core as a bare
address and passed back to callbacks as it is; the module takes no
reference. The caller must keep that object alive as long as the record.

**Callables and file objects are referenced.** A callback registered with
a release function (log function, energy terms, similarity functions,
optimizer actions) is referenced until the core releases it (replaced,
deleted, or its record freed); user features and forms keep their
callables for the rest of the process. A file made by
`zrv_file_open_python` references the object's `read`, `readline` and
`write` methods until `zrv_file_close`.

**The interpreter lock is held through every core call.** No function
releases it: the core's work and every callback it makes run on the calling
thread, and threads do not run core work in parallel. For parallel work use
processes, each with records of its own.

**Ctrl-C is seen only when Python code runs.** A long core call (an
alignment, an optimisation) is not interrupted by a signal; the
KeyboardInterrupt arrives at the next Python code: a callback, a file
method, or the return of the call. A callback that raises makes the core
call fail with that exception.

**Errors.** A wrong argument raises before the core is called, and the
exception carries a note naming the parameter, its position among the
Python arguments and what was given; a core failure raises the class its
error code maps to (`FileFormatError`, `SequenceMismatchError`,
`ValueError`, ...) with the core's message.
"""

INDEX = """# _zorvane API reference

The module's functions grouped by domain, with their signatures as type
checkers see them (the stub `_zorvane-stubs`) and what each does; the
members of each record with the functions that read and write them.

## Guides

- [Ownership and lifetimes](ownership.md)
{guides}

## Functions by domain

{domains}

## Records

{records}

Handle classes such as `ModelHandle` exist for type checkers only; at run
time every handle is a `SwigPyObject`. So do the result classes such as
`SuperposeResult`: at run time a result of several items is a list, and
the class gives each literal position its item's type (`fit[1]` a float),
an unpacked or iterated item the loose type. Annotations naming either
need `from __future__ import annotations`.

The site loads nothing from the network; its search runs where the site
is served, for example with `python -m http.server -d build/docs/site`.
"""


def functions(stub):
    """{name: its FunctionDef} of the stub's functions."""
    tree = ast.parse(Path(stub).read_text())
    return {node.name: node for node in tree.body
            if isinstance(node, ast.FunctionDef) and not node.name.startswith("_")}


def handle_class(record):
    """CoordinatesHandle for zrv_coordinates, as the stub names it."""
    return make_stub.class_name(f"struct {record} *")


def record_page(record):
    return f"record-{record[len('zrv_'):].replace('_', '-')}.md"


def record_title(record):
    return record[len("zrv_"):].replace("_", " ").capitalize()


def accessors(names):
    """{record: {member: {"get": name, "set": name}}} for every function
    named zrv_<record>_<member>_get or _set of a member the record's layout
    has; the longest record name that fits wins (md_optimizer, not md)."""
    out = {}
    for name in sorted(names):
        m = re.fullmatch(r"(zrv_\w+)_(get|set)", name)
        if not m:
            continue
        best = None
        for record, members in record_layouts.RECORDS.items():
            member = m.group(1)[len(record) + 1:]
            if (m.group(1).startswith(record + "_") and member in dict(members)
                    and (best is None or len(record) > len(best[0]))):
                best = record, member
        if best:
            out.setdefault(best[0], {}).setdefault(best[1], {})[m.group(2)] = name
    return out


def signature(name, node, class_pages):
    """The function's signature as an HTML block, one parameter a line,
    each record's handle class a link to the record's page."""
    a = node.args
    params = [f"{p.arg}: {ast.unparse(p.annotation)}" for p in a.posonlyargs]
    if a.posonlyargs:
        params.append("/")
    params += [f"{p.arg}: {ast.unparse(p.annotation)}" for p in a.args]
    ret = ast.unparse(node.returns)
    if params:
        text = f"def {name}(\n" + "".join(f"    {p},\n" for p in params) + f") -> {ret}"
    else:
        text = f"def {name}() -> {ret}"

    def link(m):
        page = class_pages.get(m.group(0))
        if not page:
            return m.group(0)
        return f'<a href="{page[:-len(".md")]}.html">{m.group(0)}</a>'

    body = re.sub(r"\b[A-Z]\w*Handle\b", link, html.escape(text, quote=False))
    return f'<pre class="signature"><code>{body}</code></pre>'


SECTIONS = ("Arguments:", "Returns:", "Raises:", "Ownership:", "Units:")


def markdown(doc):
    """A docstring as Markdown: each section its own paragraph, the
    numbered result items a list."""
    out = []
    for line in doc.splitlines():
        if line.startswith(SECTIONS):
            out.append("")
        m = re.match(r"\s+(\d+) (\w+): (.*)", line)
        if m:
            if out and not out[-1].startswith("- "):
                out.append("")
            line = f"- {m.group(1)} **{m.group(2)}**: {m.group(3)}"
        elif line.startswith("    ") and out and out[-1].startswith("- "):
            out[-1] += " " + line.strip()
            continue
        out.append(line)
    return "\n".join(out)


NAME = re.compile(r"`((?:zrv_|SWIG_)\w+)(\([^`]*\))?`|(?<![\w`\[/#.])((?:zrv_|SWIG_)\w+)\b(?!`)"
                  r"|`([A-Z]\w*Handle)`")


def linked(text, here, targets):
    """Running text with every function name (in backticks or bare) and
    every record's handle class in backticks a link to its entry; code
    blocks are left as they are."""
    out, fenced = [], False

    def sub(m):
        name = m.group(1) or m.group(3) or m.group(4)
        target = targets.get(name)
        if not target:
            return m.group(0)
        page, anchor = target
        if page == here and not anchor:
            return m.group(0)
        href = (f"#{anchor}" if page == here else f"{page}#{anchor}") if anchor else page
        shown = m.group(0) if not m.group(3) else f"`{name}`"
        return f"[{shown}]({href})"

    pre = False
    for line in text.splitlines():
        if line.startswith("```"):
            fenced = not fenced
        pre = pre or line.startswith("<pre")
        # code, headings (their anchors are the names) and signatures stay
        if fenced or pre or line.startswith(("```", "    ", "#")):
            pre = pre and "</pre>" not in line
            out.append(line)
            continue
        # code spans other than a name stay as they are
        parts = re.split(r"(`[^`]*`)", line)
        for i, part in enumerate(parts):
            if part.startswith("`") and not NAME.fullmatch(part):
                continue
            parts[i] = NAME.sub(sub, part)
        out.append("".join(parts))
    return "\n".join(out) + ("\n" if text.endswith("\n") else "")


def slug(title):
    return "".join(c if c.isalnum() else "-" for c in title.lower()).strip("-")


def entry(name, funcs, class_pages):
    return (f"## {name}\n\n{signature(name, funcs[name], class_pages)}\n\n"
            f"{markdown(ast.get_docstring(funcs[name]) or '')}\n")


def record_text(record, members, access, funcs, class_pages, views_page):
    """A record's page: its members with their C types and accessors, the
    functions that make and take its handles, then each accessor's entry."""
    cls = handle_class(record)
    lines = [f"# {record_title(record)} record\n",
             f"`struct {record}`, reached through a `{cls}`. Its members in order, with "
             "the functions that read and write them (a handle an accessor returns points "
             "into this record and is valid while the record lives):\n",
             f"{api_docs.PAGE_NOTE}\n",
             "| Member | C type | Read | Write |", "|---|---|---|---|"]
    for member, ctype in members:
        nested = re.fullmatch(r"struct (zrv_\w+)", ctype)
        if nested and nested.group(1) in record_layouts.RECORDS:
            shown = f"[`{ctype}`]({record_page(nested.group(1))})"
        elif nested and nested.group(1) in record_layouts.DESCRIPTOR_RANKS and views_page:
            # an array descriptor: its elements are read by the array views
            shown = f"[`{ctype}`]({views_page})"
        else:
            shown = f"`{ctype}`"
        get = access.get(member, {}).get("get")
        put = access.get(member, {}).get("set")
        lines.append(f"| `{member}` | {shown} | {f'`{get}`' if get else '-'} | "
                     f"{f'`{put}`' if put else '-'} |")
    own = {n for m in access.values() for n in m.values()}
    made = sorted(n for n, f in funcs.items() if n not in own
                  and re.search(rf"\b{cls}\b", ast.unparse(f.returns)))
    taken = sorted(n for n, f in funcs.items() if n not in own
                   and any(re.search(rf"\b{cls}\b", ast.unparse(p.annotation))
                           for p in f.args.posonlyargs + f.args.args))
    if made:
        lines.append("\nReturned by: " + ", ".join(f"`{n}`" for n in made) + ".")
    if taken:
        lines.append("\nTaken by: " + ", ".join(f"`{n}`" for n in taken) + ".")
    lines.append("")
    for member, _ in members:
        for op in ("get", "set"):
            name = access.get(member, {}).get(op)
            if name:
                lines.append(entry(name, funcs, class_pages))
    return "\n".join(lines)


CSS = """\
/* Signatures wrap rather than overflow where a line is still too long. */
pre.signature { white-space: pre-wrap; overflow-wrap: anywhere; }
/* Function names in the contents fit the sidebar, and wrap inside it
   where one is still too long. */
.bs-sidebar .nav > li > a { font-size: 0.85rem; padding: 3px 14px; overflow-wrap: anywhere; }
/* A link's underline would hide the underscores of a name in code. */
a:has(> code) { text-decoration: none; }
/* Below the wide layout the contents go above the text, not beside it. */
@media (max-width: 991.98px) {
  [role="main"], .col-md-3 { flex: 0 0 100%; max-width: 100%; }
  .bs-sidebar.affix { position: static; }
  .bs-sidebar.card { max-height: none; }
}
"""


# The built-in theme, less its footer's link to the builder's web site; the
# page for a missing address with a way back.
THEME = {
    "main.html": '{% extends "base.html" %}\n{%- block footer %}{%- endblock %}\n',
    "404.html": """{% extends "main.html" %}
{% block content %}
<h1 id="404-page-not-found">404</h1>
<p><strong>Page not found.</strong> The <a href="index.html">overview</a> lists every
page; the search finds a function by name.</p>
{% endblock %}
""",
}


def howtos():
    """[(file, title)] of the how-to pages, in their files' order."""
    out = []
    for path in sorted(HOWTO.glob("*.md")):
        title = next(line[2:].strip() for line in path.read_text().splitlines()
                     if line.startswith("# "))
        out.append((path, title))
    return out


def main(stub, output):
    out = Path(output)
    if out.exists():
        shutil.rmtree(out)
    out.mkdir(parents=True)
    funcs = functions(stub)
    access = accessors(funcs)
    on_records = {n for members in access.values() for m in members.values() for n in m.values()}
    groups = {t: [n for n in names if n not in on_records]
              for t, names in api_docs.domains(set(funcs)).items()}
    groups = {t: names for t, names in groups.items() if names}
    # alphabetical, to be found by name
    records = sorted(record_layouts.RECORDS, key=record_title)
    class_pages = {handle_class(r): record_page(r) for r in records}
    # where each name is documented: (page, anchor)
    targets = {n: (f"{slug(t)}.md", n.lower()) for t, names in groups.items() for n in names}
    targets.update({n: (record_page(r), n.lower()) for r, members in access.items()
                    for m in members.values() for n in m.values()})
    targets.update({cls: (page, None) for cls, page in class_pages.items()})
    pages = {}
    for title, names in groups.items():
        parts = [f"# {title}\n", f"{api_docs.PAGE_NOTE}\n"] + [entry(n, funcs, class_pages)
                                                             for n in names]
        pages[f"{slug(title)}.md"] = "\n".join(parts)
    for r in records:
        views = next((f"{slug(t)}.md" for t in groups if t == "Array views"), None)
        pages[record_page(r)] = record_text(r, record_layouts.RECORDS[r], access.get(r, {}),
                                            funcs, class_pages, views)
    guides = [("A first script", "first-script.md")]
    pages["first-script.md"] = (ROOT / "docs" / "first-script.md").read_text()
    for path, title in howtos():
        page = f"howto-{path.stem}.md"
        # the pages link each other and the first script as files of docs/;
        # in the site all pages lie side by side
        text = re.sub(r"\]\((\d+-[\w-]+\.md)", r"](howto-\1", path.read_text())
        pages[page] = text.replace("](../first-script.md", "](first-script.md")
        guides.append((title, page))
    pages["ownership.md"] = OWNERSHIP
    pages["index.md"] = INDEX.format(
        guides="\n".join(f"- [{t}]({p})" for t, p in guides),
        domains="\n".join(f"- [{t}]({slug(t)}.md)" for t in groups),
        records="\n".join(f"- [{record_title(r)}]({record_page(r)}): `struct {r}`"
                          for r in records))
    for page, text in pages.items():
        (out / page).write_text(linked(text, page, targets), encoding="utf-8")
    (out / "extra.css").write_text(CSS, encoding="utf-8")
    theme = out.parent / "theme"
    theme.mkdir(exist_ok=True)
    for name, text in THEME.items():
        (theme / name).write_text(text, encoding="utf-8")

    def section(items):
        # titles quoted as JSON strings, which YAML reads as they are
        return "\n".join(f"      - {json.dumps(t)}: {p}" for t, p in items)

    nav = "\n".join([
        "nav:", "  - Overview: index.md",
        "  - Guides:", section([("Ownership and lifetimes", "ownership.md")] + guides),
        "  - Functions:", section([(t, f"{slug(t)}.md") for t in groups]),
        "  - Records:", section([(record_title(r), record_page(r)) for r in records])])
    (out.parent / "mkdocs.yml").write_text(
        f"site_name: _zorvane API reference\ndocs_dir: {out.name}\nsite_dir: site\n"
        "use_directory_urls: false\n"
        # the built-in theme with its highlighting off loads nothing from a CDN
        "theme:\n  name: mkdocs\n  custom_dir: theme\n  highlightjs: false\n"
        "  navigation_depth: 2\n"
        "extra_css:\n  - extra.css\n"
        f"hooks:\n  - {json.dumps(str(ROOT / 'tools' / 'docs_hooks.py'))}\n"
        f"{nav}\n", encoding="utf-8")


if __name__ == "__main__":
    main(*sys.argv[1:])
