"""The quick ways through a call give what the slow ones give: the function
objects the module's users get (made from private entries of the
interpreter's fast convention) against function objects made from the
method table's own entries, items of exact lists and tuples read in place
against the sequence protocol, and "this" look-ups that make no
AttributeError."""
import ast
import functools
import inspect
import pickle
import sys

import _zrvpeer as peer
import pytest

from support import STUB

METH_VARARGS, METH_KEYWORDS, METH_O, METH_FASTCALL = 0x1, 0x2, 0x8, 0x80


def table_object(z, name):
    """A function object made from the method table's own entry of name, as
    the interpreter makes a module's functions: the reference no fast entry
    can reach."""
    names = [n for n, *_ in peer.table_entries(z)]
    return peer.table_function(z, names.index(name))


def outcome(call):
    try:
        return ("ok", call())
    except Exception as e:  # noqa: BLE001
        return (type(e), str(e))


def signatures():
    """{name: (keywords, positional only)} of every wrapper, from the stub."""
    tree = ast.parse(STUB.read_text())
    out = {}
    for node in tree.body:
        if isinstance(node, ast.FunctionDef) and node.name.startswith("zrv_"):
            a = node.args
            names = [x.arg for x in a.posonlyargs + a.args]
            out[node.name] = (names, bool(a.posonlyargs) or not names)
    return out


# (function name, positional arguments, keyword arguments); "libs" stands for
# a libraries handle.
CALLS = [
    ("zrv_libraries_rand_seed_get", ("libs",), {}),
    ("zrv_libraries_rand_seed_get", (), {"libs": "libs"}),
    ("zrv_libraries_rand_seed_get", (), {}),
    ("zrv_libraries_rand_seed_get", ("libs", "libs"), {}),
    ("zrv_libraries_rand_seed_get", ("libs",), {"libs": "libs"}),
    ("zrv_libraries_rand_seed_get", (), {"lib": "libs"}),
    ("zrv_libraries_rand_seed_get", (), {"libs": "libs", "x": 1}),
    ("zrv_random_integer", ("libs",), {"imax": 9, "imin": 1}),
    ("zrv_random_integer", ("libs",), {"imin": 1, "imax": 9}),
    ("zrv_random_integer", (), {"libs": "libs", "imin": 1, "imax": 9}),
    ("zrv_random_integer", (), {"imin": 1, "libs": "libs", "imax": 9}),
    ("zrv_random_integer", ("libs", 1), {"imin": 1}),
    ("zrv_random_integer", ("libs",), {"imin": 1}),
    ("zrv_random_integer", ("libs", 1, 9), {}),
    ("zrv_random_integer", ("libs", 1.0, 9), {}),
    ("zrv_random_integer", ("libs", 1, 2**31), {}),
    ("zrv_embedded_get", (), {}),
    ("zrv_embedded_get", (1,), {}),
    ("zrv_embedded_get", (), {"x": 1}),
    ("zrv_coordinates_natm_get", (None,), {}),
    ("zrv_coordinates_natm_get", (), {"self": None}),
    ("zrv_dendrogram", (None, 1.0), {}),
    ("zrv_dendrogram", (), {"cluster_cut": 1.0, "matrix_file": None}),
]


# The ways a call reaches a function object: Python's call, functools.partial,
# map, and C code through the tuple and the vectorcall protocols.
CALLERS = {
    "python": lambda f, a, kw: f(*a, **kw),
    "partial": lambda f, a, kw: functools.partial(f, *a[:1])(*a[1:], **kw),
    "map": lambda f, a, kw: next(map(functools.partial(f, **kw), *([x] for x in a)))
    if a else f(**kw),
    "tuple": lambda f, a, kw: peer.call_tuple(f, tuple(a), kw),
    "vector": lambda f, a, kw: peer.call_vector(f, tuple(a), kw),
}


@pytest.mark.parametrize("name, args, kwargs", CALLS)
def test_every_way_of_calling_gives_what_the_tables_entry_gives(z, core, libs, name, args,
                                                                 kwargs):
    f = getattr(z, name)

    def real(v):
        return libs if v == "libs" else v

    a = tuple(map(real, args))
    kw = {k: real(v) for k, v in kwargs.items()}
    z.zrv_libraries_rand_seed_set(libs, 5)
    want = outcome(lambda: table_object(z, name)(*a, **kw))
    for caller, call in CALLERS.items():
        z.zrv_libraries_rand_seed_set(libs, 5)
        assert outcome(lambda: call(f, a, kw)) == want, caller


class Name(str):
    pass


def wrong_calls(names, positional_only):
    """(case, positional arguments, keyword arguments) of calls that the
    parser must refuse, for a row of these keywords."""
    n = len(names)
    nones = [None] * n
    cases = [("too many", nones + [None], {}),
             ("unknown keyword", nones, {"zz_unknown": None}),
             ("unknown str-subclass keyword", nones, {Name("zz_unknown"): None})]
    if n:
        cases += [("too few", nones[:-1], {}),
                  ("by position and by keyword", nones, {names[0]: None}),
                  ("by position and by str-subclass keyword", nones, {Name(names[0]): None})]
    if n and positional_only:
        cases += [("keyword to a positional-only row", nones[1:], {names[0]: None}),
                  ("str-subclass keyword to a positional-only row", nones[1:],
                   {Name(names[0]): None})]
    if n and not positional_only:
        cases += [("missing keyword", [], {k: None for k in names[1:]}),
                  ("all by keyword and an unknown one", [], {**{k: None for k in names},
                                                             "zz_unknown": None}),
                  ("all by str-subclass keyword and an unknown one", [],
                   {**{Name(k): None for k in names}, Name("zz_unknown"): None}),
                  ("keywords out of order, one missing", [],
                   {k: None for k in reversed(names[1:])})]
    if len(names) > 1 and not positional_only:
        cases.append(("missing keyword after a position", nones[:1],
                      {k: None for k in names[2:]}))
    return cases


def test_every_row_refuses_wrong_calls_with_the_tables_messages(z):
    sigs = signatures()
    assert len(sigs) == 582
    wrong = []
    for name, (names, positional_only) in sigs.items():
        ours, ref = getattr(z, name), table_object(z, name)
        for case, a, kw in wrong_calls(names, positional_only):
            want = outcome(lambda: ref(*a, **kw))
            if want[0] is not TypeError:
                wrong.append((name, case, "reference", want))
            for caller, call in CALLERS.items():
                got = outcome(lambda: call(ours, a, kw))
                if got != want:
                    wrong.append((name, case, caller, got, want))
    assert not wrong, wrong[:10]


def test_a_non_str_keyword_is_refused_as_the_interpreter_refuses_it(z):
    """A dict with a key that is not a str is turned into the fast
    convention's keyword names by the interpreter, which refuses it before
    any entry runs, for every function object with a vectorcall entry (the
    module's have had one all along).  Given as keyword names by C code, it
    reaches the table's parser."""
    interpreter = outcome(lambda: sorted([], **{1: None}))
    assert interpreter == (TypeError, "keywords must be strings")
    wrong = []
    for name, (names, _) in signatures().items():
        ours, ref = getattr(z, name), table_object(z, name)
        for a in ([], [None] * len(names)):
            for caller in ("python", "tuple", "partial"):
                got = outcome(lambda: CALLERS[caller](ours, a, {1: None}))
                if got != interpreter:
                    wrong.append((name, caller, got))
            want = outcome(lambda: peer.call_vector(ref, tuple(a), {1: None}))
            got = outcome(lambda: peer.call_vector(ours, tuple(a), {1: None}))
            if got != want or want[0] is not TypeError:
                wrong.append((name, "vector", got, want))
    assert not wrong, wrong[:10]


@pytest.mark.anycore
def test_keyword_names_made_at_run_time_or_of_a_str_subclass_are_found(z, libs):
    class Name(str):
        pass

    z.zrv_libraries_rand_seed_set(libs, 11)
    made = "".join(["li", "bs"])
    assert z.zrv_libraries_rand_seed_get(**{made: libs}) == 11
    assert z.zrv_libraries_rand_seed_get(**{Name("libs"): libs}) == 11


@pytest.mark.anycore
def test_function_objects_keep_what_the_tables_objects_show(z):
    sigs = signatures()
    for name in sigs:
        f, ref = getattr(z, name), table_object(z, name)
        assert type(f) is type(ref) and type(f).__name__ == "builtin_function_or_method"
        assert f.__self__ is z and ref.__self__ is z
        assert (f.__name__, f.__qualname__, f.__module__) == (name, name, "_zorvane") \
            == (ref.__name__, ref.__qualname__, ref.__module__)
        assert f.__text_signature__ is None and f.__doc__ is None
        assert pickle.loads(pickle.dumps(f)) is f
        assert f == getattr(z, name) and hash(f) == hash(getattr(z, name))
    f = z.zrv_libraries_rand_seed_get
    with pytest.raises(ValueError):
        inspect.signature(f)
    assert f != z.zrv_libraries_rand_seed_set and f != table_object(z, f.__name__)


@pytest.mark.anycore
def test_every_wrapper_is_made_from_a_private_fast_entry(z):
    """Every wrapper users get comes from an entry of the fast convention
    with keywords, whatever the row takes (so the interpreter specialises
    its calls and writes no message of its own), each of its own function,
    none the table's; entry 0 is the table's object.  The build that reads
    none of the interpreter's internals makes them the same way."""
    table = {n: (flags, meth) for n, flags, meth, _ in peer.table_entries(z)[:-1]}
    made = {n: peer.method_of(getattr(z, n)) for n in table}
    assert made.pop("SWIG_PyInstanceMethod_New") == table.pop("SWIG_PyInstanceMethod_New")
    assert {flags for flags, _ in made.values()} == {METH_FASTCALL | METH_KEYWORDS}
    functions = {meth for _, meth in made.values()}
    assert len(functions) == 582
    assert not functions & {meth for _, meth in table.values()}


def test_arguments_keep_their_reference_counts(z, libs):
    items = [10**12 // 10**6, 2**40 // 2**20]
    values = [1.5, 2.5]
    before = [sys.getrefcount(o) for o in (libs, items, values, *items)]
    for _ in range(100):
        z.zrv_random_perturb(libs, 0)
        z.zrv_random_perturb(n=0, libs=libs)
        z.zrv_selection_unbuild(None, items)
        with pytest.raises(ValueError, match="no state optimizer given"):
            z.zrv_state_optimizer_state_set(None, None, values)
        with pytest.raises(TypeError):
            z.zrv_random_perturb(libs, n=1.5)
    assert [sys.getrefcount(o) for o in (libs, items, values, *items)] == before


class Doubled(list):
    """A list whose items read as twice their value."""

    def __getitem__(self, i):
        return 2 * list.__getitem__(self, i)


class Tupled(tuple):
    def __getitem__(self, i):
        return tuple.__getitem__(self, i) + 1


class Big(int):
    pass


@pytest.mark.parametrize("seq, passed", [
    ([1, -1, 0, True, 2**30, -2**30 - 1, 2**31 - 1, -2**31], [1, -1, 0, 1, 2**30, -2**30 - 1,
                                                              2**31 - 1, -2**31]),
    ((Big(7), Big(2**35 // 2**10)), [7, 2**25]),
    (Doubled([1, 2, 3]), [2, 4, 6]),
    (Tupled((1, 2)), [2, 3]),
])
def test_int_items_read_in_place_or_through_the_sequence_protocol(z, core, seq, passed):
    z.zrv_selection_unbuild(None, seq)
    raw = core.last_arg("zrv_selection_unbuild", 2)
    assert [int.from_bytes(raw[i:i + 4], "little", signed=True)
            for i in range(0, len(raw), 4)] == passed


@pytest.mark.parametrize("seq, passed", [
    ([1.5, -2.0, 3, True, float("inf")], [1.5, -2.0, 3.0, 1.0, float("inf")]),
    (Doubled([1.5, 2]), [3.0, 4.0]),
])
def test_float_items_read_in_place_or_through_the_sequence_protocol(z, core, seq, passed):
    import struct
    # the stand-in refuses a missing optimizer once the state has reached it
    with pytest.raises(ValueError, match="no state optimizer given"):
        z.zrv_state_optimizer_state_set(None, None, seq)
    raw = core.last_arg("zrv_state_optimizer_state_set", 3)
    assert list(struct.unpack(f"<{len(raw) // 4}f", raw)) == passed


@pytest.mark.anycore
def test_a_list_emptied_by_an_item_fails_as_the_sequence_protocol_does(z):
    values = []

    class Emptying:
        def __float__(self):
            values.clear()
            return 1.0

    values.extend([Emptying(), 2.0, 3.0])
    with pytest.raises(IndexError, match="list index out of range"):
        z.zrv_state_optimizer_state_set(None, None, values)


@pytest.mark.anycore
def test_first_bad_item_is_named(z):
    with pytest.raises(ValueError, match=r"(?m)\Asel1\[2\] must be an integer$"):
        z.zrv_selection_unbuild(None, [1, 2, 3.0])
    with pytest.raises(OverflowError, match=r"sel1\[1\]"):
        z.zrv_selection_unbuild(None, (1, 2**31))
    with pytest.raises(ValueError, match=r"(?m)\Astate\[1\] must be a number$"):
        z.zrv_state_optimizer_state_set(None, None, [1.0, "2"])


@pytest.mark.anycore
def test_this_looked_up_without_an_error_left_behind(z, libs):
    class Raising:
        @property
        def this(self):
            raise RuntimeError("not this")

    class Computed:
        def __getattr__(self, name):
            if name == "this":
                return libs
            raise AttributeError(name)

    z.zrv_libraries_rand_seed_set(libs, 4)
    assert z.zrv_libraries_rand_seed_get(Computed()) == 4
    message = "in method 'zrv_libraries_rand_seed_get', argument 1 of type " \
              "'struct zrv_libraries const *'"
    for obj in (Raising(), object(), 5):
        with pytest.raises(TypeError) as e:
            z.zrv_libraries_rand_seed_get(obj)
        assert str(e.value) == message and e.value.__context__ is None


@pytest.mark.parametrize("text", ["plain", "héllo wörld", "a\x00b", ""])
def test_const_strings_reach_the_core_as_utf8(z, core, text):
    with pytest.raises(NotImplementedError):
        z.zrv_system(text, None)
    assert core.last_arg("zrv_system", 1) == text.encode().split(b"\x00")[0]


def test_a_string_that_cannot_be_encoded_fails_before_the_core(z, core):
    core.reset()
    with pytest.raises(UnicodeEncodeError):
        z.zrv_system("\ud800", None)
    assert core.calls("zrv_system") == 0
