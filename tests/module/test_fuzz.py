"""A slice of the hostile-input fuzzer (tools/fuzzing.py runs it in full),
and the fuzzer's own means of catching what goes wrong."""
import json
import os
import sys
import textwrap

import pytest

import cpus
import fuzzing
from support import HANG


def test_every_function_takes_hostile_calls_without_a_violation(tmp_path):
    out = tmp_path / "summary.json"
    status = fuzzing.main(["--calls", "8", "--jobs", str(cpus.usable(8)), "--timeout", str(HANG),
                           "--json", str(out)])
    summary = json.loads(out.read_text())
    assert summary["violations"] == []
    assert summary["functions"] == summary["of"] == len(fuzzing.signatures(
        fuzzing.STUB))
    assert min(summary["per_function"].values()) >= 1 and summary["calls"] >= 3000
    assert status == 0


def test_every_type_of_the_stub_has_a_strategy(z, tmp_path):
    import _zrvpeer
    sigs = fuzzing.signatures(fuzzing.STUB)
    pool = fuzzing.Pool(z, _zrvpeer, str(tmp_path), sigs)
    try:
        for_param = fuzzing.strategies(pool, destroyer=False)
        missing = []
        for annotation in sorted({a for _, params in sigs.values() for _, a in params}):
            try:
                for_param(annotation, None, None)
            except KeyError:
                missing.append(annotation)
    finally:
        pool.close()
    assert missing == []


@pytest.mark.parametrize("signal_name, last_call", [
    ("SIGSEGV", "zrv_model_read(None, 2 ** 63)"),
    ("SIGABRT", "zrv_profile_write_text('\\udc80')"),
])
def test_a_crashing_child_is_reported_with_its_last_call(tmp_path, monkeypatch, signal_name,
                                                         last_call):
    if "ASAN_OPTIONS" in os.environ:
        # the child is to die of its signal, not be caught and reported
        monkeypatch.setenv("ASAN_OPTIONS", os.environ["ASAN_OPTIONS"] + ":handle_segv=0")
    child = tmp_path / "child.py"
    child.write_text(textwrap.dedent(f"""
        import os, signal, sys
        sys.path.insert(0, {str(fuzzing.HERE)!r})
        sys.dont_write_bytecode = True  # the tree stays as it was
        import fuzzing
        slot_path = sys.argv[2]
        fuzzing.Slot(slot_path).put({last_call!r})
        os.kill(os.getpid(), signal.{signal_name})
    """))
    # The child program is the script above, given in place of fuzzing.py.
    records, crashes = fuzzing.run_group(["zrv_model_read"], 1, 0, HANG, sys.executable,
                                         child=child)
    assert records == []
    assert [(c["function"], c["call"]) for c in crashes] == [("zrv_model_read", last_call)]
    assert crashes[0]["violation"].startswith("crash (exit status -")


def test_a_child_that_stops_making_progress_is_reported_as_a_hang(tmp_path):
    child = tmp_path / "child.py"
    child.write_text(textwrap.dedent(f"""
        import faulthandler, sys, threading, time
        sys.path.insert(0, {str(fuzzing.HERE)!r})
        sys.dont_write_bytecode = True  # the tree stays as it was
        import fuzzing
        faulthandler.enable()
        def stuck_helper():
            time.sleep(3600)
        threading.Thread(target=stuck_helper, daemon=True).start()
        fuzzing.Slot(sys.argv[2]).put("zrv_end()")
        time.sleep(3600)
    """))
    # The limit counts from the child's start, so it must outlast an
    # interpreter's start and imports however loaded the machine is.
    _, crashes = fuzzing.run_group(["zrv_end"], 1, 0, 30, sys.executable, child=child)
    assert [(c["violation"], c["call"]) for c in crashes] == [("crash (hang)", "zrv_end()")]
    # the report shows where every thread of the child was
    assert "in stuck_helper" in crashes[0]["detail"] and "in <module>" in crashes[0]["detail"]


@pytest.mark.parametrize("exc, argument_error", [
    (TypeError("in method 'zrv_x', argument 2 of type 'int'"), True),
    (ValueError("Expected a sequence of length 2 for gaps; got 3"), True),
    (OverflowError("gaps[1] is outside the range of a 32-bit float"), True),
    (TypeError("zrv_x() takes at most 2 arguments (3 given)"), True),
    (fuzzing.ConversionHostile("__len__"), True),
    ("\ud800".encode("utf-8", "surrogatepass") and UnicodeEncodeError(
        "utf-8", "\ud800", 0, 1, "surrogates not allowed"), True),
    # the core's own failures, and what callables raise while the core runs
    (ValueError("zrv_profile_code_set: sequence 3 out of range"), False),
    (TypeError("the core's type error"), False),
    (fuzzing.CallbackHostile("callable"), False),
])
def test_argument_errors_are_told_from_the_cores(exc, argument_error):
    assert fuzzing.is_argument_error(exc) is argument_error


def test_pool_code_notes_when_it_runs_with_an_exception_pending(monkeypatch):
    values = [fuzzing.DunderInt(3), fuzzing.DunderFloat(1.5), fuzzing.DunderStr("s")]
    fuzzing.PENDING_RAN.clear()
    for v in values:
        hash(v)
    assert not fuzzing._error_pending() and fuzzing.PENDING_RAN == []
    monkeypatch.setattr(fuzzing, "_error_pending", lambda: True)
    for v in values:
        hash(v)
    assert fuzzing.PENDING_RAN == ["DunderInt.__hash__", "DunderFloat.__hash__",
                                   "DunderStr.__hash__"]
    fuzzing.PENDING_RAN.clear()
