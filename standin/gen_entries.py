#!/usr/bin/env python3
"""Writes the entry of every core function the headers declare, and the
declarations of the hand-written bodies that entries call.

An entry is the exported function itself. It counts the call, consumes a
scripted failure and keeps what the call passed for zrvdev_last_arg. Then it
runs the function's hand-written body (standin/*.cpp), if there is one, or else
the default behaviour: zeros (or the fill_outputs values) in the outputs,
scripted strings in the string slots, and a status of 1 after a scripted
failure, 0 otherwise. The default behaviour also stands in for a body
whenever test control decides the outcome: a scripted failure of a function
with a status, outputs being filled, strings being scripted. Bodies
therefore only behave; they count, record and script nothing.

A body is declared in bodies.h as standin::body::zrv_f, with the header's
parameters, and is defined as `R standin::body::zrv_f(...) { ... }`; one
whose name or parameters match no declaration does not compile. Entries
refer to bodies weakly, so a function without one has a null body.

    gen_entries.py --output entries.cpp --bodies bodies.h HEADER...
    gen_entries.py --check LIB --nm NM HEADER...   (every declared function
                                                    must be exported by LIB)
    gen_entries.py --table docs/standin.md HEADER... --sources standin/*.cpp
                                                   (what the stand-in models)
    gen_entries.py --refusals docs/standin-behaviour.md HEADER...
                                                   (what refuses a freed record)
"""

import argparse
import os
import re
import subprocess
import sys

# A build step leaves no bytecode in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))

import c_headers  # noqa: E402

# Output pointers that are caller-supplied buffers as long as an input
# parameter says. A header declares a fixed length in array syntax
# (`float out_rotation[9]`), but C++, which reads the headers too, has no
# array parameter sized by another, so these are named here; an entry that
# matches no declaration is an error. Any other output pointer to a number
# is a single value.
SIZED_BUFFERS = {
    ("zrv_feature_deriv", "out_dervx"): "indatm_len",
    ("zrv_feature_deriv", "out_dervy"): "indatm_len",
    ("zrv_feature_deriv", "out_dervz"): "indatm_len",
}

# Functions without a status whose failure is a NULL result: a scripted
# failure returns NULL instead of running the body.
NULL_FAILURES = {"zrv_file_open", "zrv_file_open_stream"}

# The error record's own functions: test control never fails them (a
# scripted failure would set the very record they hand out), and each must
# have a body.
COUNT_ONLY_PREFIXES = ("zrv_error_",)

INTEGRAL = {"int", "gboolean", "gint64", "unsigned int", "size_t", "long",
            "gint", "guint", "unsigned char"}
FLOATING = {"float", "double"}


def parse(paths):
    funcs = c_headers.parse(paths, prefix="zrv")
    for fn in funcs.values():
        unnamed = [p.index + 1 for p in fn.params if not p.name]
        if unnamed:
            sys.exit(f"gen_entries: {fn.name}: parameter {unnamed[0]} has no name")
        for p in fn.params:
            p.kind = "input"
    return funcs


def classify(fn):
    byname = {p.name: p for p in fn.params if p.name}
    for p in fn.params:
        if p.name == "ierr" and p.base == "int" and p.stars == 1:
            p.kind = "status"
    for i, p in enumerate(fn.params):
        if not (p.name or "").startswith("out_"):
            continue
        if p.stars == 2 and p.base in INTEGRAL | FLOATING:
            p.kind = "array"
            cnt = byname.get(p.name + "_len")
            if cnt is None and i + 1 < len(fn.params):
                nxt = fn.params[i + 1]
                if nxt.base == "int" and nxt.stars == 1 and nxt.name:
                    cnt = nxt
            if cnt is not None:
                cnt.kind = "count"
            p.count = cnt
        elif p.stars == 2 and p.base == "char":
            p.kind = "string"
        elif p.stars == 2 and p.base == "const char":
            p.kind = "kept_string"
    for p in fn.params:
        if not (p.name or "").startswith("out_") or p.kind != "input":
            continue
        if p.stars == 1 and p.base in INTEGRAL | FLOATING:
            length = p.length or SIZED_BUFFERS.get((fn.name, p.name))
            if length is None:
                p.kind = "scalar"
            else:
                p.kind = "buffer"
                p.length = length
        else:
            print(f"gen_entries: {fn.name}: output {p.name} of type "
                  f"'{p.type}' is left alone", file=sys.stderr)


def result_kind(fn):
    if fn.ret_base == "void" and fn.ret_stars == 0:
        return "void"
    if fn.ret_stars == 1 and fn.ret_base == "char":
        return "string"
    if fn.ret_stars == 1 and fn.ret_base == "const char":
        return "kept_string"
    if fn.ret_stars:
        return "pointer"
    if fn.ret_base == "gboolean":
        return "bool"
    if fn.ret_base in INTEGRAL | FLOATING:
        return "number"
    return "other"


def record_inputs(fn):
    """Statements that keep what each input parameter passed, for tests."""
    lines = []
    by_name = {p.name: p for p in fn.params}
    for p in fn.params:
        if p.kind != "input":
            continue
        pos = p.index + 1
        count = by_name.get(p.name + "_len")
        width = by_name.get(p.name + "_width")
        # the elements an array parameter declares (the entries, for a block)
        fixed = p.length
        if p.stars == 0 and p.base in INTEGRAL | FLOATING:
            lines.append(f"standin::record(site, {pos}, &{p.name}, sizeof {p.name});")
        elif p.stars == 1 and p.base == "const char" and width:
            entries = count.name if count else (fixed or 1)
            lines.append(f"standin::record_block(site, {pos}, {p.name}, "
                         f"long({width.name}) * {entries});")
        elif p.stars == 1 and p.base == "const char":
            lines.append(f"standin::record_string(site, {pos}, {p.name});")
        elif p.stars == 1 and p.base.startswith("const ") and (count or fixed):
            n = count.name if count else fixed
            lines.append(f"standin::record_block(site, {pos}, {p.name}, "
                         f"sizeof *{p.name} * {n});")
        elif p.stars == 2 and p.base == "char":
            lines.append(f"standin::record_list(site, {pos}, {p.name});")
        elif p.stars >= 1:
            lines.append(f"standin::record_pointer(site, {pos}, {p.name});")
    return lines


class Shape:
    """What test control can script for a function's calls."""

    def __init__(self, fn):
        self.kind = result_kind(fn)
        self.status = any(p.kind == "status" for p in fn.params)
        self.null_failure = fn.name in NULL_FAILURES
        self.fills = (any(p.kind in ("scalar", "array", "buffer") for p in fn.params)
                      or self.kind in ("number", "bool"))
        self.slots = [p for p in fn.params if p.kind in ("string", "kept_string")]
        self.string_result = self.kind in ("string", "kept_string") and not self.slots
        self.strings = bool(self.slots) or self.string_result

    def scripted(self):
        """Conditions under which test control, not the body, decides a call."""
        return ([c for c, on in (("failed", self.status or self.null_failure),
                                 ("site.filled", self.fills),
                                 ("site.strings", self.strings)) if on])


def default_behaviour(fn, shape, refused=False):
    """The statements of a call that no body plays; refused, those of a call
    refused without a way to report it: empty outputs and nothing else."""
    lines = []
    kind = shape.kind
    if shape.fills:
        lines.append("[[maybe_unused]] constexpr bool fill = false;" if refused
                     else "const bool fill = site.filled;")
    scalar_k = array_k = 0
    for p in fn.params:
        if p.kind == "scalar":
            one = f"{scalar_k + 1}.5" if p.base in FLOATING else f"{scalar_k + 1}"
            lines.append(f"if ({p.name}) *{p.name} = fill ? {one} : 0;")
            scalar_k += 1
        elif p.kind == "array":
            cnt = p.count.name if p.count else "nullptr"
            if p.count:
                lines.append(f"if ({cnt}) *{cnt} = 0;")
            lines.append(f"if (fill) standin::fill_array({p.name}, {cnt}, {array_k});")
            array_k += 1
        elif p.kind == "buffer":
            lines.append(f"standin::fill_buffer({p.name}, {p.length}, {array_k}, fill);")
            array_k += 1
    if refused:
        lines += [f"if ({p.name}) *{p.name} = nullptr;" for p in shape.slots]
        if kind in ("number", "bool"):
            lines.append("return 0;")
        elif kind != "void":
            lines.append("return {};")
        else:
            lines.append("return;")
        return lines
    if shape.strings:
        lines.append("auto strings = standin::take_strings(site);")
    if shape.slots:
        lines.append("if (strings) {")
        for p, which in zip(shape.slots, ("first", "second")):
            copy = "dup" if p.kind == "string" else "keep"
            lines.append(f"  if ({p.name}) *{p.name} = standin::{copy}(strings->{which});")
        lines.append("}")
    if shape.status:
        lines.append("if (ierr) *ierr = failed ? 1 : 0;")
    if shape.string_result:
        copy = "dup" if kind == "string" else "keep"
        lines.append(f"if (strings) return standin::{copy}(strings->first);")
    if kind == "number":
        lines.append("return failed || !fill ? 0 : 100;")
    elif kind == "bool":
        lines.append("return failed || !fill ? FALSE : TRUE;")
    elif kind != "void":
        lines.append("return {};")
    return lines


# Records of these kinds are their optimiser records' first members, at
# the same address: they are held as those records are.
RECORD_MEMBERS = {"optimizer"}


def record_kinds(funcs):
    """The kinds of record a _new function makes and a _free function frees."""
    kinds = {name[len("zrv_"):-len("_new")] for name in funcs
             if name.startswith("zrv_") and name.endswith("_new")}
    return {k for k in kinds if f"zrv_{k}_free" in funcs} | RECORD_MEMBERS


def record_params(fn, kinds):
    """What a call is given as records: a statement making each parameter
    that points to a record a standin::records::given, of its kind, or,
    for a record reached through another (a model's restraints, a
    record's embedded members), as lying within that other."""
    given = []
    for p in fn.params:
        base = p.base.removeprefix("const ")
        if p.stars != 1 or not base.startswith("struct zrv_"):
            continue
        kind = base.removeprefix("struct zrv_")
        if kind in kinds:
            given.append(f"standin::records::record({p.name})")
        elif not unheld(kind):
            given.append(f"standin::records::within({p.name})")
    return given


# Records never held: files have lifetimes of their own, and a descriptor
# of a freed record is empty, which its element functions read as such.
def unheld(kind):
    return kind == "file" or kind.endswith("_array")


def releases(fn):
    """The release functions a call is handed, each with its data: a
    registration the stand-in does not keep is released at once."""
    names = {p.name for p in fn.params}
    return [(p.name, p.name[:-len("_free")] + "_data") for p in fn.params
            if p.base == "cb_free" and p.stars == 0 and p.name.endswith("_free")
            and p.name[:-len("_free")] + "_data" in names]


def release_lines(fn):
    return [f"if ({f}) {f}({d});" for f, d in releases(fn)]


def signature(fn):
    ret = fn.ret if fn.ret.endswith("*") else fn.ret + " "
    params = ", ".join(p.decl() for p in fn.params) or "void"
    return f"{ret}{fn.name}({params})"


def emit_entry(fn, index, kinds):
    shape = Shape(fn)
    body = f"standin::body::{fn.name}"
    call = f"{body}({', '.join(p.name for p in fn.params)})"
    lines = [f"standin::Site &site = site_table[{index}];"]
    kind = fn.name[len("zrv_"):]
    frees = kind.endswith("_free") and kind[:-len("_free")] in kinds
    held = [] if frees else record_params(fn, kinds)
    if fn.name.startswith(COUNT_ONLY_PREFIXES):
        lines += ["standin::count(site);", *record_inputs(fn), f"return {call};"]
    else:
        conds = shape.scripted()
        uses_failed = shape.status or shape.null_failure or shape.kind in ("number", "bool")
        refused = []
        if held:
            report = "true" if shape.status else "false"
            lines.append(f"static_assert({len(held)} <= standin::holding::most);")
            lines.append(f"const standin::holding held(site.name, {report}, "
                         f"{{{', '.join(held)}}});")
            refused = ["held.ok"]
        lines.append(("const bool failed = " if uses_failed else "")
                     + "standin::enter(site)"
                     + (" || !held.ok" if held and shape.status else "") + ";")
        lines += record_inputs(fn)
        if held and not shape.status:
            # Refused with no way to report it: nothing done, nothing pending,
            # what it was handed released.
            lines.append("if (!held.ok) {")
            lines += [f"  {l}" for l in release_lines(fn)
                      + default_behaviour(fn, shape, refused=True)]
            lines.append("}")
        if frees:
            lines.append(f"if (!standin::records::may_free(site.name, {fn.params[0].name})) "
                         "return;")
        lines.append(f"if ({' && '.join([body] + refused + ['!' + c for c in conds])}) {{")
        if shape.status:
            lines.append("  if (ierr) *ierr = 0;")
        lines += [f"  return {call};", "}"]
        lines.append(f"if (!{body}) standin::defaulted(site);")
        # A call no body plays keeps nothing it was handed.
        lines += release_lines(fn)
        lines += default_behaviour(fn, shape)
    return ("ZRV_ENTRY " + signature(fn) + "\n{\n"
            + "".join(f"  {l}\n" for l in lines) + "}\n")


def emit_body(fn):
    required = fn.name.startswith(COUNT_ONLY_PREFIXES)
    attr = "STANDIN_REQUIRED_BODY" if required else "STANDIN_BODY"
    return f"{attr} {signature(fn)};\n"


def generate(headers, output, bodies):
    funcs = parse(headers)
    known = {(f.name, p.name) for f in funcs.values() for p in f.params}
    stale = [k for k in SIZED_BUFFERS if k not in known]
    if stale:
        sys.exit(f"gen_entries: buffer entries match no declaration: {stale}")
    ordered = sorted(funcs.values(), key=lambda f: f.name)
    for fn in ordered:
        classify(fn)
    kinds = record_kinds(funcs)
    names = sorted(os.path.basename(h) for h in headers)
    write(bodies, [
        "//\n",
        "// The hand-written bodies that the entries of entries.cpp call. A body\n",
        "// is defined as\n",
        "//   R standin::body::zrv_f(<the header's parameters>) { ... }\n",
        "// Inside it, zrv_g names the body of zrv_g: core functions are called\n",
        "// as ::zrv_g, through their entries.\n",
        "#pragma once\n\n",
        "#include <glib.h>\n\n",
        *[f'#include "{n}"\n' for n in names],
        "\n// Entries refer to optional bodies weakly: a missing one is null there.\n",
        "#ifndef STANDIN_BODY\n",
        '#define STANDIN_BODY __attribute__((visibility("hidden")))\n',
        "#endif\n",
        '#define STANDIN_REQUIRED_BODY __attribute__((visibility("hidden")))\n\n',
        "namespace standin::body {\n\n",
        *[emit_body(fn) for fn in ordered],
        "\n}  // namespace standin::body\n",
    ])
    write(output, [
        '#define STANDIN_BODY __attribute__((weak, visibility("hidden")))\n',
        '#include "standin.h"\n\n',
        '#define ZRV_ENTRY extern "C" __attribute__((visibility("default")))\n\n',
        "namespace {\n\n",
        "// By name, as standin::sites() promises.\n",
        "standin::Site site_table[] = {\n",
        *[f'    standin::Site("{fn.name}"),\n' for fn in ordered],
        "};\n\n",
        "}  // namespace\n\n",
        "std::span<standin::Site> standin::sites() { return site_table; }\n\n",
        *[emit_entry(fn, i, kinds) + "\n" for i, fn in enumerate(ordered)],
    ])


def write(path, parts):
    with open(path, "w", encoding="utf-8") as f:
        f.write(f"// Generated by {os.path.basename(__file__)} from the public headers; "
                "do not edit.\n")
        f.write("".join(parts))


# A body's definition, and what marks one that refuses every call.
BODY_DEFINITION = re.compile(r"^(?:[^\s/#].*?\b)?standin::body::(zrv_\w+)\s*\(", re.M)
REFUSAL = "standin::refuse("

KINDS = {
    "modelled": "a hand-written body gives the function behaviour of its own",
    "default": "no body: zeros, empty outputs and a status of success; the first call "
               "logs a warning (log level 2) that the stand-in returns a default",
    "refused": "a body that fails every call with NotImplementedError",
}


def bodies(sources):
    """Each function with a body: the source file that defines it, and the
    text of the body up to its closing brace."""
    found = {}
    for path in sources:
        text = open(path, encoding="utf-8").read()
        for m in BODY_DEFINITION.finditer(text):
            start = text.index("{", m.end())
            depth, i = 0, start
            while True:
                depth += {"{": 1, "}": -1}.get(text[i], 0)
                if depth == 0:
                    break
                i += 1
            found[m[1]] = (os.path.basename(path), text[start:i + 1])
    return found


def kinds(funcs, found):
    """What the stand-in does for each declared function: (name, kind, file)."""
    rows = []
    for name in sorted(funcs):
        if name not in found:
            rows.append((name, "default", ""))
        else:
            where, body = found[name]
            rows.append((name, "refused" if REFUSAL in body else "modelled", where))
    return rows


def table(headers, sources, output):
    funcs = parse(headers)
    rows = kinds(funcs, bodies(sources))
    stray = sorted(set(bodies(sources)) - set(funcs))
    if stray:
        sys.exit(f"gen_entries: bodies of undeclared functions: {stray}")
    counts = {k: sum(1 for r in rows if r[1] == k) for k in KINDS}
    lines = [
        "# What the stand-in core models\n\n",
        "Generated by `standin/gen_entries.py --table` from the headers and the stand-in's\n",
        "sources; `tests/standin/test_standin_table.py` checks that it is current.\n\n",
        f"Of {len(rows)} core functions: " + ", ".join(f"{counts[k]} {k}" for k in KINDS)
        + ".\n\n",
        *[f"- {k}: {what}.\n" for k, what in KINDS.items()],
        "\n| Function | Stand-in | Body in |\n|---|---|---|\n",
        *[f"| `{name}` | {kind} | {f'`standin/{where}`' if where else ''} |\n"
          for name, kind, where in rows],
    ]
    with open(output, "w", encoding="utf-8") as f:
        f.write("".join(lines))


REFUSALS_BEGIN = "<!-- refusals: generated by standin/gen_entries.py --refusals -->\n"
REFUSALS_END = "<!-- end of refusals -->\n"


def refusal_table(headers):
    """The functions given records, by what a refusal of a freed one does."""
    funcs = parse(headers)
    for fn in funcs.values():
        classify(fn)
    kinds = record_kinds(funcs)
    cases = {"status": [], "free": [], "silent": []}
    for name, fn in sorted(funcs.items()):
        kind = name[len("zrv_"):]
        if kind.endswith("_free") and kind[:-len("_free")] in kinds:
            cases["free"].append(name)
        elif not name.startswith(COUNT_ONLY_PREFIXES) and record_params(fn, kinds):
            cases["status" if Shape(fn).status else "silent"].append(name)
    what = {
        "status": "a status (E): the call raises the `ValueError` \"zrv_f: a record it was "
                  "given has been freed\"",
        "free": "a `_free` (the error it leaves pending): the call raises \"zrv_f: no such "
                "record (freed already?)\", or \"... in use by a running call\"",
        "silent": "neither: the call does nothing, leaves no error pending, returns zeros "
                  "(None, 0, empty outputs) and releases each callable it was handed once",
    }
    lines = [REFUSALS_BEGIN, "\n| A function given a freed record, with | Functions |\n",
             "|---|---|\n"]
    for case, names in cases.items():
        listed = ", ".join(f"`{n}`" for n in names)
        lines.append(f"| {what[case]} ({len(names)}) | {listed} |\n")
    lines += ["\n", REFUSALS_END]
    return "".join(lines)


def write_refusals(headers, path):
    text = open(path, encoding="utf-8").read()
    start, end = text.find(REFUSALS_BEGIN), text.find(REFUSALS_END)
    if start < 0 or end < start:
        sys.exit(f"gen_entries: {path} has no refusals block to replace")
    text = text[:start] + refusal_table(headers) + text[end + len(REFUSALS_END):]
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def check(headers, lib, nm):
    funcs = parse(headers)
    out = subprocess.run([nm, "-D", "--defined-only", lib], check=True,
                         capture_output=True, text=True).stdout
    exported = {line.split()[-1] for line in out.splitlines() if line.strip()}
    missing = sorted(set(funcs) - exported)
    if missing:
        os.remove(lib)  # so that the next build does not take it as done
        sys.exit(f"{lib} does not export: {' '.join(missing)}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--output")
    ap.add_argument("--bodies")
    ap.add_argument("--check")
    ap.add_argument("--nm", default="nm")
    ap.add_argument("--table", help="write the table of what the stand-in models")
    ap.add_argument("--refusals", help="rewrite the refusals block of this page")
    ap.add_argument("--sources", nargs="*", default=[], help="the stand-in's sources")
    ap.add_argument("headers", nargs="+")
    args = ap.parse_args()
    if args.table:
        table(args.headers, args.sources, args.table)
    elif args.refusals:
        write_refusals(args.headers, args.refusals)
    elif args.check:
        check(args.headers, args.check, args.nm)
    elif args.output and args.bodies:
        generate(args.headers, args.output, args.bodies)
    else:
        ap.error("--output with --bodies, or --check, is required")


if __name__ == "__main__":
    main()
