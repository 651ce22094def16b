#!/usr/bin/env python3
"""Writes weak default definitions of every core function the headers declare.

A default counts the call, honours the test-control scripts and otherwise
stores zeros in its status and output slots. Hand-written definitions in
core/*.cpp are strong and win at link time, so nothing lists which
functions are hand-written.

    gen_defaults.py --output defaults.cpp HEADER...
    gen_defaults.py --check LIB --nm NM HEADER...   (every declared function
                                                     must be exported by LIB)
"""

import argparse
import os
import re
import subprocess
import sys

# Output pointers that are caller-supplied buffers rather than single values,
# with their length (a number or an input parameter). The headers say so in
# prose only, so they are named here; an entry that no longer matches a
# declaration is an error.
BUFFERS = {
    ("zrv_model_orient", "out_rotation"): "9",
    ("zrv_model_orient", "out_translation"): "3",
    ("zrv_superpose", "out_matrix"): "9",
    ("zrv_superpose", "out_vector"): "3",
    ("zrv_feature_deriv", "out_dervx"): "indatm_len",
    ("zrv_feature_deriv", "out_dervy"): "indatm_len",
    ("zrv_feature_deriv", "out_dervz"): "indatm_len",
}

# Functions whose defaults would be wrong by construction: they are written
# by hand alongside the error record.
SKIP_PREFIXES = ("zrv_error_",)

INTEGRAL = {"int", "gboolean", "gint64", "unsigned int", "size_t", "long",
            "gint", "guint", "unsigned char"}
FLOATING = {"float", "double"}
TYPE_WORDS = INTEGRAL | FLOATING | {"char", "void", "const", "struct",
                                    "unsigned", "signed", "short"}


class Param:
    def __init__(self, text, index):
        text = " ".join(text.split())
        m = re.match(r"^(.*?)\s*\[[^\]]*\]$", text)
        if m:  # an array parameter is a pointer
            text = m.group(1) + " *"
        words = re.findall(r"[A-Za-z_]\w*|\*", text)
        if (words and words[-1] != "*" and len(words) > 1
                and words[-1] not in TYPE_WORDS and words[-2] != "struct"):
            self.name = words[-1]
            self.type = text[: text.rfind(self.name)].rstrip()
        else:
            self.name = None
            self.type = text
        self.stars = self.type.count("*")
        self.base = " ".join(self.type.replace("*", " ").split())
        self.index = index
        self.kind = "input"
        self.used = False

    def decl(self):
        if not (self.used and self.name):
            return self.type
        return self.type + ("" if self.type.endswith("*") else " ") + self.name


class Function:
    def __init__(self, ret, name, params):
        self.ret = " ".join(ret.split())
        self.name = name
        self.ret_stars = self.ret.count("*")
        self.ret_base = " ".join(self.ret.replace("*", " ").split())
        self.params = [] if params.strip() in ("", "void") else [
            Param(p, i) for i, p in enumerate(params.split(","))]


def strip_source(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    text = "\n".join(l for l in text.splitlines()
                     if not l.lstrip().startswith("#"))
    return re.sub(r'extern\s+"C"\s*\{', " ", text)


def statements(text):
    """Top-level statements; those holding a brace body are dropped."""
    out, cur, depth, body = [], [], 0, False
    for ch in text:
        if ch == "{":
            depth += 1
            body = True
        elif ch == "}":
            if depth:
                depth -= 1
            # a stray brace closes an extern "C" block
        elif depth:
            continue
        elif ch == ";":
            if not body:
                out.append(" ".join("".join(cur).split()))
            cur, body = [], False
        else:
            cur.append(ch)
    return out


DECL = re.compile(r"^(?P<ret>[\w\s\*]*?)\b(?P<name>zrv(?:dev)?_\w+)\s*"
                  r"\((?P<params>[^()]*)\)$")


def parse(paths):
    funcs = {}
    for path in paths:
        with open(path, encoding="utf-8") as f:
            text = strip_source(f.read())
        for st in statements(text):
            if st.startswith("typedef"):
                continue
            m = DECL.match(st)
            if not m or not m.group("ret").strip():
                continue
            fn = Function(m.group("ret"), m.group("name"), m.group("params"))
            if fn.name in funcs:
                sys.exit(f"gen_defaults: {fn.name} declared twice")
            funcs[fn.name] = fn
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
            length = BUFFERS.get((fn.name, p.name))
            if length is None:
                p.kind = "scalar"
            else:
                p.kind = "buffer"
                p.length = length
                if length in byname:
                    byname[length].used = True
        else:
            print(f"gen_defaults: {fn.name}: output {p.name} of type "
                  f"'{p.type}' is left alone", file=sys.stderr)
    for p in fn.params:
        if p.kind != "input":
            p.used = True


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


def record_inputs(fn, q):
    """Statements that keep what each input parameter passed, for tests."""
    lines = []
    by_name = {p.name: p for p in fn.params if p.name}
    for p in fn.params:
        if p.kind != "input" or not p.name:
            continue
        pos = p.index + 1
        count = by_name.get(p.name + "_len")
        width = by_name.get(p.name + "_width")
        if p.stars == 0 and p.base in INTEGRAL | FLOATING:
            p.used = True
            lines.append(f"  standin::record({q}, {pos}, &{p.name}, sizeof {p.name});")
        elif p.stars == 1 and p.base == "const char" and width:
            p.used = width.used = True
            if count:
                count.used = True
                n = f"{width.name} * {count.name}"
            else:
                n = f"{width.name}"  # a fixed number of entries: the first one
            lines.append(f"  standin::record_block({q}, {pos}, {p.name}, {n});")
        elif p.stars == 1 and p.base == "const char":
            p.used = True
            lines.append(f"  standin::record_string({q}, {pos}, {p.name});")
        elif p.stars == 1 and p.base.startswith("const ") and count:
            p.used = count.used = True
            lines.append(f"  standin::record_block({q}, {pos}, {p.name}, "
                         f"sizeof *{p.name} * {count.name});")
        elif p.stars == 2 and p.base == "char":
            p.used = True
            lines.append(f"  standin::record_list({q}, {pos}, {p.name});")
        elif p.stars >= 1:
            p.used = True
            lines.append(f"  standin::record_pointer({q}, {pos}, {p.name});")
    return lines


def emit(fn):
    classify(fn)
    kind = result_kind(fn)
    q = f'"{fn.name}"'
    ret = fn.ret if fn.ret.endswith("*") else fn.ret + " "
    body = [f"  const bool failed = standin::enter({q});"]
    outputs = [p for p in fn.params if p.kind in ("scalar", "array", "buffer")]
    if outputs or kind in ("number", "bool"):
        body.append(f"  const bool fill = standin::filling({q});")
    scalar_k = array_k = 0
    for p in fn.params:
        if p.kind == "scalar":
            one = f"{scalar_k + 1}.5" if p.base in FLOATING else f"{scalar_k + 1}"
            body.append(f"  if ({p.name}) *{p.name} = fill ? {one} : 0;")
            scalar_k += 1
        elif p.kind == "array":
            cnt = p.count.name if p.count else "nullptr"
            if p.count:
                body.append(f"  if ({cnt}) *{cnt} = 0;")
            body.append(f"  if (fill) standin::fill_array({p.name}, {cnt}, {array_k});")
            array_k += 1
        elif p.kind == "buffer":
            body.append(f"  standin::fill_buffer({p.name}, {p.length}, {array_k}, fill);")
            array_k += 1
    body.extend(record_inputs(fn, q))
    slots = [p for p in fn.params if p.kind in ("string", "kept_string")]
    string_result = kind in ("string", "kept_string") and not slots
    if slots or string_result:
        body.append(f"  auto strings = standin::take_strings({q});")
    if slots:
        body.append("  if (strings) {")
        for p, which in zip(slots, ("first", "second")):
            copy = "dup" if p.kind == "string" else "keep"
            body.append(f"    if ({p.name}) *{p.name} = standin::{copy}(strings->{which});")
        body.append("  }")
    status = [p for p in fn.params if p.kind == "status"]
    if status:
        body.append(f"  if (ierr) *ierr = failed ? 1 : 0;")
    if string_result:
        copy = "dup" if kind == "string" else "keep"
        body.append(f"  if (strings) return standin::{copy}(strings->first);")
    if kind == "void":
        body.append("  (void)failed;")
    elif kind == "number":
        body.append("  return failed || !fill ? 0 : 100;")
    elif kind == "bool":
        body.append("  return failed || !fill ? FALSE : TRUE;")
    else:
        body.append("  (void)failed;")
        body.append("  return {};")
    params = ", ".join(p.decl() for p in fn.params) or "void"
    return f"ZRV_DEFAULT {ret}{fn.name}({params})\n{{\n" + "\n".join(body) + "\n}\n"


def generate(headers, output):
    funcs = parse(headers)
    known = {(f.name, p.name) for f in funcs.values() for p in f.params}
    stale = [k for k in BUFFERS if k not in known]
    if stale:
        sys.exit(f"gen_defaults: buffer entries match no declaration: {stale}")
    names = sorted(h.rsplit("/", 1)[-1] for h in headers)
    parts = [
        "// Generated by gen_defaults.py from the public headers; do not edit.\n",
        '#include "standin.h"\n',
        *[f'#include "{n}"\n' for n in names],
        '\n#define ZRV_DEFAULT extern "C" __attribute__((weak, visibility("default")))\n\n',
    ]
    for fn in funcs.values():
        if not fn.name.startswith(SKIP_PREFIXES):
            parts.append(emit(fn) + "\n")
    with open(output, "w", encoding="utf-8") as f:
        f.write("".join(parts))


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
    ap.add_argument("--check")
    ap.add_argument("--nm", default="nm")
    ap.add_argument("headers", nargs="+")
    args = ap.parse_args()
    if args.check:
        check(args.headers, args.check, args.nm)
    elif args.output:
        generate(args.headers, args.output)
    else:
        ap.error("--output or --check is required")


if __name__ == "__main__":
    main()
