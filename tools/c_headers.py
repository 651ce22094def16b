"""Reads the function prototypes that C headers declare.

Shared by the build steps that need the core interface as data: the module's
prototype table and the stand-in core's generated entries.
"""

import re
import sys

# Words that can end a type, so that a parameter ending in one has no name.
TYPE_WORDS = {"int", "gboolean", "gint64", "unsigned", "size_t", "long", "gint",
              "guint", "char", "void", "const", "struct", "signed", "short",
              "float", "double"}


class Param:
    def __init__(self, text, index):
        text = " ".join(text.split())
        self.length = array_length(text)
        m = re.match(r"^(.*?)\s*\[[^\]]*\]$", text)
        if m:  # an array parameter is a pointer, its name after the star
            head = re.match(r"^(.*?)\s*([A-Za-z_]\w*)?$", m.group(1))
            name = head.group(2)
            if name in TYPE_WORDS or not name:
                text = m.group(1) + " *"
            else:
                text = head.group(1) + " *" + name
        words = re.findall(r"[A-Za-z_]\w*|\*", text)
        if (words and words[-1] != "*" and len(words) > 1
                and words[-1] not in TYPE_WORDS and words[-2] != "struct"):
            self.name = words[-1]
            self.type = text[: text.rfind(self.name)].rstrip()
        else:
            self.name = None
            self.type = text
        self.index = index
        self.stars = self.type.count("*")
        self.base = " ".join(self.type.replace("*", " ").split())

    def decl(self):
        """The parameter as a definition writes it."""
        return self.type + ("" if self.type.endswith("*") else " ") + self.name

    @property
    def spelled(self):
        """The type as written, in one canonical spacing: "const char *"."""
        return spelled(self.type)


class Function:
    def __init__(self, ret, name, params):
        self.ret = " ".join(ret.split())
        self.name = name
        self.ret_stars = self.ret.count("*")
        self.ret_base = " ".join(self.ret.replace("*", " ").split())
        self.params = [] if params.strip() in ("", "void") else [
            Param(p, i) for i, p in enumerate(params.split(","))]


def array_length(param_text):
    """The fixed number of elements a parameter declares in array syntax
    (`const float matrix[9]`, which C reads as a pointer), or None. On a block
    of strings, one with a width, it counts the entries."""
    m = re.search(r"\[\s*(\d+)\s*\]$", param_text)
    return int(m.group(1)) if m else None


def spelled(type_text):
    """A type in one canonical spacing: "const char *", "char **"."""
    out = ""
    for w in re.findall(r"[A-Za-z_]\w*|\*", type_text):
        if w == "*":
            out += "*" if out.endswith("*") else " *"
        else:
            out += (" " if out else "") + w
    return out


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


def parse(paths, prefix="zrv_"):
    """Every function the headers declare, by name, in header order."""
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
            if not fn.name.startswith(prefix):
                continue
            if fn.name in funcs:
                sys.exit(f"{fn.name} declared twice")
            funcs[fn.name] = fn
    return funcs
