"""Python callables as the core's callbacks: the registering rows, the
checks of every callback's result, reference counts, callbacks that change
registrations while they run, and the stand-in running them."""
import ctypes
import functools
import gc
import os
import re
import sys
import weakref

import pytest

import _zorvane

from atoms import kept_log  # noqa: F401
from rows import Table

# A `callable` expands to two C parameters (callback, data); a
# `callable+free` to three (callback, release function, data).
ROWS = Table({
    "zrv_user_feature_new": (
        "evalfunc: callable, derivfunc: callable, anglefunc: callable", "", "int"),
    "zrv_user_form_new": (
        "evalfunc: callable, vminfunc: callable, vheavyfunc: callable, rvminfunc: callable, "
        "rvheavyfunc: callable, rsrminfunc: callable, rsrheavyfunc: callable", "", "int"),
    "zrv_user_form_new2": (
        "evalfunc: callable, vminfunc: callable, vheavyfunc: callable, rvminfunc: callable, "
        "rvheavyfunc: callable, rsrminfunc: callable, rsrheavyfunc: callable, "
        "rangefunc: callable", "", "int"),
    "zrv_energy_term_new": (
        "edat: energy_data, indx: int, evalfunc: callable+free, cutoff: float, "
        "physical_type: int", "", "None"),
    "zrv_energy_term_del": ("edat: energy_data, indx: int", "", "None"),
    "zrv_user_simloc_new": ("edat: energy_data, evalfunc: callable+free", "", "None"),
    "zrv_user_distsimloc_new": ("edat: energy_data, evalfunc: callable+free", "", "None"),
    "zrv_optimizer_action_new": (
        "opt: optimizer, actionfunc: callable+free, skip: int, first: bool, last: bool", "",
        "None"),
    "zrv_optimizer_actions_free": ("opt: optimizer", "", "None"),
    "zrv_log_function_set": ("logfunc: callable+free", "", "None"),
},
    # features and forms are numbered by the stand-in, which keeps their
    # callables for good (the tests below check both)
    computed=["zrv_user_feature_new", "zrv_user_form_new", "zrv_user_form_new2"],
    kept_for_good=["zrv_user_feature_new", "zrv_user_form_new", "zrv_user_form_new2"],
    # the log function stays until another replaces it.  Terms, similarity
    # functions and actions stay with their record, which the harness frees
    # at the end; given none, as in the leak checks, the core releases them
    # at once.
    released_by={"zrv_log_function_set": lambda values: pycore().zrvdev_log_function_clear()})
test_rows = ROWS.test


# ---- stand-in hooks that run Python code: the interpreter lock stays held --

# Looked up when first used, so that the file's other tests are collected
# where the core has no hooks.
@functools.cache
def pycore():
    lib = ctypes.PyDLL("libzorvane.so.11", mode=os.RTLD_NOLOAD)
    fp, ip = ctypes.POINTER(ctypes.c_float), ctypes.POINTER(ctypes.c_int)
    lib.zrvdev_user_form_call.argtypes = [ctypes.c_int, ctypes.c_int, fp, ip, ip, ctypes.c_int,
                                          fp, ctypes.c_int, ctypes.c_int, fp, fp]
    lib.zrvdev_user_form_range.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_int, fp,
                                           ctypes.c_int, ctypes.c_float, fp, fp]
    return lib



def floats(*v):
    return (ctypes.c_float * max(len(v), 1))(*v)


def ints(*v):
    return (ctypes.c_int * max(len(v), 1))(*v)


class FormCall:
    """One call of a user form's callable through the stand-in, with output
    buffers that start at -7 and stay readable after a failure."""
    FEAT, IFTYP, MODAL, PCSR = (1.5, 2.5), (3, 4), (5, 6), (0.25,)

    def __init__(self):
        n = len(self.FEAT)
        self.val, self.fderv = floats(*[-7.0] * n), floats(*[-7.0] * n)
        self.low, self.high = ctypes.c_float(-7.0), ctypes.c_float(-7.0)

    def measure(self, form, which, deriv=0):
        return pycore().zrvdev_user_form_call(
            form, which, floats(*self.FEAT), ints(*self.IFTYP), ints(*self.MODAL),
            len(self.FEAT), floats(*self.PCSR), len(self.PCSR), deriv, self.fderv, self.val)

    def range(self, form):
        return pycore().zrvdev_user_form_range(form, 3, 5, floats(*self.PCSR), len(self.PCSR),
                                             0.75, ctypes.byref(self.low),
                                             ctypes.byref(self.high))


class Script:
    """A callable that records its arguments and returns, or raises, what it
    is given; given a function, what that returns for the arguments."""

    def __init__(self, result=None):
        self.result, self.calls = result, []

    def __call__(self, *args):
        self.calls.append(args)
        if isinstance(self.result, BaseException):
            raise self.result
        if callable(self.result):
            return self.result(*args)
        return self.result


class Slots:
    """Callables registered once for the whole module (features and forms
    are kept for good), each passing its call on to the Script in its slot."""

    def __init__(self, *names):
        self.names, self.now = names, {}
        self.reset()

    def reset(self):
        self.now = {n: Script() for n in self.names}

    def forwarders(self):
        return [(lambda n: lambda *a: self.now[n](*a))(n) for n in self.names]


FEATURE_SLOTS = Slots("eval", "deriv", "angle")
FEATURE = _zorvane.zrv_user_feature_new(*FEATURE_SLOTS.forwarders())
FORM_SLOTS = Slots("eval", "vmin", "vheavy", "rvmin", "rvheavy", "rsrmin", "rsrheavy", "range")
FORM = _zorvane.zrv_user_form_new2(*FORM_SLOTS.forwarders())
MEASURES = {name: which for which, name in enumerate(FORM_SLOTS.names[:7])}


@pytest.fixture
def peer():
    import _zrvpeer
    return _zrvpeer


class Scene:
    """Records to run callbacks on, each made with its own script object, and
    released after the test."""

    def __init__(self, z, peer):
        self.z = z
        self.model_obj, self.aln_obj, self.opt_obj = object(), object(), object()
        self.model = z.zrv_model_new(self.model_obj)
        pycore().zrvdev_model_set_atoms(ctypes.c_void_p(int(self.model)), 10, None)
        self.aln = z.zrv_alignment_new(self.aln_obj)
        self.edat = z.zrv_energy_data_new()
        self.md = z.zrv_md_optimizer_new(self.opt_obj)
        self.opt = peer.make("_p_zrv_optimizer", int(self.md))
        # two sequences, one position: one question per similarity function
        ctypes.c_int.from_address(int(self.aln)).value = 2
        ctypes.c_int.from_address(int(self.aln) + 8).value = 1

    def energy(self, sel=(1, 2)):
        return self.z.zrv_energy(self.model, self.edat, None, list(sel), 0, 0, [0, 9], "", "",
                                 0, [], [], [])

    def optimize(self, steps=0, sel=(1, 2)):
        # dynamics from rest at 0 K: every step asked for is taken
        return self.z.zrv_md_optimize(self.md, self.model, self.edat, None, list(sel), 0, 0.0,
                                      1.0, 0.0, 0, steps, [0, 9], "FINAL", 0.0, 0.0, 0.0, "")

    def compare(self):
        return self.z.zrv_compare_structures(self.aln, self.edat, None, None, 1, 0, "", "", "",
                                             0, 0, [0.0] * 11, "")

    def close(self):
        z = self.z
        z.zrv_md_optimizer_free(self.md)
        z.zrv_energy_data_free(self.edat)
        z.zrv_alignment_free(self.aln)
        z.zrv_model_free(self.model)


@pytest.fixture
def scene(z, core, peer):
    FEATURE_SLOTS.reset()
    FORM_SLOTS.reset()
    s = Scene(z, peer)
    yield s
    s.close()
    pycore().zrvdev_log_function_clear()


# ---- result checks -----------------------------------------------------------

class Float(float):
    """A float subclass whose __float__ says something else."""

    def __float__(self):
        return 99.0


TWO = [1.0, 2.0]  # one value per feature or atom of the calls below


def run_feature(scene, slot, result):
    FEATURE_SLOTS.now[slot].result = result
    z = scene.z
    if slot == "eval":
        return z.zrv_feature_eval(scene.model, [1, 2], FEATURE)
    if slot == "deriv":
        return z.zrv_feature_deriv(scene.model, [1, 2], FEATURE, 0.5)
    return z.zrv_feature_isangle(FEATURE)


def run_form(scene, slot, result, deriv=0):
    FORM_SLOTS.now[slot].result = result
    call = FormCall()
    if slot == "range":
        assert call.range(FORM) == 0
        return call.low.value, call.high.value
    assert call.measure(FORM, MEASURES[slot], deriv) == 0
    if slot in ("rsrmin", "rsrheavy"):
        return list(call.val)
    return (call.val[0], list(call.fderv)) if deriv else call.val[0]


def run_registered(scene, where, result):
    """Registers a Script for the test and runs it through the core."""
    z, f = scene.z, Script(result)
    if where == "teval":
        z.zrv_energy_term_new(scene.edat, 0, f, 6.0, 1)
        return scene.energy()[0]
    if where == "teval_deriv":
        z.zrv_energy_term_new(scene.edat, 0, f, 6.0, 1)
        return scene.optimize()
    if where in ("simloc", "distsimloc"):
        getattr(z, f"zrv_user_{where}_new")(scene.edat, f)
        return scene.compare()
    if where == "action":
        z.zrv_optimizer_action_new(scene.opt, f, 0, 1, 0)
        return scene.optimize()
    z.zrv_log_function_set(f)
    return z.zrv_log_write("text")


def run(scene, where, result):
    if where in FEATURE_SLOTS.names:
        return run_feature(scene, where, result)
    if where in ("reval", "reval_deriv"):
        return run_form(scene, "eval", result, deriv=int(where == "reval_deriv"))
    if where in FORM_SLOTS.names:
        return run_form(scene, where, result)
    return run_registered(scene, where, result)


NUMBER = "Callback function should return a number"
DERV = "Callback function should return (dervx, dervy, dervz)"
TWO_NUMBERS = "Expected a sequence of two numbers"
TERM = "Callback function should return (val, dvx, dvy, dvz)"

MISMATCHES = [
    ("eval", "1.5", TypeError, NUMBER),
    ("eval", None, TypeError, NUMBER),
    ("eval", [1.5], TypeError, NUMBER),
    ("eval", 1j, TypeError, None),  # passes the number check, fails as a real
    ("deriv", 1.0, TypeError, DERV),
    ("deriv", (TWO, TWO), TypeError, DERV),
    ("deriv", (TWO, TWO, TWO, TWO), TypeError, DERV),
    ("deriv", {0: TWO, 1: TWO, 2: TWO}, TypeError, DERV),
    # a sequence of items one too many, as a tuple or not, for each result of items
    ("deriv", [TWO, TWO, TWO, TWO], TypeError, DERV),
    ("deriv", (TWO, [1.0], TWO), ValueError, "Expected a sequence of length 2 for dervy; got 1"),
    ("deriv", (TWO, TWO, [1.0, "z"]), ValueError, "dervz[1] must be a number"),
    ("deriv", ("ab", TWO, TWO), ValueError, "Expected a sequence for dervx"),
    ("deriv", (1.0, TWO, TWO), ValueError, "Expected a sequence for dervx"),
    ("angle", 1, TypeError, "Callback function should return a bool"),
    ("angle", None, TypeError, "Callback function should return a bool"),
    ("reval", "x", TypeError, NUMBER),
    ("vmin", "x", TypeError, NUMBER),
    ("vheavy", None, TypeError, NUMBER),
    ("rvmin", (1.0,), TypeError, NUMBER),
    ("rvheavy", "1", TypeError, NUMBER),
    ("reval_deriv", 1.0, TypeError, "Callback function should return (val, fderv)"),
    ("reval_deriv", (1.0, TWO, TWO), TypeError, "Callback function should return (val, fderv)"),
    ("reval_deriv", [1.0, TWO, TWO], TypeError, "Callback function should return (val, fderv)"),
    ("reval_deriv", ("1", TWO), ValueError, "Expected a number"),
    ("reval_deriv", (1.0, [1.0]), ValueError, "Expected a sequence of length 2 for fderv; got 1"),
    ("reval_deriv", (1.0, 2.0), ValueError, "Expected a sequence for fderv"),
    ("rsrmin", 1.0, ValueError, "Expected a sequence for val"),
    ("rsrmin", [1.0], ValueError, "Expected a sequence of length 2 for val; got 1"),
    ("rsrheavy", [1.0, None], ValueError, "val[1] must be a number"),
    ("range", 1.0, TypeError, TWO_NUMBERS),
    ("range", [1.0, 2.0, 3.0], TypeError, TWO_NUMBERS),
    ("range", [1.0, "2"], ValueError, TWO_NUMBERS),
    ("range", ["1", 2.0], ValueError, TWO_NUMBERS),
    ("simloc", 1, TypeError, "Callback function should return a floating-point number"),
    ("simloc", True, TypeError, "Callback function should return a floating-point number"),
    ("distsimloc", "1.0", TypeError, "Callback function should return a floating-point number"),
    ("teval", "x", TypeError, NUMBER),
    ("teval_deriv", 2.0, TypeError, TERM),
    ("teval_deriv", (2.0, TWO, TWO), TypeError, TERM),
    ("teval_deriv", (2.0, TWO, TWO, TWO, TWO), TypeError, TERM),
    ("teval_deriv", [2.0, TWO, TWO, TWO, TWO], TypeError, TERM),
    ("teval_deriv", ("2", TWO, TWO, TWO), ValueError, "Expected a number"),
    ("teval_deriv", (2.0, [1.0], TWO, TWO), ValueError,
     "Expected a sequence of length 2 for dvx; got 1"),
    ("teval_deriv", (2.0, TWO, [1.0, "a"], TWO), ValueError, "dvy[1] must be a number"),
    ("teval_deriv", (2.0, TWO, TWO, None), ValueError, "Expected a sequence for dvz"),
    ("action", 0, ValueError, "Optimizer actions should return nothing"),
    ("action", False, ValueError, "Optimizer actions should return nothing"),
    ("log", "", ValueError, "Log functions should return nothing"),
    ("log", 0, ValueError, "Log functions should return nothing"),
]


@pytest.mark.parametrize("where, result, exc, text", MISMATCHES)
def test_a_result_that_does_not_fit_raises_its_message(scene, where, result, exc, text):
    with pytest.raises(exc) as e:
        run(scene, where, result)
    if text is not None:
        assert str(e.value) == text


ACCEPTED = [
    ("eval", 2.5, 2.5),
    ("eval", 3, 3.0),
    ("eval", True, 1.0),
    ("eval", Float(2.5), 2.5),  # the value the float holds, not its __float__
    ("eval", 1e39, float("inf")),  # read as a double, narrowed to a float
    ("deriv", ((1, 2), [3.5, 4], range(5, 7)), [(1.0, 2.0), (3.5, 4.0), (5.0, 6.0)]),
    ("deriv", [TWO, TWO, TWO], [(1.0, 2.0)] * 3),
    ("angle", True, True),
    ("angle", False, False),
    ("reval", 4, 4.0),
    ("vmin", 4, 4.0),
    ("rvheavy", Float(0.5), 0.5),
    ("rsrmin", (0.5, 1), [0.5, 1.0]),
    ("reval_deriv", [2, (0.5, 1.5)], (2.0, [0.5, 1.5])),
    ("range", (1, 2.5), (1.0, 2.5)),
    ("range", [Float(0.5), True], (0.5, 1.0)),
    ("simloc", 1.0, None),
    ("simloc", Float(1.0), None),
    ("teval", 2, 2.0),
    ("teval_deriv", (1.5, TWO, TWO, TWO), 1.5),
    ("action", None, 0.0),
    ("log", None, None),
]


@pytest.mark.parametrize("where, result, expected", ACCEPTED)
def test_a_result_that_fits_is_stored(scene, where, result, expected):
    assert run(scene, where, result) == expected


def test_a_form_evaluation_stores_its_value_before_the_derivatives(scene):
    FORM_SLOTS.now["eval"].result = (2.0, [1.0, "x"])
    call = FormCall()
    with pytest.raises(ValueError, match=r"(?m)\Afderv\[1\] must be a number$"):
        call.measure(FORM, 0, deriv=1)
    assert call.val[0] == 2.0
    assert list(call.fderv) == [1.0, -7.0]  # items already written stay written


def test_a_range_stores_nothing_unless_both_are_numbers(scene):
    FORM_SLOTS.now["range"].result = (1.0, "x")
    call = FormCall()
    with pytest.raises(ValueError):
        call.range(FORM)
    assert (call.low.value, call.high.value) == (-7.0, -7.0)


def test_derivatives_convert_in_order_and_stop_at_the_first_failure(scene, core):
    FEATURE_SLOTS.now["deriv"].result = (TWO, ["x", 1.0], None)
    with pytest.raises(ValueError, match=r"(?m)\Adervy\[0\] must be a number$"):
        scene.z.zrv_feature_deriv(scene.model, [1, 2], FEATURE, 0.5)


def test_sequence_items_are_released_whatever_the_outcome(scene):
    dx, dy, dz = [1.0, 2.0], [1.0], [3.0, 4.0]
    counts = [sys.getrefcount(a) for a in (dx, dy, dz)]
    FEATURE_SLOTS.now["deriv"].result = (dx, dy, dz)
    with pytest.raises(ValueError):
        scene.z.zrv_feature_deriv(scene.model, [1, 2], FEATURE, 0.5)
    FEATURE_SLOTS.reset()
    gc.collect()
    assert [sys.getrefcount(a) for a in (dx, dy, dz)] == counts


EVERY_CALLBACK = ["eval", "deriv", "angle", "reval", "vmin", "rsrheavy", "range", "reval_deriv",
                  "simloc", "distsimloc", "teval", "teval_deriv", "action", "log"]


@pytest.mark.parametrize("where", EVERY_CALLBACK)
@pytest.mark.parametrize("exc", [KeyError("mine"), KeyboardInterrupt()])
def test_a_raising_callable_reaches_the_caller_unchanged(scene, where, exc):
    with pytest.raises(type(exc)) as e:
        run(scene, where, exc)
    assert e.value is exc


def test_the_arguments_each_callable_receives(scene):
    s = scene
    FEATURE_SLOTS.now["eval"].result = 1.0
    s.z.zrv_feature_eval(s.model, [4, 5], FEATURE)
    FEATURE_SLOTS.now["deriv"].result = ([0.0], [0.0], [0.0])
    s.z.zrv_feature_deriv(s.model, 6, FEATURE, 0.25)
    FEATURE_SLOTS.now["angle"].result = False
    s.z.zrv_feature_isangle(FEATURE)
    assert [FEATURE_SLOTS.now[n].calls for n in FEATURE_SLOTS.names] == [
        [(s.model_obj, (4, 5))], [(s.model_obj, (6,), 0.25)], [()]]
    for slot, deriv in [("eval", 1), ("vmin", 0), ("rsrmin", 0)]:
        FORM_SLOTS.now[slot].result = (0.0, TWO) if deriv else (TWO if slot == "rsrmin" else 0.0)
        FormCall().measure(FORM, MEASURES[slot], deriv)
    FORM_SLOTS.now["range"].result = TWO
    FormCall().range(FORM)
    restraint = (FormCall.FEAT, FormCall.IFTYP, FormCall.MODAL, FormCall.PCSR)
    assert FORM_SLOTS.now["eval"].calls == [restraint + (True,)]
    assert FORM_SLOTS.now["vmin"].calls == [restraint]
    assert FORM_SLOTS.now["rsrmin"].calls == [restraint]
    assert FORM_SLOTS.now["range"].calls == [(3, 5, FormCall.PCSR, 0.75)]
    sim, act, log = Script(0.5), Script(), Script()
    term = Script(lambda m, deriv, atoms: (0.0, atoms, atoms, atoms) if deriv else 0.0)
    s.z.zrv_user_simloc_new(s.edat, sim)
    s.compare()
    s.z.zrv_energy_term_new(s.edat, 0, term, 6.0, 1)
    s.energy(sel=[7, 8, 9])
    s.z.zrv_optimizer_action_new(s.opt, act, 1, 0, 0)
    s.optimize(steps=1, sel=[7])
    s.z.zrv_log_function_set(log)
    s.z.zrv_log_write("caf\u00e9 \u2713")
    assert sim.calls == [(s.aln_obj, 0, 0, 1)]
    assert term.calls[0] == (s.model_obj, False, (7, 8, 9))
    assert set(term.calls[1:]) == {(s.model_obj, True, (7,))}
    assert act.calls == [(s.opt_obj,)]
    assert log.calls == [("caf\u00e9 \u2713",)]


def test_records_made_without_a_script_object_give_none(z, scene, peer):
    mdl, cg = z.zrv_model_new(None), z.zrv_cg_optimizer_new(None)
    aln = z.zrv_alignment_new(None)
    ctypes.c_int.from_address(int(aln)).value = 2
    ctypes.c_int.from_address(int(aln) + 8).value = 1
    try:
        FEATURE_SLOTS.now["eval"].result = 1.0
        z.zrv_feature_eval(mdl, [1], FEATURE)
        z.zrv_feature_eval(None, [1], FEATURE)  # no model at all
        act, sim = Script(), Script(1.0)
        z.zrv_optimizer_action_new(peer.make("_p_zrv_optimizer", int(cg)), act, 0, 1, 1)
        z.zrv_cg_optimize(cg, scene.model, None, None, [1], 0.01, 2, [0, 9], "")
        z.zrv_user_simloc_new(scene.edat, sim)
        z.zrv_compare_structures(aln, scene.edat, None, None, 1, 0, "", "", "", 0, 0,
                                 [0.0] * 11, "")
        assert FEATURE_SLOTS.now["eval"].calls == [(None, (1,)), (None, (1,))]
        assert act.calls == [(None,), (None,)]
        assert sim.calls == [(None, 0, 0, 1)]
    finally:
        z.zrv_cg_optimizer_free(cg)
        z.zrv_model_free(mdl)
        z.zrv_alignment_free(aln)


def test_a_log_text_that_is_not_utf8_fails_before_the_callable(z, scene, peer):
    log = Script()
    z.zrv_log_function_set(log)
    text = ctypes.create_string_buffer(b"caf\xe9\n")
    with pytest.raises(UnicodeDecodeError):
        z.zrv_log_write(peer.make("_p_char", ctypes.addressof(text)))
    assert log.calls == []


def test_no_callable_runs_while_an_exception_is_pending(z, scene, core):
    # zrv_log_write has no status: with the scripted exception pending it
    # logs on, as a core may after a callback failed
    log = Script()
    z.zrv_log_function_set(log)
    core.raise_python_next("zrv_log_write", "pending")
    with pytest.raises(RuntimeError, match=r"(?m)\Apending$"):
        z.zrv_log_write("text")
    assert log.calls == []
    z.zrv_log_write("text")
    assert log.calls == [("text",)]


# ---- references ----------------------------------------------------------------

def refs(*objs):
    return [sys.getrefcount(o) for o in objs]


def test_each_registration_takes_one_reference_and_each_release_drops_one(z, scene, core):
    a, b, c, d, e = (Script(0.0) for _ in range(5))
    base = refs(a, b, c, d, e)
    z.zrv_energy_term_new(scene.edat, 0, a, 6.0, 1)
    z.zrv_energy_term_new(scene.edat, 1, b, 6.0, 1)
    z.zrv_user_simloc_new(scene.edat, c)
    z.zrv_user_distsimloc_new(scene.edat, d)
    z.zrv_optimizer_action_new(scene.opt, e, 1, 0, 0)
    assert refs(a, b, c, d, e) == [n + 1 for n in base]
    z.zrv_energy_term_del(scene.edat, 0)
    z.zrv_energy_term_del(scene.edat, 0)  # nothing left at 0: nothing released twice
    z.zrv_energy_term_del(scene.edat, 5)
    assert refs(a, b) == [base[0], base[1] + 1]
    z.zrv_energy_term_new(scene.edat, 1, a, 6.0, 1)  # replaces b
    assert refs(a, b) == [base[0] + 1, base[1]]
    z.zrv_user_simloc_new(scene.edat, d)  # replaces c; d is now held twice
    assert refs(c, d) == [base[2], base[3] + 2]
    z.zrv_energy_data_free(scene.edat)
    scene.edat = z.zrv_energy_data_new()
    assert refs(a, b, c, d) == base[:4]
    z.zrv_optimizer_actions_free(scene.opt)
    z.zrv_optimizer_actions_free(scene.opt)
    assert refs(e) == base[4:]


def test_freeing_an_optimizer_releases_its_actions(z, core, peer):
    for kind in ("cg", "md", "qn", "state"):
        f = Script()
        base = sys.getrefcount(f)
        opt = getattr(z, f"zrv_{kind}_optimizer_new")(None)
        for _ in range(3):
            z.zrv_optimizer_action_new(peer.make("_p_zrv_optimizer", int(opt)), f, 1, 1, 1)
        assert sys.getrefcount(f) == base + 3
        getattr(z, f"zrv_{kind}_optimizer_free")(opt)
        assert sys.getrefcount(f) == base, kind


def test_replacing_the_log_function_releases_the_old_one(z, scene):
    a, b = Script(), Script()
    base = refs(a, b)
    z.zrv_log_function_set(a)
    z.zrv_log_function_set(b)
    assert refs(a, b) == [base[0], base[1] + 1]
    z.zrv_log_function_set(b)  # the same one again: held once more, released once
    assert refs(b) == [base[1] + 1]
    pycore().zrvdev_log_function_clear()
    assert refs(a, b) == base


def test_a_registration_the_core_cannot_keep_is_released_at_once(z, core):
    f = Script()
    base = sys.getrefcount(f)
    z.zrv_energy_term_new(None, 0, f, 6.0, 1)
    z.zrv_user_simloc_new(None, f)
    z.zrv_optimizer_action_new(None, f, 1, 0, 0)
    assert sys.getrefcount(f) == base


def test_features_and_forms_keep_their_callables_for_good(z, core):
    f = Script()
    base = sys.getrefcount(f)
    z.zrv_user_feature_new(f, f, f)
    z.zrv_user_form_new(f, f, f, f, f, f, f)
    assert sys.getrefcount(f) == base + 10


def test_a_callable_held_only_by_the_core_lives_until_it_returns(z, scene):
    """A log function that replaces itself while it runs: its registration
    was the last reference to it."""
    seen = []

    def make():
        def log(text):
            z.zrv_log_function_set(seen.append)
            seen.append(("ran", text))
        return log

    fn = make()
    gone = weakref.ref(fn)
    z.zrv_log_function_set(fn)
    del fn
    assert gone() is not None
    z.zrv_log_write("one")
    gc.collect()
    assert gone() is None
    z.zrv_log_write("two")
    assert seen == [("ran", "one"), "two"]


# ---- callbacks that change registrations while they run -------------------------

def test_an_action_that_frees_every_action_while_it_runs(z, scene):
    later = Script()

    def action(optobj):
        calls.append(optobj)
        z.zrv_optimizer_actions_free(scene.opt)

    calls = []
    base = refs(later, action)
    z.zrv_optimizer_action_new(scene.opt, action, 1, 0, 0)
    z.zrv_optimizer_action_new(scene.opt, later, 1, 0, 0)
    assert scene.optimize(steps=4) == 0.0
    assert calls == [scene.opt_obj] and later.calls == []
    assert refs(later, action) == base


def test_an_action_that_adds_an_action_while_it_runs(z, scene):
    added = Script()

    def action(optobj):
        if not added.calls and len(calls) == 0:
            z.zrv_optimizer_action_new(scene.opt, added, 1, 0, 1)
        calls.append(optobj)

    calls = []
    z.zrv_optimizer_action_new(scene.opt, action, 1, 0, 0)
    scene.optimize(steps=3)
    assert len(calls) == 3
    assert len(added.calls) == 3  # steps 2 and 3, then after the last


def test_a_term_that_deletes_terms_while_the_energy_runs(z, scene):
    others = [Script(1.0), Script(2.0)]
    base = refs(*others)

    def term(mdl, deriv, atoms):
        z.zrv_energy_term_del(scene.edat, 1)
        z.zrv_energy_term_del(scene.edat, 0)  # itself
        z.zrv_energy_term_new(scene.edat, 5, others[1], 6.0, 1)
        return 0.5

    z.zrv_energy_term_new(scene.edat, 0, term, 6.0, 1)
    z.zrv_energy_term_new(scene.edat, 1, others[0], 6.0, 1)
    assert scene.energy()[0] == 0.5
    assert others[0].calls == [] and others[1].calls == []
    assert scene.energy()[0] == 2.0  # only the term added during the first run
    assert refs(*others) == [base[0], base[1] + 1]


def test_a_similarity_function_that_replaces_itself(z, scene):
    second = Script(1.0)

    def first(aln, ires, is1, is2):
        z.zrv_user_simloc_new(scene.edat, second)
        return 0.5

    ctypes.c_int.from_address(int(scene.aln)).value = 3  # three pairs
    z.zrv_user_simloc_new(scene.edat, first)
    scene.compare()
    assert second.calls == []
    scene.compare()
    assert len(second.calls) == 3


# ---- the stand-in running the callbacks ----------------------------------------

def test_log_output_goes_to_the_log_function_else_to_standard_output(z, scene, capfd):
    z.zrv_log_write("to stdout\n")
    assert capfd.readouterr().out == "to stdout\n"
    log = Script()
    z.zrv_log_function_set(log)
    z.zrv_log_write("to the function\n")
    z.zrv_header_write()
    assert capfd.readouterr().out == ""
    assert log.calls[0] == ("to the function\n",) and "Zorvane" in log.calls[1][0]
    pycore().zrvdev_log_function_clear()
    z.zrv_log_write("again\n")
    assert capfd.readouterr().out == "again\n"


def test_features_are_numbered_and_called_by_their_type(z, core, model):
    scripts = [[Script(float(i)), Script(([i], [i], [i])), Script(i == 1)] for i in range(2)]
    numbers = [z.zrv_user_feature_new(*s) for s in scripts]
    assert numbers[1] == numbers[0] + 1 and type(numbers[0]) is int
    for i, n in enumerate(numbers):
        assert z.zrv_feature_eval(model, [1], n) == float(i)
        assert z.zrv_feature_deriv(model, [1], n, 0.0) == [(float(i),)] * 3
        assert z.zrv_feature_isangle(n) is (i == 1)
    with pytest.raises(ValueError, match=f"no feature of type {numbers[1] + 1}"):
        z.zrv_feature_eval(model, [1], numbers[1] + 1)
    assert z.zrv_feature_eval(model, [1], 3) == 0.0  # not a user type: as before


def test_forms_are_numbered_and_their_callables_reached(z, core):
    old = [Script(float(i)) for i in range(7)]
    new2 = [Script(float(10 + i)) for i in range(7)] + [Script((0.0, 1.0))]
    a, b = z.zrv_user_form_new(*old), z.zrv_user_form_new2(*new2)
    assert b == a + 1
    for form, scripts in [(a, old), (b, new2)]:
        call = FormCall()
        for which in range(5):
            assert call.measure(form, which) == 0
            assert call.val[0] == scripts[which].result
    assert FormCall().range(a) == -1  # registered without a range function
    assert FormCall().range(b) == 0


def test_the_energy_is_the_sum_of_the_terms_in_index_order(z, scene):
    called = []
    for indx, e in [(3, 2.0), (1, 1.5), (7, 0.25)]:
        def term(mdl, deriv, atoms, e=e):
            called.append(e)
            return (e, *[[0.0] * len(atoms)] * 3) if deriv else e

        z.zrv_energy_term_new(scene.edat, indx, term, 6.0, 1)
    assert scene.energy() == [3.75, (0.0,) * 10]  # terms are in no residue's profile
    assert called == [1.5, 2.0, 0.25]
    assert z.zrv_selection_objfunc(scene.model, scene.edat, None, [1], [0, 9], []) == 3.75
    assert z.zrv_energy(scene.model, None, None, [1], 0, 0, [0, 9], "", "", 0, [], [],
                        [])[0] == 0.0


@pytest.mark.parametrize("skip, first, last, steps, ran", [
    (1, 0, 0, 3, [1, 2, 3]),
    (2, 1, 1, 5, [0, 2, 4, "last"]),
    (3, 0, 1, 2, ["last"]),
    (0, 1, 0, 4, [0]),
    (5, 1, 1, 0, [0, "last"]),
])
def test_actions_run_every_skip_steps_and_first_and_last(z, scene, skip, first, last, steps,
                                                         ran):
    seen = []
    step = ctypes.c_int.from_address(int(scene.md) + 16)  # opt.step

    def action(optobj):
        seen.append(step.value)

    z.zrv_optimizer_action_new(scene.opt, action, skip, first, last)
    scene.optimize(steps=steps)
    expected = [steps if r == "last" else r for r in ran]
    assert seen == expected


def test_every_optimizer_runs_its_actions_and_terms(z, scene, peer, core, libs):
    cd = z.zrv_model_cd_get(scene.model)
    xyz = [getattr(z, f"zrv_coordinates_{c}_get")(cd) for c in "xyz"]
    centre = (1.0, 2.0, 3.0)

    def bowl(m, deriv, atoms):  # draws atom 1 to the centre
        d = [z.zrv_float1_get(a, 1) - c for a, c in zip(xyz, centre)]
        e = sum(v * v for v in d)
        return (e, *([2 * v] for v in d)) if deriv else e

    term = Script(bowl)
    z.zrv_energy_term_new(scene.edat, 0, term, 6.0, 1)
    runs = {
        "md": lambda o: z.zrv_md_optimize(o, scene.model, scene.edat, libs, [1], 1, 293.0, 4.0,
                                          0.2, 9, 20, [0, 9], "FINAL", 0.0, 0.0, 0.0, ""),
        "qn": lambda o: z.zrv_qn_optimize(o, scene.model, scene.edat, None, [1], 0.001, 1.0, 20,
                                          [0, 9], ""),
        "cg": lambda o: z.zrv_cg_optimize(o, scene.model, scene.edat, None, [1], 0.001, 20,
                                          [0, 9], ""),
    }
    for kind, optimize in runs.items():
        pycore().zrvdev_model_set_atoms(ctypes.c_void_p(int(scene.model)), 10, None)
        opt = getattr(z, f"zrv_{kind}_optimizer_new")(kind)
        record = peer.make("_p_zrv_optimizer", int(opt))
        act = Script()
        z.zrv_optimizer_action_new(record, act, 1, 0, 0)
        term.calls.clear()
        try:
            e = optimize(opt)
            steps, funcs = z.zrv_optimizer_step_get(record), z.zrv_optimizer_funcs_get(record)
        finally:
            getattr(z, f"zrv_{kind}_optimizer_free")(opt)
        assert steps == 20 if kind == "md" else 1 <= steps < 20 and e < 1e-6, (kind, steps, e)
        assert act.calls == [(kind,)] * steps, kind
        assert len(term.calls) == funcs and all(c[1] is True for c in term.calls), kind
    term.calls.clear()
    pycore().zrvdev_model_set_atoms(ctypes.c_void_p(int(scene.model)), 10, None)
    assert z.zrv_top_optimize(scene.model, scene.edat, libs, [1], 1, 0, 293.0, 4.0,
                              0.001, 0.2, 0, 0, 20, [0, 9], "FINAL", "") < 1e-6
    assert term.calls and all(c[1] is True for c in term.calls)


def test_a_failing_action_fails_the_optimisation(z, scene, core):
    act = Script(RuntimeError("stop"))
    z.zrv_optimizer_action_new(scene.opt, act, 1, 0, 0)
    with pytest.raises(RuntimeError, match=r"(?m)\Astop$"):
        scene.optimize(steps=5)
    assert len(act.calls) == 1  # the optimisation stopped at the failure


def test_similarity_functions_are_asked_about_every_position_and_pair(z, scene):
    ctypes.c_int.from_address(int(scene.aln)).value = 3
    ctypes.c_int.from_address(int(scene.aln) + 8).value = 2
    sim, dist = Script(1.0), Script(2.0)
    z.zrv_user_simloc_new(scene.edat, sim)
    z.zrv_user_distsimloc_new(scene.edat, dist)
    scene.compare()
    pairs = [(r, i, j) for r in range(2) for i, j in [(0, 1), (0, 2), (1, 2)]]
    assert [c[1:] for c in sim.calls] == pairs
    assert [c[1:] for c in dist.calls] == pairs


# (where, result, kind, item, given): a result that fails its check gets a
# note naming the callback's kind, its callable and the item that failed.
RESULT_NOTES = [
    ("eval", "1.5", "user feature value", "", "str '1.5'"),
    ("deriv", (TWO, TWO, [1.0, "z"]), "user feature derivatives", " item 2 (dervz)",
     "list [1.0, 'z']"),
    ("angle", 1, "user feature angle flag", "", "int 1"),
    ("reval_deriv", ("1", TWO), "user form evaluation", " item 0 (val)", "str '1'"),
    ("vmin", None, "user form violation", "", "NoneType None"),
    ("rsrmin", [1.0], "user form mean", "", "list [1.0]"),
    ("range", [1.0, "2"], "user form range", " item 1 (maxfeat)", "str '2'"),
    ("simloc", 1, "similarity function", "", "int 1"),
    ("teval_deriv", (2.0, TWO, [1.0, "a"], TWO), "energy term", " item 2 (dvy)",
     "list [1.0, 'a']"),
    ("teval_deriv", 2.0, "energy term", "", "float 2.0"),
    ("action", 0, "optimizer action", "", "int 0"),
    ("log", "", "log function", "", "str ''"),
]


@pytest.mark.parametrize("where, result, kind, item, given", RESULT_NOTES)
def test_a_result_that_does_not_fit_names_callback_callable_and_item(scene, where, result, kind,
                                                                   item, given):
    with pytest.raises((TypeError, ValueError)) as e:
        run(scene, where, result)
    (note,) = e.value.__notes__
    if where in FEATURE_SLOTS.names or where.startswith("reval") or where in FORM_SLOTS.names:
        # the slots' forwarders, whose repr is cut before its address
        callable_ = re.escape(repr(FEATURE_SLOTS.forwarders()[0])[:57] + "...")
    else:
        callable_ = r"<test_callback_bridge\.Script object at 0x[0-9a-f]+>"
    assert re.fullmatch(rf"{kind} {callable_}: result{re.escape(item)}: got {re.escape(given)}",
                        note), note


@pytest.mark.parametrize("where", ["eval", "teval", "log"])
def test_a_raising_callable_gets_no_note(scene, where):
    with pytest.raises(KeyError) as e:
        run(scene, where, KeyError("mine"))
    assert not hasattr(e.value, "__notes__")


# ---- records freed while a call uses them ------------------------------------------

FREES = {"model": "zrv_model_free", "edat": "zrv_energy_data_free",
         "md": "zrv_md_optimizer_free", "aln": "zrv_alignment_free"}
REMAKE = {"model": lambda z: z.zrv_model_new(None), "edat": lambda z: z.zrv_energy_data_new(),
          "md": lambda z: z.zrv_md_optimizer_new(None), "aln": lambda z: z.zrv_alignment_new(None)}


class Freer:
    """Tries to free one of the scene's records, keeping what was refused."""

    def __init__(self, scene, record):
        self.scene, self.record, self.refused = scene, record, []

    def __call__(self, *args):
        try:
            getattr(self.scene.z, FREES[self.record])(getattr(self.scene, self.record))
        except ValueError as e:
            self.refused.append(str(e))
        else:
            self.refused.append("freed")

    def __float__(self):
        # a result's conversion runs this
        self()
        return 0.5


def zero_term(freer):
    def term(mdl, deriv, atoms):
        freer()
        return (0.0, *[[0.0] * len(atoms)] * 3) if deriv else 0.0
    return term


def run_freeing(scene, where, freer):
    z = scene.z
    if where == "term":
        z.zrv_energy_term_new(scene.edat, 0, zero_term(freer), 6.0, 1)
        return scene.energy()
    if where == "term during dynamics":
        z.zrv_energy_term_new(scene.edat, 0, zero_term(freer), 6.0, 1)
        return scene.optimize(steps=2)
    if where == "term result":
        z.zrv_energy_term_new(scene.edat, 0, lambda *a: freer, 6.0, 1)
        return scene.energy()
    if where == "action":
        z.zrv_optimizer_action_new(scene.opt, lambda opt: freer(), 1, 1, 1)
        return scene.optimize(steps=2)
    if where == "similarity":
        z.zrv_user_simloc_new(scene.edat, lambda *a: (freer(), 1.0)[1])
        return scene.compare()
    if where == "log":
        z.zrv_log_function_set(lambda text: freer())
        z.zrv_log_set(1, 1)
        return scene.optimize(steps=2)
    FEATURE_SLOTS.now["eval"].result = lambda *a: (freer(), 1.0)[1]
    return z.zrv_feature_eval(scene.model, [1, 2], FEATURE)


@pytest.mark.parametrize("where, record", [
    ("term", "model"), ("term", "edat"), ("term during dynamics", "md"),
    ("term result", "model"), ("action", "md"), ("action", "model"), ("action", "edat"),
    ("similarity", "aln"), ("similarity", "edat"), ("log", "model"), ("log", "md"),
    ("feature", "model"),
])
def test_a_record_is_not_freed_under_the_call_using_it(z, scene, kept_log, where, record):
    freer = Freer(scene, record)
    run_freeing(scene, where, freer)
    assert freer.refused and set(freer.refused) == {
        f"{FREES[record]}: the record is in use by a running call"}
    # after the call the record frees once, and a second free is refused
    handle = getattr(scene, record)
    getattr(z, FREES[record])(handle)
    with pytest.raises(ValueError, match=f"^{FREES[record]}: no such record \\(freed already\\?\\)$"):
        getattr(z, FREES[record])(handle)
    setattr(scene, record, REMAKE[record](z))


def test_a_feature_always_gets_its_models_script_object(z, scene):
    # the first call tries to free the model; the second still reads it
    seen, freer = [], Freer(scene, "model")
    FEATURE_SLOTS.now["eval"].result = lambda mdl, atoms: (seen.append(mdl), freer(), 1.0)[2]
    rsr = z.zrv_model_rsr_get(scene.model)
    for atoms in ([1, 2], [2, 3]):
        z.zrv_restraints_add(rsr, 1, 0, [FEATURE], [1], [2], atoms, [1.0, 0.1], False)
    scene.energy(sel=(1, 2, 3))
    assert seen == [scene.model_obj] * 2
    assert set(freer.refused) == {"zrv_model_free: the record is in use by a running call"}


def test_a_record_freed_by_an_arguments_conversion_is_refused_by_the_call(z, scene):
    freer = Freer(scene, "model")
    with pytest.raises(ValueError, match="^zrv_energy: a record it was given has been freed$"):
        z.zrv_energy(scene.model, scene.edat, None, [1], 0, 0, [0, 9], "", "", 0, [freer], [],
                     [])
    assert freer.refused == ["freed"]
    scene.model = z.zrv_model_new(None)
