"""What the stand-in makes of a caller's lifetime mistakes: a stale handle
never names another record, a freed record's sub-records die with it, a
refusal reaches the call that caused it or leaves nothing behind, and the
records a running call holds are held whichever thread frees them."""
import ctypes
import io
import os
import sys
import threading
import types

import pytest

import support
from atoms import harmonic, kept_log, positions, set_atoms  # noqa: F401

KINDS = sorted(n[len("zrv_"):-len("_new")] for n in dir(support._zorvane)
               if n.endswith("_new") and hasattr(support._zorvane, support.releaser(
                   n[len("zrv_"):-len("_new")])))


class GError(ctypes.Structure):
    _fields_ = [("domain", ctypes.c_uint32), ("code", ctypes.c_int), ("message", ctypes.c_char_p)]


def pending(lib):
    """The message of the error the core leaves pending (taken), or None."""
    lib.zrv_error_get.restype = ctypes.POINTER(GError)
    err = lib.zrv_error_get()
    if not err:
        return None
    message = err.contents.message.decode()
    ctypes.CDLL("libglib-2.0.so.0").g_error_free(err)
    return message


def free(records, kind, handle):
    records.free(kind, handle)
    records.forget(handle)


def test_kinds_cover_every_record_the_caller_frees():
    assert {"model", "libraries", "cg_optimizer", "sequence_db_window"} <= set(KINDS)


@pytest.mark.parametrize("kind", KINDS)
def test_a_stale_free_never_frees_a_newer_record(z, core, records, kind):
    old = records.of(kind, "old")
    free(records, kind, old)
    new = records.of(kind, "new")
    assert int(new) != int(old)
    with pytest.raises(ValueError, match=r": no such record \(freed already\?\)$"):
        records.free(kind, old)
    # the newer record is still there to free, once
    free(records, kind, new)
    with pytest.raises(ValueError, match=r"no such record"):
        records.free(kind, new)


def test_no_address_is_given_twice(z):
    seen = set()
    for _ in range(300):
        for kind in ("model", "alignment", "energy_data"):
            new, gone = getattr(z, f"zrv_{kind}_new"), getattr(z, f"zrv_{kind}_free")
            h = new() if kind == "energy_data" else new(None)
            assert int(h) not in seen
            seen.add(int(h))
            gone(h)


def test_a_stale_model_handle_reaches_no_newer_model(z, core):
    old = z.zrv_model_new(None)
    set_atoms(core, old, [(float(i), 0.0, 0.0) for i in range(10)])
    z.zrv_model_free(old)
    new = z.zrv_model_new(None)
    set_atoms(core, new, [(1.0, 2.0, 3.0)] * 3)
    with pytest.raises(ValueError, match="no such record"):
        z.zrv_model_free(old)
    newest = z.zrv_model_new(None)
    try:
        assert positions(z, new) == [(1.0, 2.0, 3.0)] * 3
        assert positions(z, newest) == [] and positions(z, old) == []
    finally:
        z.zrv_model_free(newest)
        z.zrv_model_free(new)


def test_a_record_is_not_freed_as_another_kind(z, core, records):
    mdl = records.of("model")
    set_atoms(core, mdl, [(1.0, 2.0, 3.0)])
    core.lib.zrv_alignment_free(ctypes.c_void_p(int(mdl)))
    assert pending(core.lib) == "zrv_alignment_free: no such record (freed already?)"
    assert positions(z, mdl) == [(1.0, 2.0, 3.0)]


def test_an_embedded_optimizer_is_known_by_its_parent(z, records):
    # the optimizer at offset 0 shares its parent's address: calls given it
    # are calls given the parent, live or freed with it
    cg = records.of("cg_optimizer", "live")
    opt = z.zrv_cg_optimizer_opt_get(cg)
    assert int(opt) == int(cg)
    z.zrv_optimizer_actions_free(opt)
    gone = records.of("cg_optimizer", "freed")
    stale = z.zrv_cg_optimizer_opt_get(gone)
    free(records, "cg_optimizer", gone)
    action = lambda o: 0  # noqa: E731
    before = sys.getrefcount(action)
    assert z.zrv_optimizer_action_new(stale, action, 1, False, False) is None
    assert sys.getrefcount(action) == before


@pytest.mark.skipif(not support.C_HEAP_COUNTED, reason="the sanitizers' allocator keeps memory")
def test_freed_records_give_their_memory_back(z):
    # a libraries record is 30 pages, all written when it is made: kept, 300
    # of them would be 36 MB
    def resident():
        with open("/proc/self/statm") as f:
            return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

    for _ in range(20):
        z.zrv_libraries_free(z.zrv_libraries_new(None))
    before = resident()
    for _ in range(300):
        z.zrv_libraries_free(z.zrv_libraries_new(None))
    assert resident() - before < 4 << 20


PROFILE = "zorvane-profile 1\ncounts 3 12\n1abc structureX\n2def sequence\n- -\n"


def profile_read_and_freed(z):
    prf, libs = z.zrv_profile_new(None), z.zrv_libraries_new(None)
    fh = z.zrv_file_open_python(io.StringIO(PROFILE))
    z.zrv_profile_read_text(prf, libs, fh)
    z.zrv_file_close(fh)
    z.zrv_profile_free(prf)
    z.zrv_libraries_free(libs)


def model_with_extras_freed(z):
    mdl = z.zrv_model_new(None)
    z.zrv_pseudo_atom_append(mdl, 1, [0, 1])
    z.zrv_model_nrigid_set(mdl, 1)
    z.zrv_rigid_body_set(mdl, 0, [0, 1], 1.0)
    z.zrv_model_free(mdl)


@support.uncounted_c_heap
@pytest.mark.parametrize("cycle", [profile_read_and_freed, model_with_extras_freed],
                         ids=lambda f: f.__name__)
def test_what_the_stand_in_keeps_beside_a_record_goes_with_it(z, cycle):
    # no address is used twice: side data by address that stayed would grow
    # with every record made
    assert support.heap_growth(lambda: cycle(z), 2000) < 64 << 10


# ---- records reached through another -------------------------------------------------

def test_restraints_of_a_model_freed_while_arguments_convert_are_refused(z):
    mdl = z.zrv_model_new(None)
    rsr = z.zrv_model_rsr_get(mdl)

    class FreesTheModel:
        def __float__(self):
            z.zrv_model_free(mdl)
            return 1.0

    with pytest.raises(ValueError, match="^zrv_restraints_add: a record it was given has been "
                                         "freed$"):
        z.zrv_restraints_add(rsr, 1, 0, [1], [1], [2], [0, 1], [3.8, FreesTheModel()], False)
    assert z.zrv_restraints_ncsr_get(rsr) == 0
    with pytest.raises(ValueError, match="no such record"):
        z.zrv_model_free(mdl)


# ---- refusals of calls that cannot report them -----------------------------------------

def test_a_refused_registration_leaves_no_error_for_a_later_call(z, core, records):
    gone = records.of("energy_data", "gone")
    free(records, "energy_data", gone)
    term = lambda *args: 0.0  # noqa: E731
    before = sys.getrefcount(term)
    assert z.zrv_energy_term_new(gone, 1, term, 0.0, 0) is None
    assert sys.getrefcount(term) == before
    # a later call's failure is its own
    mdl, edat = records.of("model"), records.of("energy_data")
    set_atoms(core, mdl, [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0)])

    def raising(*args):
        raise KeyError("the term's own")

    z.zrv_energy_term_new(edat, 1, raising, 0.0, 0)
    with pytest.raises(KeyError, match="the term's own"):
        z.zrv_energy(mdl, edat, None, [0, 1], 0, 0, [0, 99999], "NO_REPORT", "", 0, [], [], [])
    z.zrv_energy_term_del(edat, 1)


def test_the_refusals_table_is_current():
    sys.path.insert(0, str(support.ROOT / "standin"))
    try:
        import gen_entries
    finally:
        sys.path.pop(0)
    doc = (support.ROOT / "docs" / "standin-behaviour.md").read_text()
    headers = sorted(str(p) for p in (support.ROOT / "include").glob("*.h"))
    assert gen_entries.refusal_table(headers) in doc, (
        "regenerate with: python standin/gen_entries.py --refusals docs/standin-behaviour.md "
        "include/*.h")


# ---- threads -------------------------------------------------------------------------

LOG = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_char_p)


@pytest.fixture
def direct(core, kept_log):
    """The stand-in called straight through ctypes, without the interpreter
    lock, so that threads are inside it at once; `log_to(f)` registers a
    log function, kept until it is dropped at the end."""
    lib = ctypes.CDLL("libzorvane.so.11", mode=os.RTLD_NOLOAD)
    clear = ctypes.PyDLL("libzorvane.so.11", mode=os.RTLD_NOLOAD).zrvdev_log_function_clear
    clear()
    kept = []

    def log_to(f):
        kept.append(LOG(f))
        lib.zrv_log_function_set(kept[-1], None, None)

    yield types.SimpleNamespace(lib=lib, log_to=log_to)
    clear()


def test_a_call_lets_go_only_of_the_records_it_holds(z, records, direct):
    a, b = records.of("alignment", "a"), records.of("alignment", "b")
    a_inside, b_inside, a_returned, b_tried, main_tried = (threading.Event() for _ in range(5))
    refusals = {}

    def free(handle):
        direct.lib.zrv_alignment_free(ctypes.c_void_p(int(handle)))
        return pending(direct.lib)

    def log(data, text):
        if threading.current_thread().name == "a":
            a_inside.set()
            b_inside.wait(60)
        else:
            b_inside.set()
            a_returned.wait(60)
            # a's call has returned: b's own call still holds b
            refusals["from b's callback"] = free(b)
            b_tried.set()
            main_tried.wait(60)
        return 0

    def describe(handle, then=None):
        status = ctypes.c_int()
        direct.lib.zrv_alignment_describe(ctypes.c_void_p(int(handle)), None, None,
                                      ctypes.byref(status))
        if then:
            then.set()

    direct.log_to(log)
    ta = threading.Thread(target=describe, args=(a, a_returned), name="a")
    tb = threading.Thread(target=describe, args=(b,), name="b")
    ta.start()
    a_inside.wait(60)
    tb.start()
    b_tried.wait(60)
    refusals["from another thread"] = free(b)
    refusals["a, no longer held"] = free(a)
    main_tried.set()
    ta.join()
    tb.join()
    records.forget(a)
    in_use = "zrv_alignment_free: the record is in use by a running call"
    assert refusals == {"from b's callback": in_use, "from another thread": in_use,
                        "a, no longer held": None}
    z.zrv_alignment_free(b)
    records.forget(b)
