"""Writes _zorvane.pyi from the stub lines the wrapper rows leave in the
built module, so that the stub says exactly what the module offers."""
import re
import sys

HEADER = '''\
# Produced from the built module; do not edit.
from typing import Any, Callable, Sequence

class SwigPyObject:
    """Swig object carries a C/C++ instance pointer"""
    def disown(self) -> None: ...
    def acquire(self) -> None: ...
    def own(self, value: object = ..., /) -> bool: ...
    def append(self, other: SwigPyObject, /) -> None: ...
    def next(self) -> SwigPyObject | None: ...
    def __int__(self) -> int: ...
    def __eq__(self, other: object) -> bool: ...
    def __ne__(self, other: object) -> bool: ...
    __hash__: None  # type: ignore[assignment]

class ZorvaneError(Exception): ...
class FileFormatError(ZorvaneError): ...
class StatisticsError(ZorvaneError): ...
class SequenceMismatchError(ZorvaneError): ...

def SWIG_PyInstanceMethod_New(func: Any, /) -> Any: ...
'''

LINE = re.compile(rb"@zrv-stub@ (def [^\0\n]*)\n?\0")


def main(module, output):
    with open(module, "rb") as f:
        data = f.read()
    lines = sorted(set(m.decode() for m in LINE.findall(data)))
    names = [re.match(r"def (\w+)\(", line).group(1) for line in lines]
    dupes = {n for n in names if names.count(n) > 1}
    if dupes:
        sys.exit(f"make_stub: conflicting stub lines for {sorted(dupes)}")
    with open(output, "w", encoding="utf-8") as f:
        f.write(HEADER)
        for line in lines:
            f.write(line + "\n")


if __name__ == "__main__":
    main(*sys.argv[1:])
