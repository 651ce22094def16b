"""Writes the module's stub from the stub lines the wrapper rows leave in
the built module, so that the stub says exactly what the module offers.

A row names each handle kind by its C type, "<struct zrv_model *>", and
each callback by its C type, "<cb_log>"; here they become the stub-only
handle classes and the exact callables.  The handle classes come from the
type table, one per record, array descriptor and raw pointer kind; at run
time every handle is a SwigPyObject.  Docstrings come from the API
description beside the rows (api_docs.py).

    make_stub.py MODULE TYPE_TABLE_HEADER OUTPUT
"""
import re
import sys
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))
import api_docs  # noqa: E402

HEADER = '''\
"""Types of the _zorvane module, the boundary to the Zorvane core library.

Produced from the built module; do not edit.

The handle classes below (ModelHandle, AlignmentHandle, ...) exist for type
checkers only: at run time every handle is a SwigPyObject.  So do the result
classes (SuperposeResult, ...): at run time a result of several items is a
list, and the class gives each literal position its item's type.  Annotations that
name them need `from __future__ import annotations` (or quotes) in code that
runs.
"""
from typing import (Any, Callable, Iterator, Literal, Protocol, Sequence, SupportsIndex, TypeVar,
                    overload, type_check_only)

class SwigPyObject:
    """A non-owning handle carrying a pointer of the core library."""
    def disown(self) -> None: ...
    def acquire(self) -> None: ...
    def own(self, value: object = ..., /) -> bool: ...
    def append(self, other: SwigPyObject, /) -> None: ...
    def next(self) -> SwigPyObject | None: ...
    def __int__(self) -> int: ...
    def __eq__(self, other: object) -> bool: ...
    def __ne__(self, other: object) -> bool: ...
    __hash__: None  # type: ignore[assignment]

_H_co = TypeVar("_H_co", bound=SwigPyObject, covariant=True)

@type_check_only
class HasThis(Protocol[_H_co]):
    """An object that carries a handle, or another such object, in `this`."""
    @property
    def this(self) -> _H_co | HasThis[_H_co]: ...

@type_check_only
class FileLike(Protocol):
    """An object with read, readline and write methods: a text stream
    exchanges str, any other object bytes."""
    def read(self, size: int, /) -> Any: ...
    def readline(self) -> Any: ...
    def write(self, data: Any, /) -> Any: ...

@type_check_only
class StrSequence(Protocol):
    """A sequence of str that is not itself a str: where a fixed number of
    strings is wanted a lone str is refused.  (A str's __contains__ takes
    only a str, so no str matches this.)"""
    def __len__(self) -> int: ...
    def __getitem__(self, i: int, /) -> str: ...
    def __contains__(self, value: object, /) -> bool: ...
    def __iter__(self) -> Iterator[str]: ...

class ZorvaneError(Exception): ...
class FileFormatError(ZorvaneError): ...
class StatisticsError(ZorvaneError): ...
class SequenceMismatchError(ZorvaneError): ...

def SWIG_PyInstanceMethod_New(func: Any, /) -> Any: ...
'''

# What each callback kind is called with and must return.
_FLOATS, _INTS = "tuple[float, ...]", "tuple[int, ...]"
_RESTRAINT = f"{_FLOATS}, {_INTS}, {_INTS}, {_FLOATS}"
_XYZ = "Sequence[float], Sequence[float], Sequence[float]"
CALLBACKS = {
    # user features: the model's script object and the atom indices
    "cb_feval": ("FeatureValue", f"[Any, {_INTS}], float"),
    "cb_fderiv": ("FeatureDerivatives", f"[Any, {_INTS}, float], tuple[{_XYZ}]"),
    "cb_fangle": ("FeatureIsAngle", "[], bool"),
    # user forms: features, their types and modalities, the parameters
    "cb_reval": ("FormEvaluation",
                 f"[{_RESTRAINT}, bool], float | tuple[float, Sequence[float]]"),
    "cb_vmin": ("FormViolation", f"[{_RESTRAINT}], float"),
    "cb_vheavy": ("FormViolation", f"[{_RESTRAINT}], float"),
    "cb_rvmin": ("FormViolation", f"[{_RESTRAINT}], float"),
    "cb_rvheavy": ("FormViolation", f"[{_RESTRAINT}], float"),
    "cb_rsrmin": ("FormMean", f"[{_RESTRAINT}], Sequence[float]"),
    "cb_rsrheavy": ("FormMean", f"[{_RESTRAINT}], Sequence[float]"),
    "cb_range": ("FormRange", f"[int, int, {_FLOATS}, float], tuple[float, float]"),
    # the alignment's script object, the position and the two sequences
    "cb_simloc": ("SimilarityFunction", "[Any, int, int, int], float"),
    # the model's script object, whether derivatives are wanted, the atoms
    "cb_teval": ("EnergyTerm",
                 f"[Any, bool, {_INTS}], float | tuple[float, {_XYZ}]"),
    # the optimizer's script object
    "cb_action": ("OptimizerAction", "[Any], None"),
    "cb_log": ("LogFunction", "[str], None"),
}

CALLBACK_DOCS = {
    "FeatureValue": "A user feature's value for the model's script object and atom indices.",
    "FeatureDerivatives": "A user feature's derivatives: x, y and z, one per atom.",
    "FeatureIsAngle": "Whether a user feature is an angle.",
    "FormEvaluation": "A user form's value, with its derivatives (val, fderv) when asked.",
    "FormViolation": "One of a user form's violation measures.",
    "FormMean": "A user form's mean, one value per feature.",
    "FormRange": "A user form's feature range (minimum, maximum).",
    "SimilarityFunction": "The similarity of a position of two aligned sequences.",
    "EnergyTerm": "An energy term's value, with (val, dvx, dvy, dvz) when derivatives "
                  "are wanted.",
    "OptimizerAction": "Run every so many optimizer steps with the optimizer's script object.",
    "LogFunction": "Receives each text the core logs.",
}

LINE = re.compile(rb"@zrv-stub@ (def [^\0\n]*)\n?\0")
KIND = re.compile(r"<([^<>]+)>")
TABLE_ENTRY = re.compile(r'\{"(_p_\w+)", "([^"]+)"\}')


def camel(snake):
    """MdOptimizer for md_optimizer."""
    return "".join(w.capitalize() for w in snake.split("_"))


def class_name(c_type):
    """The stub class of a handle kind: ModelHandle for struct zrv_model *,
    IntPointer for int *, CharPointerPointer for char **."""
    m = re.fullmatch(r"struct zrv_(\w+) \*", c_type)
    if m:
        return camel(m.group(1)) + "Handle"
    base, stars = c_type.rstrip(" *"), c_type.count("*")
    words = "".join(w[0].upper() + w[1:] for w in base.split())
    return words + "Pointer" * stars


def handle_kinds(table_header):
    """{C type: class name} of every record, descriptor and raw pointer of
    the type table (callback types cross as callables, not handles)."""
    kinds = {}
    for mangled, names in TABLE_ENTRY.findall(Path(table_header).read_text()):
        if mangled.startswith("_p_f_"):
            continue
        kinds[names.split("|")[0]] = class_name(names.split("|")[0])
    return kinds


def describe(c_type):
    m = re.fullmatch(r"struct zrv_(\w+) \*", c_type)
    if m:
        what = m.group(1).replace("_", " ")
        return f"A handle to a {what} record ({c_type})."
    return f"A handle to a raw {c_type} pointer."


def items(text):
    """The item types of a row's "list[A | B | ...]", in order: the row
    joins the items with " | ", so a None after a type is that item's
    (a string output that may be NULL is "str | None")."""
    parts, depth, start = [], 0, 0
    for i, c in enumerate(text):
        depth += c == "["
        depth -= c == "]"
        if depth == 0 and text.startswith(" | ", i):
            parts.append(text[start:i])
            start = i + 3
    parts.append(text[start:])
    out = []
    for part in parts:
        if part == "None" and out:
            out[-1] += " | None"
        else:
            out.append(part)
    return out


NUMBERS = ("bool", "int", "float")


def common(types):
    """What iterating over items of these types yields: the widest number
    when all are numbers (an int is accepted where a float is), else Any,
    never a union that would make arithmetic on an item fail."""
    if all(t in NUMBERS for t in types):
        return max(types, key=NUMBERS.index)
    return "Any"


def result_class(name):
    """SuperposeResult for zrv_superpose."""
    return camel(name[len("zrv_"):]) + "Result"


def result_shape(cls, name, types):
    """A stub-only list class of a result whose items differ in type:
    indexing with a literal position gives that item's type, any other int
    or a slice the loose type, and iteration (so unpacking) the loose type."""
    loose = common(types)
    n = len(types)
    lines = [f"\n@type_check_only\nclass {cls}(list[{loose}]):",
             f'    """The {n} items {name} returns, in order. For type checkers only: at run',
             '    time the result is a list."""']
    # The literal positions refine list's own overloads, which both checkers
    # take for an incompatible override; and mypy, which does not promote
    # an int to a float here, takes an int item of a float list for an
    # overlap with the loose overload.
    for i, t in enumerate(types):
        override = "  # type: ignore[override]" if i == 0 else ""
        overlap = "  # type: ignore[overload-overlap]" if loose == "float" and t != loose else ""
        lines += [f"    @overload{override}",
                  f"    def __getitem__(self, i: Literal[{i}, {i - n}], /) -> {t}: ...{overlap}"]
    lines += ["    @overload",
              f"    def __getitem__(self, i: SupportsIndex, /) -> {loose}: ...",
              "    @overload",
              f"    def __getitem__(self, i: slice, /) -> list[{loose}]: ...  "
              "# pyright: ignore[reportIncompatibleMethodOverride]",
              f"    def __iter__(self) -> Iterator[{loose}]: ..."]
    return "\n".join(lines) + "\n"


def typed(line, kinds, shapes):
    """The stub line with every kind written as its class or callable, and
    a list result whose items differ in type as its result class (added to
    shapes: {class: its definition})."""
    head, _, ret = line.rpartition(") -> ")
    name = re.match(r"def (\w+)\(", head).group(1)

    def param(m):
        c_type = m.group(1)
        if c_type in CALLBACKS:
            return CALLBACKS[c_type][0]
        cls = kinds[c_type]
        return f"{cls} | HasThis[{cls}]"

    head = KIND.sub(param, head)
    # a fixed number of strings: a sequence, never one str
    head = re.sub(r": Sequence\[str\](?=,|$)", ": StrSequence", head)
    ret = KIND.sub(lambda m: kinds[m.group(1)], ret)
    lst = re.fullmatch(r"list\[(.*)\]: \.\.\.", ret)
    if lst:
        types = items(lst.group(1))
        if len(set(types)) == 1:
            ret = f"list[{types[0]}]: ..."
        else:
            cls = result_class(name)
            shapes[cls] = result_shape(cls, name, types)
            ret = f"{cls}: ..."
    return f"{head}) -> {ret}"


def with_docstring(line, doc):
    body = line[: -len(": ...")]
    text = doc.replace('"""', '\\"\\"\\"')
    indented = "\n".join(("    " + t) if t else "" for t in text.splitlines())
    return f'{body}:\n    """{indented.lstrip()}\n    """\n'


def main(module, table_header, output):
    with open(module, "rb") as f:
        data = f.read()
    lines = sorted(set(m.decode() for m in LINE.findall(data)))
    names = [re.match(r"def (\w+)\(", line).group(1) for line in lines]
    dupes = {n for n in names if names.count(n) > 1}
    if dupes:
        sys.exit(f"make_stub: conflicting stub lines for {sorted(dupes)}")
    kinds = handle_kinds(table_header)
    docs = api_docs.docstrings(names, dict(zip(names, lines)))
    with open(output, "w", encoding="utf-8") as f:
        line = api_docs.INSTANCE_METHOD_LINE
        f.write(HEADER.replace(line + "\n", with_docstring(line, docs["SWIG_PyInstanceMethod_New"])))
        for c_type, cls in kinds.items():
            f.write(f'\n@type_check_only\nclass {cls}(SwigPyObject):\n'
                    f'    """{describe(c_type)} For type checkers only."""\n')
        f.write("\n")
        for alias in dict.fromkeys(a for a, _ in CALLBACKS.values()):
            sig = next(s for a, s in CALLBACKS.values() if a == alias)
            f.write(f"{alias} = Callable[{sig}]\n")
            f.write(f'"""{CALLBACK_DOCS[alias]}"""\n')
        shapes = {}
        functions = [with_docstring(typed(line, kinds, shapes), docs[name])
                     for name, line in zip(names, lines)]
        f.writelines(shapes.values())
        f.write("\n")
        f.writelines(functions)


if __name__ == "__main__":
    main(*sys.argv[1:])
