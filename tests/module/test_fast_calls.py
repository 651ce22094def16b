"""The quick ways through a call give what the slow ones give: the function
objects' vectorcall entries against the table's functions (reached through
the type's own call slot, which always builds the argument tuple), items of
exact lists and tuples read in place against the sequence protocol, and
"this" look-ups that make no AttributeError."""
import functools
import inspect
import pickle
import sys

import pytest


def through_table(f, *args, **kwargs):
    """f called the way the interpreter calls a function without a vectorcall
    entry: a tuple and a dict for the method table's function."""
    return type(f).__call__(f, *args, **kwargs)


def outcome(call):
    try:
        return ("ok", call())
    except Exception as e:  # noqa: BLE001
        return (type(e), str(e))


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


@pytest.mark.parametrize("name, args, kwargs", CALLS)
def test_fast_entry_and_table_give_the_same_result_and_message(z, core, libs, name, args,
                                                                 kwargs):
    f = getattr(z, name)

    def real(v):
        return libs if v == "libs" else v

    a = tuple(map(real, args))
    kw = {k: real(v) for k, v in kwargs.items()}
    results = []
    for call in (lambda: f(*a, **kw), lambda: through_table(f, *a, **kw),
                 lambda: functools.partial(f, *a)(**kw)):
        z.zrv_libraries_rand_seed_set(libs, 5)
        results.append(outcome(call))
    assert results[0] == results[1] == results[2]


@pytest.mark.anycore
def test_keyword_names_made_at_run_time_or_of_a_str_subclass_are_found(z, libs):
    class Name(str):
        pass

    z.zrv_libraries_rand_seed_set(libs, 11)
    made = "".join(["li", "bs"])
    assert z.zrv_libraries_rand_seed_get(**{made: libs}) == 11
    assert z.zrv_libraries_rand_seed_get(**{Name("libs"): libs}) == 11


@pytest.mark.anycore
def test_function_objects_stay_what_the_table_made(z):
    f = z.zrv_libraries_rand_seed_get
    assert type(f).__name__ == "builtin_function_or_method"
    assert f.__self__ is z and f.__name__ == "zrv_libraries_rand_seed_get"
    assert f.__text_signature__ is None and f.__doc__ is None
    with pytest.raises(ValueError):
        inspect.signature(f)
    assert pickle.loads(pickle.dumps(f)) is f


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
