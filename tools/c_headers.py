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


# The #include lines of a header, conditional ones too: ("<" or '"', target).
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^>"\n]+)[>"]', re.M)


class HeaderSetError(Exception):
    pass


def core_header_set(given, header=None):
    """What the build includes of the core headers in directory `given`:
    (the folder holding them, the include directories, the headers to
    include). `given` may be the folder or the include root above a folder
    of them (include/zorvane/). The headers included are `header` where it
    is named (a path relative to either, or absolute), else those of the
    folder that no other header includes: the umbrella a vendor means to be
    included, or every header where none includes another."""
    import pathlib

    given = pathlib.Path(given).resolve()
    if not given.is_dir():
        raise HeaderSetError(f"The core headers {given} are no directory")
    folder = given
    if not any(given.glob("*.h")):
        folders = sorted({p.parent for p in given.glob("*/*.h")})
        if len(folders) > 1 and not header:
            raise HeaderSetError(
                f"The core headers {given} hold headers in several folders "
                f"({', '.join(str(f.relative_to(given)) for f in folders)}): name the one "
                "in ZORVANE_CORE_INCLUDE_DIR, or the header to include in ZORVANE_CORE_HEADER")
        if len(folders) == 1:
            folder = folders[0]
    files = sorted(folder.rglob("*.h"))
    if not files and not header:
        raise HeaderSetError(f"No headers (*.h) in the core headers {given} "
                             "or in a folder of it")
    # The include root goes on -I where the headers name each other by
    # their folder (<zorvane/x.h>), as does the folder where they are named
    # without it from another place.
    dirs, candidates = [given], [folder, *list(given.parents)[:2]]
    known = set(files)
    included = set()
    for path in files:
        # A byte-order mark would hide an include on the first line.
        text = path.read_text(encoding="utf-8", errors="replace").lstrip("\ufeff")
        for quote, target in INCLUDE.findall(text):
            places = ([path.parent] if quote == '"' else []) + dirs
            hit = next((d / target for d in places if (d / target).resolve() in known), None)
            if hit is None:
                for d in candidates:
                    if d not in dirs and (d / target).resolve() in known:
                        dirs.append(d)
                        hit = d / target
                        break
            if hit is not None:
                included.add(hit.resolve())
    if header:
        named = pathlib.Path(header)
        places = [named] if named.is_absolute() else [folder / named, given / named]
        chosen = next((p.resolve() for p in places if p.is_file()), None)
        if chosen is None:
            raise HeaderSetError(f"ZORVANE_CORE_HEADER {header} is no header of "
                                 f"{' or '.join(str(p.parent) for p in places)}")
        return folder, dirs, [chosen]
    top = [p for p in files if p.parent == folder]
    if not top:
        raise HeaderSetError(f"No headers (*.h) in the core headers {folder}: name the "
                             "one to include in ZORVANE_CORE_HEADER")
    # A cycle of headers including each other has no root: then all of them.
    return folder, dirs, [p for p in top if p not in included] or top
