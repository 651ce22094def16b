"""The row tables as a whole, and the leak check the row harness applies."""
import collections
import ctypes
import importlib
import pathlib

import pytest

from support import ROOT, header_functions, uncounted_blocks, uncounted_c_heap
from rows import Table, assert_no_leaks


def tables():
    """Every table the domains' test modules keep, by module."""
    found = {}
    for path in sorted(pathlib.Path(__file__).parent.glob("test_*.py")):
        module = importlib.import_module(path.stem)
        found.update({f"{path.stem}.{name}": t for name, t in vars(module).items()
                      if isinstance(t, Table)})
    return found


def test_tables_name_exactly_the_module_functions(z):
    named = collections.Counter(fn for t in tables().values() for fn in t.rows)
    assert not [fn for fn, n in named.items() if n > 1], "in two tables"
    functions = {n for n in dir(z) if callable(getattr(z, n)) and not isinstance(getattr(z, n), type)}
    functions.discard("SWIG_PyInstanceMethod_New")  # entry 0 of the method table, no wrapper
    assert sorted(set(named) - functions) == [], "table entries without a function"
    assert sorted(functions - set(named)) == [], "functions without a table entry"


def test_every_declared_function_is_called_by_a_row():
    # a prototype added to include/ without its row fails here; the error
    # record's functions are called by the runtime's error translation itself
    called = {row.core for t in tables().values() for row in t.rows.values()}
    runtime = (ROOT / "src" / "swig" / "runtime" / "errors.cpp").read_text()
    unwrapped = sorted(set(header_functions()) - called)
    assert [fn for fn in unwrapped if f"{fn}(" not in runtime] == [], \
        "declared, no table row calls it"


# The leak check must see one Python object, one reference or a little C
# memory left behind by each call.

@uncounted_blocks
def test_leak_check_sees_an_object_kept_per_call(z):
    kept = []
    with pytest.raises(AssertionError, match="Python objects left behind"):
        assert_no_leaks(lambda: kept.append(z.zrv_short_version_get()))


def fresh():
    return int("1234567")


def test_leak_check_sees_a_reference_taken_per_call(z):
    argument = fresh()
    incref = ctypes.pythonapi.Py_IncRef
    incref.argtypes = [ctypes.py_object]
    calls = 0

    def leaking():
        nonlocal calls
        z.zrv_log_get(argument)
        incref(argument)
        calls += 1

    try:
        with pytest.raises(AssertionError, match="references gained"):
            assert_no_leaks(leaking, [argument])
    finally:
        decref = ctypes.pythonapi.Py_DecRef
        decref.argtypes = [ctypes.py_object]
        for _ in range(calls):
            decref(argument)


@uncounted_c_heap
def test_leak_check_sees_c_memory_kept_per_call(z):
    libc = ctypes.CDLL(None)
    libc.malloc.restype = ctypes.c_void_p
    libc.free.argtypes = [ctypes.c_void_p]
    blocks = (ctypes.c_void_p * 200)()  # kept where no Python object holds them
    made = 0

    def leaking():
        nonlocal made
        z.zrv_log_get(1)
        blocks[made] = libc.malloc(1024)
        made += 1

    try:
        with pytest.raises(AssertionError, match="C heap grew"):
            assert_no_leaks(leaking)
    finally:
        for b in blocks[:made]:
            libc.free(b)
