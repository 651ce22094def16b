"""Module initialisation, the method table and the shared handle registry."""
import ast
import ctypes
import pathlib
import sys

import _zrvpeer
import pytest

from support import STUB, run_python

ORDER = pathlib.Path(__file__).with_name("method_table_order.txt")

ERRORS = [
    ("ZorvaneError", Exception),
    ("FileFormatError", "ZorvaneError"),
    ("StatisticsError", "ZorvaneError"),
    ("SequenceMismatchError", "ZorvaneError"),
]


@pytest.mark.anycore
@pytest.mark.parametrize("name, base", ERRORS)
def test_exception_classes(z, name, base):
    cls = getattr(z, name)
    base = getattr(z, base) if isinstance(base, str) else base
    assert cls.__module__ == "_zorvane" and cls.__qualname__ == name
    assert cls.__bases__ == (base,)
    assert not {k for k in vars(cls) if not k.startswith("__")}


@pytest.mark.anycore
def test_module_attributes_are_functions_and_classes(z):
    names = [n for n in dir(z) if not n.startswith("__")]
    classes = {n for n in names if isinstance(getattr(z, n), type)}
    assert classes == {name for name, _ in ERRORS}
    funcs = set(names) - classes
    assert "SWIG_PyInstanceMethod_New" in funcs
    assert all(n.startswith("zrv_") for n in funcs - {"SWIG_PyInstanceMethod_New"})
    assert all(getattr(z, n).__doc__ is None for n in funcs)


@pytest.mark.anycore
def test_method_table_is_read_back_entry_by_entry(z):
    """The module's definition holds the table as it is fixed: 584 entries in
    the committed order, entry 0 single-object, the wrappers positional-only
    (1) exactly when they take no argument or are accessors (the stub marks
    both), else by position or keyword (3), no documentation, and the
    all-null sentinel."""
    entries = _zrvpeer.table_entries(z)
    assert len(entries) == 584
    assert entries[-1] == (None, 0, 0, None)
    names = [name for name, *_ in entries[:-1]]
    assert names == ORDER.read_text().split()
    assert entries[0][:2] == ("SWIG_PyInstanceMethod_New", 8)
    assert all(doc is None for *_, doc in entries)
    stub = {node.name: node.args for node in ast.parse(STUB.read_text()).body
            if isinstance(node, ast.FunctionDef)}
    want = {name: 1 if stub[name].posonlyargs or not stub[name].args else 3
            for name in names[1:]}
    assert {name: flags for name, flags, *_ in entries[1:-1]} == want
    assert sorted(want.values()).count(1) == 210 and list(want.values()).count(3) == 372
    assert len({meth for _, _, meth, _ in entries[:-1]}) == 583


@pytest.mark.anycore
def test_instance_method_new(z):
    def f(self):
        return self

    m = z.SWIG_PyInstanceMethod_New(f)
    assert type(m).__name__ == "instancemethod" and m.__func__ is f

    class C:
        g = m

    c = C()
    assert c.g() is c


@pytest.mark.anycore
def test_positional_only_refuses_keywords_and_keyword_rows_accept_them(z):
    with pytest.raises(TypeError, match="takes no keyword arguments"):
        z.zrv_start(x=1)
    libs = z.zrv_libraries_new(scriptobj=None)
    z.zrv_libraries_rand_seed_set(rand_seed=7, libs=libs)
    assert z.zrv_libraries_rand_seed_get(libs=libs) == 7
    with pytest.raises(TypeError, match="zrv_libraries_rand_seed_set"):
        z.zrv_libraries_rand_seed_set(libs, rand_seed=1, extra=2)
    z.zrv_libraries_free(libs)


def capsule_pointer():
    capsule = sys.modules["swig_runtime_data4"].type_pointer_capsule
    api = ctypes.pythonapi
    api.PyCapsule_GetName.restype = ctypes.c_char_p
    api.PyCapsule_GetName.argtypes = [ctypes.py_object]
    api.PyCapsule_GetPointer.restype = ctypes.c_void_p
    api.PyCapsule_GetPointer.argtypes = [ctypes.py_object, ctypes.c_char_p]
    name = api.PyCapsule_GetName(capsule)
    return name, api.PyCapsule_GetPointer(capsule, name)


class ModuleRecord(ctypes.Structure):
    pass


ModuleRecord._fields_ = [("types", ctypes.c_void_p), ("size", ctypes.c_size_t),
                         ("next", ctypes.POINTER(ModuleRecord)), ("type_initial", ctypes.c_void_p),
                         ("cast_initial", ctypes.c_void_p), ("clientdata", ctypes.c_void_p)]


@pytest.mark.anycore
def test_capsule_is_published_under_its_exact_name(z):
    name, pointer = capsule_pointer()
    assert name == b"swig_runtime_data4.type_pointer_capsule"
    record = ModuleRecord.from_address(pointer)
    assert record.size >= 64


# Handles carry their descriptor right after the pointer: object head, ptr, ty.
DESCRIPTOR_OF = """
import ctypes
def descriptor_of(h):
    return ctypes.c_void_p.from_address(id(h) + 3 * ctypes.sizeof(ctypes.c_void_p)).value
"""


@pytest.mark.anycore
@pytest.mark.parametrize("first", ["_zorvane", "_zrvpeer"])
def test_ring_shares_descriptors_in_both_import_orders(first):
    second = "_zrvpeer" if first == "_zorvane" else "_zorvane"
    out = run_python(DESCRIPTOR_OF + f"""
import sys, ctypes
import {first}
capsule = sys.modules["swig_runtime_data4"].type_pointer_capsule
import {second}
import _zorvane as z, _zrvpeer as peer
assert sys.modules["swig_runtime_data4"].type_pointer_capsule is capsule
m = z.zrv_model_new(None)
# one descriptor record for the shared name, whoever made the handle
shared = descriptor_of(m)
assert shared == peer.descriptor("_p_zrv_model")
assert descriptor_of(peer.make("_p_zrv_model", int(m))) == shared
# the first module's own record is the one both use
owner = peer.descriptor("_p_zrv_model", True)
assert (shared == owner) == ({first!r} == "_zrvpeer")
# names only the peer has stay its own
assert peer.descriptor("_p_peer_widget") == peer.descriptor("_p_peer_widget", True)
# each accepts the other's handles of the same mangled name
assert peer.address(m, "_p_zrv_model") == int(m)
widget = peer.make("_p_peer_widget", int(m))
try:
    z.zrv_model_free(widget)
except TypeError as e:
    print("refused:", e)
z.zrv_model_free(peer.make("_p_zrv_model", int(m)))
print("ok")
""")
    assert out.splitlines() == [
        "refused: in method 'zrv_model_free', argument 1 of type 'struct zrv_model *'", "ok"]


@pytest.mark.anycore
def test_ring_holds_both_records():
    out = run_python("""
import ctypes, sys
import _zorvane, _zrvpeer
api = ctypes.pythonapi
api.PyCapsule_GetPointer.restype = ctypes.c_void_p
api.PyCapsule_GetPointer.argtypes = [ctypes.py_object, ctypes.c_char_p]
head = api.PyCapsule_GetPointer(sys.modules["swig_runtime_data4"].type_pointer_capsule,
                                b"swig_runtime_data4.type_pointer_capsule")
sizes, p = [], head
for _ in range(5):
    sizes.append(ctypes.c_size_t.from_address(p + 8).value)
    p = ctypes.c_void_p.from_address(p + 16).value
    if p == head:
        break
print(sorted(sizes))
""")
    assert out.strip() == "[5, 64]"


def test_second_initialisation_makes_new_classes_and_keeps_the_registry():
    out = run_python(DESCRIPTOR_OF + """
import ctypes, sys
import _zorvane as first
m = first.zrv_model_new(None)
before = descriptor_of(m)
init = ctypes.PyDLL(first.__file__).PyInit__zorvane
init.restype = ctypes.py_object
second = init()
assert second is not first and second.ZorvaneError is not first.ZorvaneError
assert issubclass(second.FileFormatError, second.ZorvaneError)
# the registry is not resolved again, and no second capsule appears
assert descriptor_of(first.zrv_model_new(None)) == before
# failures now raise the classes the last initialisation made
core = ctypes.CDLL("libzorvane.so.11")
core.zrvdev_fail_next(b"zrv_start", 8, b"bad")
try:
    first.zrv_start()
except second.FileFormatError as e:
    print("new class:", e)
""")
    assert out == "new class: bad\n"


@pytest.mark.parametrize("call", [
    lambda z, l: z.zrv_random_integer(l, imin=1, imaz=2),
    lambda z, l: z.zrv_random_integer(l, 1, 2, imin=1),
    lambda z, l: z.zrv_random_integer(l, 1, libs=l),
    lambda z, l: z.zrv_random_integer(l, imax=2),
    lambda z, l: z.zrv_random_integer(l, 1, 2, 3),
])
def test_keyword_calls_keep_the_interpreters_messages(z, core, call):
    libs = z.zrv_libraries_new(None)
    with pytest.raises(TypeError, match=r"^zrv_random_integer\(\) "):
        call(z, libs)
    assert core.calls("zrv_random_integer") == 0
    z.zrv_libraries_rand_seed_set(libs, 3)
    expected = [z.zrv_random_integer(libs, 1, 9) for _ in range(3)]
    z.zrv_libraries_rand_seed_set(libs, 3)
    assert [z.zrv_random_integer(libs, 1, imax=9), z.zrv_random_integer(imax=9, libs=libs, imin=1),
            z.zrv_random_integer(libs, **{"imin": 1, "imax": 9})] == expected
    z.zrv_libraries_free(libs)
