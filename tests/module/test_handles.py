"""Handle objects: representation, comparison, ownership, chains, client data."""
import re

import pytest

from support import run_python


@pytest.fixture
def peer(z):
    import _zrvpeer
    return _zrvpeer


@pytest.mark.anycore
def test_repr_names_the_type_and_the_handle_object(z, model, peer):
    assert repr(model) == f"<Swig Object of type 'struct zrv_model *' at {id(model):#x}>"
    # int * descriptors also stand for gboolean *; the last name is shown
    ip = peer.make("_p_int", 4096)
    assert re.fullmatch(r"<Swig Object of type 'gboolean \*' at 0x[0-9a-f]+>", repr(ip))
    assert ip.__repr__() == repr(ip)
    # an appended handle follows with no separator
    model.append(ip)
    assert repr(model) == (f"<Swig Object of type 'struct zrv_model *' at {id(model):#x}>"
                           + repr(ip))


@pytest.mark.anycore
def test_int_equality_and_no_hash(z, model, peer):
    other = peer.make("_p_peer_widget", int(model))
    assert int(model) > 0 and int(other) == int(model)
    assert model == other and not (model != other)
    assert model != peer.make("_p_zrv_model", int(model) + 8)
    assert (model == object()) is False
    with pytest.raises(TypeError):
        model < other
    with pytest.raises(TypeError, match="unhashable"):
        hash(model)
    with pytest.raises(TypeError):
        {model}


@pytest.mark.anycore
def test_ownership_flags(model):
    assert model.own() is False
    model.acquire()
    assert model.own() is True
    assert model.own(0) is True and model.own() is False
    assert model.own([1]) is False and model.own() is True
    model.disown()
    assert model.own() is False
    with pytest.raises(TypeError):
        model.own(1, 2)


@pytest.mark.anycore
def test_append_and_next(z, model, peer):
    assert model.next() is None
    w = peer.make("_p_peer_widget", 16)
    assert model.append(w) is None and model.next() is w
    w2 = peer.make("_p_peer_widget", 32)
    model.append(w2)
    assert model.next() is w2
    with pytest.raises(TypeError):
        model.append(object())
    assert model.next() is w2
    # a chain that loops back is refused, so conversions cannot spin forever
    with pytest.raises(ValueError):
        w2.append(model)
    with pytest.raises(ValueError):
        model.append(model)


@pytest.mark.anycore
def test_conversion_follows_next_chain(z, peer):
    libs = z.zrv_libraries_new(None)
    z.zrv_libraries_rand_seed_set(libs, 99)
    w = peer.make("_p_peer_widget", 64)
    with pytest.raises(TypeError, match=r"argument 1 of type 'struct zrv_libraries const \*'"):
        z.zrv_libraries_rand_seed_get(w)
    w.append(libs)
    assert z.zrv_libraries_rand_seed_get(w) == 99
    z.zrv_libraries_free(libs)


def test_this_attribute_chains(z, core):
    libs = z.zrv_libraries_new(None)
    z.zrv_libraries_rand_seed_set(libs, 5)

    class Holder:
        def __init__(self, this):
            self.this = this

    assert z.zrv_libraries_rand_seed_get(Holder(libs)) == 5
    assert z.zrv_libraries_rand_seed_get(Holder(Holder(Holder(libs)))) == 5

    class Computed:
        @property
        def this(self):  # a fresh object on each look-up
            return Holder(libs)

    assert z.zrv_libraries_rand_seed_get(Computed()) == 5

    class Loop:
        pass

    loop = Loop()
    loop.this = loop
    core.reset()
    for bad in (Loop(), loop, 3, "libs"):
        with pytest.raises(TypeError, match="argument 1 of type"):
            z.zrv_libraries_rand_seed_get(bad)
    assert core.calls("zrv_libraries_rand_seed_get") == 0
    z.zrv_libraries_free(libs)


class Interrupt(BaseException):
    """Raised by no library: a BaseException of the program's own."""


@pytest.mark.parametrize("raised, stands", [
    (KeyboardInterrupt, True), (SystemExit, True), (GeneratorExit, True), (Interrupt, True),
    (MemoryError, True), (AttributeError, False), (RuntimeError, False), (LookupError, False),
])
@pytest.mark.parametrize("call", [
    lambda z, o: z.zrv_libraries_rand_seed_get(o),  # a handle argument
    lambda z, o: z.zrv_file_open(o, "r"),  # a string argument, which takes char * handles
], ids=["handle", "str"])
def test_a_this_lookup_that_raises(z, core, raised, stands, call):
    """An interrupt, an exit or a failed allocation in the look-up reaches
    the caller; any other error of it means no handle."""
    class Proxy:
        @property
        def this(self):
            raise raised("from this")

    core.reset()
    if stands:
        with pytest.raises(raised) as caught:
            call(z, Proxy())
        assert type(caught.value) is raised and caught.value.args == ("from this",)
    else:
        with pytest.raises(TypeError, match="argument 1 of type"):
            call(z, Proxy())
    assert core.calls("zrv_libraries_rand_seed_get") == core.calls("zrv_file_open") == 0
    # nothing is left pending: the next call works
    assert z.zrv_libraries_rand_seed_get(None) == 0


def test_none_passes_null(z, core):
    assert z.zrv_libraries_rand_seed_get(None) == 0
    assert core.calls("zrv_libraries_rand_seed_get") == 1


@pytest.mark.anycore
def test_null_pointer_makes_no_handle(peer):
    assert peer.make("_p_zrv_model", 0) is None


@pytest.mark.anycore
def test_handles_made_twice_compare_equal_but_are_distinct(z, model, peer):
    a = peer.make("_p_zrv_model", int(model))
    b = peer.make("_p_zrv_model", int(model))
    assert a is not b and a == b == model


@pytest.mark.anycore
def test_acquired_handle_prints_the_leak_message():
    out = run_python("""
import _zorvane as z
m = z.zrv_model_new(None)
z.zrv_model_free(m)
m.acquire()
del m
print("after")
""")
    assert out == ("swig/python detected a memory leak of type 'struct zrv_model *', "
                   "no destructor found.\nafter\n")


@pytest.mark.anycore
def test_client_data_of_a_shared_descriptor_is_honoured():
    out = run_python("""
import _zrvpeer as peer
import _zorvane as z

class Proxy:
    pass

destroyed = []
peer.set_client_data("_p_zrv_model", Proxy, False, lambda h: destroyed.append(int(h)))
m = z.zrv_model_new(None)
assert type(m) is Proxy and type(m.this).__name__ == "SwigPyObject"
address = int(m.this)
# the proxy converts through its "this"
z.zrv_model_free(m)
# an owning handle is released through the destroy callable
h = peer.make("_p_zrv_model", address)
assert type(h) is Proxy
h.this.acquire()
del h
assert destroyed == [address], destroyed
peer.clear_client_data("_p_zrv_model")
assert type(z.zrv_model_new(None)).__name__ == "SwigPyObject"
print("ok")
""")
    assert out == "ok\n"


@pytest.mark.anycore
def test_changes_to_a_proxy_class_reach_its_instances():
    # Each proxy made clears the class's cached attributes; a change to the
    # class afterwards must still be seen, not a cached (freed) old value.
    out = run_python("""
import _zrvpeer as peer
import _zorvane as z

class Proxy:
    label = "".join(["o", "ld"])

    def kind(self):
        return "old"

peer.set_client_data("_p_zrv_model", Proxy)
first = z.zrv_model_new(None)
for _ in range(200):
    assert first.label == "old" and first.kind() == "old"
second = z.zrv_model_new(None)
Proxy.label = "".join(["n", "ew"])
Proxy.kind = lambda self: "new"
print(first.label, second.label, Proxy.label, first.kind(), second.kind())
""")
    assert out == "new new new new new\n"


@pytest.mark.anycore
def test_an_object_only_named_like_a_handle_is_no_handle():
    # Classes made in Python that take the handle type's name, small and
    # large: none is read as a handle, anywhere a handle is looked for.
    out = run_python("""
import _zorvane as z

class Holder:
    def __init__(self, this):
        self.this = this

rand_seed_message = ("in method 'zrv_libraries_rand_seed_get', "
                     "argument 1 of type 'struct zrv_libraries const *'")
m = z.zrv_model_new(None)
for base in ((), (Exception,), (int,)):
    fake = type("SwigPyObject", base, {})()
    for arg in (fake, Holder(fake)):
        try:
            z.zrv_libraries_rand_seed_get(arg)
        except TypeError as e:
            assert str(e) == rand_seed_message, e
        else:
            raise AssertionError("accepted")
    assert (m == fake, m != fake, fake == m) == (False, True, False)
    try:
        m.append(fake)
    except TypeError as e:
        assert str(e) == "Attempt to append a non SwigPyObject", e
    else:
        raise AssertionError("appended")
    assert m.next() is None
print("ok")
""")
    assert out == "ok\n"


@pytest.mark.anycore
def test_long_chain_of_handles_is_released():
    out = run_python("""
import _zorvane as z

def handle():
    # the handle outlives the record it names; nothing reads through it
    h = z.zrv_model_new(None)
    z.zrv_model_free(h)
    return h

def chain(length):
    head = tail = handle()
    for _ in range(length - 1):
        h = handle()
        tail.append(h)
        tail = h
    return head

head = chain(200_000)
del head
print("released")
# links still referenced from outside stay whole
head = chain(4)
middle = head.next().next()
del head
print(middle.next().next())
""")
    assert out == "released\nNone\n"


def test_long_chain_mixing_modules_is_released():
    # links alternate this module's handles and the peer's, whose release
    # is the same runtime's
    out = run_python("""
import _zorvane as z
import _zrvpeer as peer

def handle(i):
    return peer.make("_p_peer_widget", 16 * (i + 1)) if i % 2 else z.zrv_sequence_db_new(None)

head = tail = handle(0)
for i in range(1, 200_000):
    h = handle(i)
    tail.append(h)
    tail = h
del head, tail, h
print("released")
""")
    assert out == "released\n"


DESTROY_WITH_PENDING = """
import sys
import _zrvpeer as peer
import _zorvane as z

class Proxy:
    pass

destroyed = []

def destroy(h):
    destroyed.append((int(h), sys.exc_info()[0]))
    if RAISES:
        raise KeyError("from destroy")

unraised = []
sys.unraisablehook = lambda u: unraised.append((u.exc_type, str(u.exc_value)))
peer.set_client_data("_p_zrv_model", Proxy, False, destroy)
address = 4096

def owning():
    # the proxy goes when this returns: the result is the handle's only reference
    h = peer.make("_p_zrv_model", address)
    this = h.this
    this.acquire()
    return this

# the arguments are released after the call failed, with its error pending
try:
    z.zrv_model_free(owning(), 1)
except TypeError as e:
    print(type(e).__name__, "argument" in str(e))
print(destroyed == [(address, None)], unraised)
"""


@pytest.mark.parametrize("raises, unraised", [
    (False, "[]"),
    (True, "[(<class 'KeyError'>, \"'from destroy'\")]"),
])
def test_destroy_runs_with_the_pending_exception_set_aside(raises, unraised):
    out = run_python(f"RAISES = {raises}\n" + DESTROY_WITH_PENDING)
    assert out == f"TypeError True\nTrue {unraised}\n"
