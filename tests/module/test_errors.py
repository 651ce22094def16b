"""Core failures and argument failures become exceptions."""
import pytest

from rows import CODES, INTERNAL
from support import take_error


@pytest.mark.parametrize("code, cls", CODES)
def test_error_codes_map_to_classes(z, core, code, cls):
    cls = getattr(z, cls) if isinstance(cls, str) else cls
    core.fail_next("zrv_fullfn", code, f"failure number {code}")
    with pytest.raises(cls) as info:
        z.zrv_fullfn("whatever", [], [])
    assert str(info.value) == f"failure number {code}"
    assert type(info.value) is cls or cls is IOError
    # consumed: the next failure without a record is the internal error
    core.fail_next("zrv_fullfn", 1, None)
    with pytest.raises(z.ZorvaneError, match="^INTERNAL error: Error code returned"):
        z.zrv_fullfn("whatever", [], [])


def test_module_classes_are_caught_as_zorvane_error(z, core):
    core.fail_next("zrv_file_delete", 8, "bad format")
    with pytest.raises(z.ZorvaneError):
        z.zrv_file_delete("x")


def test_foreign_domain_is_zorvane_error(z, core):
    core.fail_next_foreign("zrv_system", "from elsewhere")
    with pytest.raises(z.ZorvaneError) as info:
        z.zrv_system("true", "out")
    assert type(info.value) is z.ZorvaneError and str(info.value) == "from elsewhere"


def test_internal_message_when_no_record(z, core):
    core.fail_next("zrv_start", 1, None)
    with pytest.raises(z.ZorvaneError) as info:
        z.zrv_start()
    assert str(info.value) == INTERNAL


def test_pending_python_exception_is_kept(z, core):
    core.raise_python_next("zrv_start", "raised by a callback")
    with pytest.raises(RuntimeError, match="^raised by a callback$"):
        z.zrv_start()


def test_core_record_replaces_pending_python_exception(z, core):
    core.raise_python_next("zrv_start", "raised by a callback")
    core.reset()
    core.fail_next("zrv_start", 6, "index out of range")
    with pytest.raises(IndexError, match="index out of range"):
        z.zrv_start()


def test_error_left_pending_with_success_is_not_looked_at(z, core):
    # a function without a status reports success and leaves the record,
    # which is the caller's now
    core.fail_next("zrv_jobname_set", 7, "left behind")
    assert z.zrv_jobname_set("job") is None
    assert take_error(core.lib) == (7, "left behind")


class BadRepr:
    def __repr__(self):
        raise RuntimeError("no repr")


# (call, message, note): the argument's note names its keyword, its Python
# position, the type and a short repr of what was given.
ARGUMENT_NOTES = [
    (lambda z: z.zrv_superpose(None, None, None, None, [], "", "", 1.0, 0, 0, 0, "x"),
     "in method 'zrv_superpose', argument 13 of type 'float'",
     "rms_cutoff (Python argument 12): got str 'x'"),
    (lambda z: z.zrv_random_perturb(libs=None, n=1.5),
     "in method 'zrv_random_perturb', argument 2 of type 'int'",
     "n (Python argument 2): got float 1.5"),
    (lambda z: z.zrv_random_perturb(None, 2**40),
     "in method 'zrv_random_perturb', argument 2 of type 'int'",
     f"n (Python argument 2): got int {2**40}"),
    (lambda z: z.zrv_selection_translate(None, [1, "a"], [0, 0, 0]),
     "indatm[1] must be an integer", "indatm (Python argument 2): got list [1, 'a']"),
    (lambda z: z.zrv_selection_translate(None, list(range(100)), [0, 0]),
     "Expected a sequence of length 3 for vector; got 2",
     "vector (Python argument 3): got list [0, 0]"),
    (lambda z: z.zrv_selection_translate(None, [0], list(range(100))),
     "Expected a sequence of length 3 for vector; got 100",
     "vector (Python argument 3): got list " + repr(list(range(100)))[:57] + "..."),
    # tuples as Python shows them: one item with its comma, a long one cut
    (lambda z: z.zrv_selection_translate(None, [0], (7,)),
     "Expected a sequence of length 3 for vector; got 1", "vector (Python argument 3): got tuple (7,)"),
    (lambda z: z.zrv_selection_translate(None, [0], (7, 8)),
     "Expected a sequence of length 3 for vector; got 2",
     "vector (Python argument 3): got tuple (7, 8)"),
    (lambda z: z.zrv_selection_translate(None, [0], tuple(range(100))),
     "Expected a sequence of length 3 for vector; got 100",
     "vector (Python argument 3): got tuple " + repr(tuple(range(100)))[:57] + "..."),
    (lambda z: z.zrv_selection_translate(None, [0], ()),
     "Expected a sequence of length 3 for vector; got 0", "vector (Python argument 3): got tuple ()"),
    (lambda z: z.zrv_log_function_set(5), "Need a callable object!",
     "logfunc (Python argument 1): got int 5"),
    (lambda z: z.zrv_model_cd_get(BadRepr()),
     "in method 'zrv_model_cd_get', argument 1 of type 'struct zrv_model *'",
     "self (Python argument 1): got BadRepr <BadRepr object>"),
]


@pytest.mark.parametrize("call, message, note", ARGUMENT_NOTES)
def test_an_argument_error_carries_a_note_naming_the_argument(z, call, message, note):
    with pytest.raises((TypeError, ValueError, OverflowError)) as info:
        call(z)
    assert info.value.args == (message,)
    assert info.value.__notes__ == [note]


def test_a_handle_of_another_kind_is_named_by_its_repr(z):
    aln = z.zrv_alignment_new(None)
    try:
        with pytest.raises(TypeError) as info:
            z.zrv_model_free(aln)
        text = repr(aln)
        shown = text if len(text) <= 60 else text[:57] + "..."
        assert info.value.__notes__ == [f"mdl (Python argument 1): got SwigPyObject {shown}"]
    finally:
        z.zrv_alignment_free(aln)


class Shown:
    """An item that counts how often its repr is made."""
    count = 0

    def __repr__(self):
        Shown.count += 1
        return "s"


@pytest.mark.parametrize("make", [list, tuple])
def test_a_note_for_a_long_sequence_shows_only_its_first_items(z, make):
    # the note costs no more for a long sequence than for a short one
    Shown.count = 0
    with pytest.raises(ValueError) as info:
        z.zrv_selection_translate(None, [0], make(Shown() for _ in range(100_000)))
    shown = ("[" if make is list else "(") + "s, " * 30
    assert info.value.__notes__ == [f"vector (Python argument 3): got {make.__name__} "
                                    f"{shown[:57]}..."]
    assert 0 < Shown.count <= 25


class Shrinking:
    """An item whose repr empties the list that holds it."""

    def __init__(self, owner):
        self.owner = owner

    def __repr__(self):
        self.owner.clear()
        return "shrinking"


def test_a_note_survives_a_list_that_changes_while_it_is_shown(z):
    items = [0, "a"]
    items.append(Shrinking(items))
    items.append(3)
    with pytest.raises(ValueError) as info:
        z.zrv_selection_translate(None, items, [0, 0, 0])
    assert str(info.value) == "indatm[1] must be an integer"
    assert info.value.__notes__ == ["indatm (Python argument 2): got list [0, 'a', shrinking]"]


# ---- errors a function without a status leaves pending ------------------------------

FREED_KINDS = ["libraries", "alignment", "model", "energy_data", "io_data", "group_restraints",
               "sequence_db", "sequence_db_window", "profile", "pssmdbobj", "density",
               "saxsdata", "md_optimizer", "cg_optimizer", "state_optimizer", "qn_optimizer"]


@pytest.mark.parametrize("kind", FREED_KINDS)
def test_a_record_freed_twice_is_refused(z, records, kind):
    from support import releaser
    handle = records.of(kind)
    extra = (None,) if kind == "sequence_db_window" else ()
    free = getattr(z, releaser(kind))
    free(handle, *extra)
    records.forget(handle)
    with pytest.raises(ValueError, match=f"^{releaser(kind)}: no such record \\(freed already\\?\\)$"):
        free(handle, *extra)


def test_a_free_raises_only_its_own_error(z, core, records):
    # an error an earlier call left while succeeding is not the free's
    core.fail_next("zrv_jobname_set", 7, "left behind")
    z.zrv_jobname_set("job")
    handle = records.of("model")
    assert z.zrv_model_free(handle) is None
    records.forget(handle)
