"""Writes the API reference's pages (Markdown, for MkDocs) from the built
stub, whose signatures and docstrings come from the rows and
src/api_docs.py: one page per domain, an index and the page on ownership
and lifetimes.

    make_docs.py STUB OUTPUT_DIR
"""
import ast
import json
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.dont_write_bytecode = True
sys.path.insert(0, str(ROOT / "src"))
import api_docs  # noqa: E402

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
checkers see them (the stub `_zorvane-stubs`) and what each does.

- [Ownership and lifetimes](ownership.md)
{domains}

Handle classes such as `ModelHandle` exist for type checkers only; at run
time every handle is a `SwigPyObject`. Annotations naming them need
`from __future__ import annotations`.
"""


def functions(stub):
    """{name: (signature, docstring)} of the stub's functions."""
    tree = ast.parse(Path(stub).read_text())
    out = {}
    for node in tree.body:
        if isinstance(node, ast.FunctionDef) and node.name.startswith("zrv_"):
            sig = f"def {node.name}({ast.unparse(node.args)}) -> {ast.unparse(node.returns)}"
            out[node.name] = (sig, ast.get_docstring(node) or "")
    return out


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


def slug(title):
    return "".join(c if c.isalnum() else "-" for c in title.lower()).strip("-")


def main(stub, output):
    out = Path(output)
    out.mkdir(parents=True, exist_ok=True)
    funcs = functions(stub)
    groups = api_docs.domains(set(funcs))
    links = []
    for title, names in groups.items():
        page = f"{slug(title)}.md"
        links.append(f"- [{title}]({page})")
        parts = [f"# {title}\n", f"{api_docs.PAGE_NOTE}\n"]
        for name in names:
            sig, doc = funcs[name]
            parts.append(f"## {name}\n\n```python\n{sig}\n```\n\n{markdown(doc)}\n")
        (out / page).write_text("\n".join(parts), encoding="utf-8")
    (out / "ownership.md").write_text(OWNERSHIP, encoding="utf-8")
    (out / "index.md").write_text(INDEX.format(domains="\n".join(links)), encoding="utf-8")
    # titles quoted as JSON strings, which YAML reads as they are
    nav = "\n".join(['  - "Ownership and lifetimes": ownership.md'] +
                    [f"  - {json.dumps(t)}: {slug(t)}.md" for t in groups])
    (out.parent / "mkdocs.yml").write_text(
        f"site_name: _zorvane API reference\ndocs_dir: {out.name}\nsite_dir: site\n"
        f"use_directory_urls: false\nnav:\n  - Overview: index.md\n{nav}\n",
        encoding="utf-8")


if __name__ == "__main__":
    main(*sys.argv[1:])
