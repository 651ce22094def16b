"""The contract headers rewritten the way another team might write the same
interface: the same functions and records with the same C types, in other
files and in other styles.

    python tests/foreign_headers.py OUTPUT_DIR [--umbrella guarded|subdir]
                                   [--namespace] [--c-spellings] [--c-only]

The records and everything else that is not a function declaration go into
TYPES, with typedef names for the records; the functions are dealt out over
three files of three styles (see STYLES), some declared twice or in two
files, beside functions the module does not know.

The files may be laid out as vendors do: behind an umbrella header, guarded
so that it alone can be included, or with the parts in a subdirectory; in a
namespaced folder (OUTPUT_DIR/zorvane/) naming each other <zorvane/x.h>;
with bare C99 restrict in the third part's prototypes and C11's other
spellings C++ lacks beside them; with a helper that compiles as C only.
"""
import argparse
import pathlib
import re
import sys

# Run as a script by make, it leaves no bytecode in the tree.
sys.dont_write_bytecode = True
ROOT = pathlib.Path(__file__).resolve().parents[1]
CONTRACT = ROOT / "include"
sys.path.insert(0, str(ROOT / "tools"))

import c_headers  # noqa: E402

TYPES = "libzorvane-types.h"
PARTS = ("libzorvane-core.h", "zv_api_more.h", "zvapi3.h")
# Declared beside the contract's functions; the module calls neither.
UNKNOWN = ["int zrv_future_feature(ZrvModel const *mdl, double weight);",
           "void zorvane_internal_reset(void);"]
# How many of the first part's functions the third declares again.
REDECLARED = 12

# The vendor layouts.
UMBRELLA = "zorvane.h"
NAMESPACE = "zorvane"
SUBDIR = "zorvane"
INSIDE = "ZORVANE_H_INSIDE"
ONLY_THROUGH_UMBRELLA = (f"#if !defined({INSIDE})\n"
                         f'#error "Only <{UMBRELLA}> can be included directly."\n#endif\n')
# What else a header written for C may spell so in its declarations; the
# module uses none of these.
C_SPELLINGS = """_Static_assert(sizeof(gboolean) == 4, "gboolean is 32 bits");
struct zrv_vendor_aligned { _Alignas(16) int first; _Bool flag; };
_Static_assert(_Alignof(struct zrv_vendor_aligned) == 16, "aligned");
_Noreturn void zrv_vendor_abort(const char *restrict why);
_Bool zrv_vendor_flag(void);
extern _Thread_local int zrv_vendor_errno;
"""
# Valid C, but C++ converts no void * implicitly.
C_ONLY_HELPER = "static inline int *zrv_helper_ints(void *block) { return block; }\n"

CXX_OPEN = '#ifdef __cplusplus\nextern "C" {\n#endif\n'
CXX_CLOSE = "#ifdef __cplusplus\n}\n#endif\n"


def typedef_name(tag):
    """ZrvFloat1Array for zrv_float1_array."""
    return "".join(part.capitalize() for part in tag.split("_"))


def in_include_order(paths):
    """The headers, each after those it includes."""
    by_name = {p.relative_to(CONTRACT).as_posix(): p for p in paths}
    done, order = set(), []

    def visit(name):
        if name in done:
            return
        done.add(name)
        for dep in re.findall(r'#include "([^"]+)"', by_name[name].read_text()):
            visit(dep)
        order.append(by_name[name])

    for name in sorted(by_name):
        visit(name)
    return order


def split_statements(code):
    """Top-level statements of code without preprocessor lines, each with
    the text before it (the contract's headers hold no function bodies)."""
    out, start, depth = [], 0, 0
    for i, ch in enumerate(code):
        if ch in "{(":
            depth += 1
        elif ch in "})":
            depth -= 1
        elif ch == ";" and depth == 0:
            out.append(code[start:i + 1])
            start = i + 1
    out.append(code[start:])
    return out


def is_function(statement):
    text = " ".join(statement.split()).rstrip(";")
    return not text.startswith("typedef") and c_headers.DECL.match(text) is not None


def without_functions(text):
    """A contract header's text less its comments, its C++ linkage, its
    includes of the contract's own headers and its function declarations."""
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    text = text.replace(CXX_OPEN, "").replace(CXX_CLOSE, "")
    text = re.sub(r'(?m)^#include "[^"]+"\n', "", text)
    lines, code, out = text.splitlines(keepends=True), [], []

    def flush():
        out.extend(s for s in split_statements("".join(code)) if not is_function(s))
        code.clear()

    for line in lines:
        if line.lstrip().startswith("#"):
            flush()
            out.append(line)
        else:
            code.append(line)
    flush()
    return "".join(out)


def use_typedef_names(text):
    # A struct used as a type, not one defined or declared.
    return re.sub(r"\bstruct (zrv_\w+)\b(?=\s*[\w*])", lambda m: typedef_name(m.group(1)), text)


def const_after(ctype):
    """char const * for const char *."""
    if not ctype.startswith("const "):
        return ctype
    rest = ctype[len("const "):]
    base = rest.rstrip(" *")
    return f"{base} const {rest[len(base):].strip()}".rstrip()


def style_glib(fn):
    """Export macro before, attribute macro after, no parameter names,
    const after the type."""
    params = ", ".join(const_after(p.type) for p in fn.params) or "void"
    return f"ZRV_EXPORT {const_after(fn.ret)} {fn.name}({params}) G_GNUC_NO_INSTRUMENT;\n"


def style_commented(fn):
    """extern, other parameter names, comments and line breaks inside."""
    params = ",\n    ".join(f"/* {p.name or 'unnamed'} */ {p.type} arg{i}"
                            for i, p in enumerate(fn.params)) or "void /* nothing */"
    return f"extern {fn.ret}\n/* the call */ {fn.name} (\n    {params}\n    );\n"


def style_plain(fn, restrict=False):
    """No linkage block, visibility attribute before, typedef names; with
    `restrict`, every pointer parameter restrict-qualified, as C99 spells it."""
    def ptype(p):
        return const_after(p.type) + (" restrict" if restrict and p.type.endswith("*") else "")
    params = ", ".join(use_typedef_names(f"{ptype(p)} {p.name or ''}_{i}")
                       for i, p in enumerate(fn.params)) or "void"
    ret = use_typedef_names(const_after(fn.ret))
    return f'__attribute__((visibility("default"))) {ret} {fn.name}({params});\n'


STYLES = (style_glib, style_commented, style_plain)
WRAPS = (("G_BEGIN_DECLS\n", "G_END_DECLS\n"), (CXX_OPEN, CXX_CLOSE), ("", ""))


def write(path, text):
    # Rewritten only when it changes, so that a build against an unchanged
    # set recompiles nothing.
    if not path.exists() or path.read_text() != text:
        path.write_text(text)


def rewrite(out, retype=None, umbrella=None, namespace=False, c_spellings=False, c_only=False):
    """Writes the rewritten headers under the directory `out` and returns the
    folder holding them (out/zorvane where `namespace`); `retype` maps a
    function to a C type for its first parameter other than the contract's.
    `umbrella`: "guarded" for an umbrella header that alone may be included,
    "subdir" for one including the parts from a subdirectory. `c_spellings`:
    bare restrict in the third part, C_SPELLINGS in TYPES."""
    out = pathlib.Path(out)
    folder = out / NAMESPACE if namespace else out
    parts_dir = folder / SUBDIR if umbrella == "subdir" else folder
    parts_dir.mkdir(parents=True, exist_ok=True)

    def named(name):
        """How the headers name each other's file `name`."""
        return f"<{NAMESPACE}/{name}>" if namespace else f'"{name}"'

    guard = ONLY_THROUGH_UMBRELLA if umbrella == "guarded" else ""
    headers = in_include_order(sorted(CONTRACT.rglob("*.h")))
    funcs = c_headers.parse([str(h) for h in headers])
    for name, ctype in (retype or {}).items():
        funcs[name].params[0].type = ctype
    rest = "".join(without_functions(h.read_text()) for h in headers)
    tags = sorted(set(re.findall(r"\bstruct (zrv_\w+)", rest)))
    typedefs = "".join(f"typedef struct {t} {typedef_name(t)};\n" for t in tags)
    helper = (C_SPELLINGS if c_spellings else "") + (C_ONLY_HELPER if c_only else "")
    write(parts_dir / TYPES,
        f"#ifndef LIBZORVANE_TYPES_H\n#define LIBZORVANE_TYPES_H\n{guard}#include <glib.h>\n"
        '#define ZRV_EXPORT __attribute__((visibility("default")))\n'
        f"G_BEGIN_DECLS\n{typedefs}{use_typedef_names(rest)}{helper}G_END_DECLS\n#endif\n")
    dealt = [list(funcs.values())[k::len(STYLES)] for k in range(len(STYLES))]
    dealt[2] = dealt[0][:REDECLARED] + dealt[2]
    for k, (part, style, (begin, end)) in enumerate(zip(PARTS, STYLES, WRAPS)):
        opts = {"restrict": True} if c_spellings and style is style_plain else {}
        decls = "".join(style(fn, **opts) for fn in dealt[k])
        if k == 1:  # the first of this part twice in the same file
            decls += style(dealt[k][0])
        if k == 2:
            decls += "".join(u + "\n" for u in UNKNOWN)
        write(parts_dir / part, f"#pragma once\n{guard}#include {named(TYPES)}\n{begin}{decls}{end}")
    if umbrella:
        inside = f"#define {INSIDE}\n" if umbrella == "guarded" else ""
        within = f"{SUBDIR}/" if umbrella == "subdir" else ""
        includes = "".join(f"#include {named(within + p)}\n" for p in (TYPES, *PARTS))
        write(folder / UMBRELLA, f"#ifndef ZORVANE_H\n#define ZORVANE_H\n{inside}{includes}"
              + (f"#undef {INSIDE}\n" if inside else "") + "#endif\n")
    return folder


def edit_record(out, record, edit):
    """Replaces a record's member lines in the rewritten headers (the folder
    rewrite returns) by edit(lines)."""
    path = pathlib.Path(out) / TYPES
    text = path.read_text()
    start = text.index(f"struct {record} {{")
    end = text.index("};", start)
    path.write_text(text[:start] + "".join(edit(text[start:end].splitlines(keepends=True)))
                    + text[end:])


def member_line(lines, member):
    return next(i for i, line in enumerate(lines) if re.search(rf"\b{member};", line))


def swap_members(out, record, first, second):
    def swap(lines):
        a, b = member_line(lines, first), member_line(lines, second)
        lines[a], lines[b] = lines[b], lines[a]
        return lines
    edit_record(out, record, swap)


def retype_member(out, record, member, ctype):
    def retype(lines):
        lines[member_line(lines, member)] = f"  {ctype} {member};\n"
        return lines
    edit_record(out, record, retype)


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--umbrella", choices=("guarded", "subdir"))
    ap.add_argument("--namespace", action="store_true")
    ap.add_argument("--c-spellings", action="store_true")
    ap.add_argument("--c-only", action="store_true")
    args = ap.parse_args()
    rewrite(args.out, umbrella=args.umbrella, namespace=args.namespace,
            c_spellings=args.c_spellings, c_only=args.c_only)
