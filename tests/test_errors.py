"""Core failures and argument failures become exceptions."""
import pytest

CODES = [
    (0, ZeroDivisionError), (1, IOError), (2, MemoryError), (3, EOFError), (4, TypeError),
    (5, NotImplementedError), (6, IndexError), (7, ValueError), (8, "FileFormatError"),
    (9, OverflowError), (10, "StatisticsError"), (11, "SequenceMismatchError"),
    (12, UnicodeError), (13, "ZorvaneError"), (20, "ZorvaneError"), (-3, "ZorvaneError"),
]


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
    assert str(info.value) == (
        "INTERNAL error: Error code returned, but no error information set. This is a bug in "
        "Zorvane. Please report it to the Zorvane developers, including any input files "
        "necessary to reproduce the problem.")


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
    import ctypes

    class GError(ctypes.Structure):
        _fields_ = [("domain", ctypes.c_uint32), ("code", ctypes.c_int),
                    ("message", ctypes.c_char_p)]

    # a function without a status reports success and leaves the record
    core.fail_next("zrv_jobname_set", 7, "left behind")
    assert z.zrv_jobname_set("job") is None
    core.lib.zrv_error_get.restype = ctypes.POINTER(GError)
    err = core.lib.zrv_error_get()
    assert err and err.contents.code == 7 and err.contents.message == b"left behind"
    # the record is the caller's now
    ctypes.CDLL("libglib-2.0.so.0").g_error_free(err)


# ---- errors a function without a status leaves pending ------------------------------

FREED_KINDS = ["libraries", "alignment", "model", "energy_data", "io_data", "group_restraints",
               "sequence_db", "sequence_db_window", "profile", "pssmdbobj", "density",
               "saxsdata", "md_optimizer", "cg_optimizer", "state_optimizer", "qn_optimizer"]


@pytest.mark.parametrize("kind", FREED_KINDS)
def test_a_record_freed_twice_is_refused(z, records, kind):
    from conftest import releaser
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
