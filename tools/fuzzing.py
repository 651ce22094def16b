"""Hostile calls of every function of the module, drawn by Hypothesis.

    python tools/fuzzing.py [--calls N] [--seed S] [--jobs J] [--only NAME...]

Each function is called N times with arguments drawn from a hostile pool
(wrong types, None, extreme numbers, odd text, lying sequences, raising
callables and file-likes, handles of other kinds, "this" chains) mixed with
valid values, so that every argument, not only the first, meets the pool.
Calls run in child processes, one function after another, each child in a
fresh temporary directory with HOME and TMPDIR inside it; the last call is
kept in shared memory, so a crash or a hang is reported with the call that
caused it.  The same seed draws the same calls.  Invariants of every call:

- the process survives, and the call ends within a time limit;
- a failure is an exception, never SystemError;
- an argument error (a conversion refusing a value, or a hostile object
  raising while it is converted) leaves the core's call counter unchanged,
  and a setter refusing its value leaves the member as it was;
- an exception raised by a callable or file-like only while the core runs
  it surfaces only from a call that reached the core;
- a handle argument given None reaches the core as NULL;
- no Python code of the pool (dunder methods, callables, file-likes) runs
  while an exception is pending (the debug interpreter asserts it too);
- no file appears outside the child's temporary directory;
- every thread a callable started to call the module finishes.

Besides the hostile values, the pool holds re-entrant callers: callables
and file-likes that call the module on the records and files of the call
running them (read, write, close, free, register, unregister), int, float
and str subclasses whose dunder methods are Python code, numbers whose
conversion frees the call's own records, handle chains mixing this
module's handles and a peer module's, and callables that start threads
calling the module while their own thread is inside the core.
"""
import argparse
import ast
import concurrent.futures
import contextlib
import ctypes
import io
import json
import math
import mmap
import os
import pathlib
import re
import reprlib
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time

HERE = pathlib.Path(__file__).resolve().parent
# The suite's helpers: where the module lies, the children's environment.
TESTS = HERE.parent / "tests"
if str(TESTS) not in sys.path:
    sys.path.insert(0, str(TESTS))
import child_env  # noqa: E402
import cpus  # noqa: E402
from support import ROOT, STAGE, STUB, callee_of, header_functions  # noqa: E402
from memory_limits import address_space_limit  # noqa: E402

# The shared record of the call in progress: sequence number, length, text.
SLOT_SIZE = 1 << 16
HEADER = struct.Struct("<QI")

# Functions that release the record they are given: a pool record must
# never reach them, so they get records made for the call.
DESTROYERS = re.compile(r"_free$|^zrv_file_close$")
# The address space left to the calls drawn to run short of memory, in
# bytes: the module's copies of the pool's largest sequences do not fit, so
# that memory errors meet hostile input, while the core's own errors about
# them (GLib, which aborts when it cannot allocate) still do.
ADDRESS_SPACE_ROOM = [1 << 20, 2 << 20]


class ConversionHostile(Exception):
    """Raised by a hostile object while the module converts it."""


class CallbackHostile(Exception):
    """Raised by a hostile callable or file method when the core calls it."""


# ---- signatures -------------------------------------------------------------

HANDLE_ANNOTATION = re.compile(r"\w+(Handle|Pointer)( \| HasThis\[\w+\])?( \| None)?")


def kind_of(annotation, callbacks):
    """The fuzzer's kind of a stub annotation: the stub's handle classes are
    all handles, its callable aliases all callables, FileLike any file,
    StrSequence a sequence of str."""
    m = HANDLE_ANNOTATION.fullmatch(annotation)
    if m:
        return "SwigPyObject | None" if m.group(3) else "SwigPyObject"
    if annotation in callbacks:
        return "Callable[..., Any]"
    if annotation == "StrSequence":
        return "Sequence[str]"
    return "Any" if annotation == "FileLike" else annotation


def signatures(stub):
    """{name: (positional_only, [(parameter, kind)])} from the stub."""
    tree = ast.parse(stub.read_text())
    callbacks = {t.id for node in tree.body if isinstance(node, ast.Assign)
                 for t in node.targets if isinstance(t, ast.Name)
                 and ast.unparse(node.value).startswith("Callable[")}
    out = {}
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            a = node.args
            params = [(p.arg, kind_of(ast.unparse(p.annotation), callbacks))
                      for p in a.posonlyargs + a.args]
            out[node.name] = (bool(a.posonlyargs), params)
    return out


ARGUMENT_ERROR = re.compile("|".join([
    r"^in method '",
    r"^Expected a sequence",
    r"^Length of sequence for ",
    r"^Width of strings for ",
    r"\[\d+\] (must be|is outside the range)",
    r"^Need a callable object!$",
    r"^Expecting an object with a '",
    r"^Expected a string for argument number ",
    r": the record is NULL$",
    r"\(\) (takes|missing|got|argument)",
    r"^function (takes|missing)",
    r"is an invalid keyword argument",
    r"expected \d+ arguments?, got",
    r"^argument \d+ must be",
]))


def is_argument_error(exc):
    if isinstance(exc, ConversionHostile):
        return True
    if isinstance(exc, UnicodeEncodeError):
        return True
    return isinstance(exc, (TypeError, ValueError, OverflowError)) and bool(
        ARGUMENT_ERROR.search(str(exc)))


# ---- the child: hostile values and calls -------------------------------------

class Core:
    def __init__(self):
        lib = ctypes.CDLL("libzorvane.so.11", mode=os.RTLD_NOLOAD | os.RTLD_GLOBAL)
        lib.zrvdev_call_count.restype = ctypes.c_long
        lib.zrvdev_call_count.argtypes = [ctypes.c_char_p]
        lib.zrvdev_last_arg.restype = ctypes.c_long
        lib.zrvdev_last_arg.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_void_p,
                                        ctypes.c_long]
        self.lib = lib

    def calls(self, fn):
        return self.lib.zrvdev_call_count(fn.encode())

    def passed_null(self, fn, position):
        """Whether the last call passed NULL there: a pointer is kept as
        its value."""
        buf = ctypes.create_string_buffer(8)
        n = self.lib.zrvdev_last_arg(fn.encode(), position, buf, 8)
        return n < 0 or (n == 8 and buf.raw == bytes(8))


# The call running now: its arguments, the records made for it alone, and
# whether it runs short of address space.
CURRENT = {"args": [], "fresh": [], "short": False}
# What pool code saw run with an exception pending (cleared after each call).
PENDING_RAN = []


def _error_pending():
    try:
        return bool(ctypes.pythonapi.PyErr_Occurred())
    except BaseException:  # noqa: BLE001 - the pending exception surfaced here
        return True


def python_code_runs(what):
    """Called first by every piece of pool code: notes it when an exception
    is pending as it starts."""
    if _error_pending():
        PENDING_RAN.append(what)


def _dunder(base, name):
    def method(self, *args):
        python_code_runs(f"{type(self).__name__}.{name}")
        return getattr(base, name)(self, *args)
    return method


def dunder_subclass(base):
    """A subclass of base whose comparisons, conversions and hash are
    Python code."""
    names = ["__lt__", "__le__", "__gt__", "__ge__", "__eq__", "__ne__", "__hash__",
             "__bool__", "__index__", "__int__", "__float__", "__len__", "__str__"]
    return type(f"Dunder{base.__name__.title()}", (base,),
                {n: _dunder(base, n) for n in names if hasattr(base, n)})


DunderInt, DunderFloat, DunderStr = map(dunder_subclass, (int, float, str))


def _handles_of_call():
    return [a for a in CURRENT["args"] if type(a).__name__ == "SwigPyObject"]


def _kind_of(h):
    m = re.search(r"'struct zrv_(\w+) \*'", repr(h))
    return m.group(1) if m else None


def reentrant_actions(z):
    """Calls on the running call's own records and files, in turn: reads,
    writes, registrations, and frees and closes (of the records made for
    the call alone, or refused while the call holds them)."""
    def on_files(h):
        if _kind_of(h) == "file":
            z.zrv_file_read_buffer(h, 3)
            z.zrv_file_read_line(h, "")
            z.zrv_file_write_buffer(h, b"re\xc3")

    def register(h):
        kind = _kind_of(h)
        if kind == "energy_data":
            z.zrv_energy_term_new(h, 7, lambda *a: 0.0, 1.0, 0)
        elif kind == "optimizer":
            z.zrv_optimizer_action_new(h, lambda opt: None, 1, 0, 0)
        else:
            z.zrv_log_function_set(lambda text: python_code_runs("log function"))

    def unregister(h):
        kind = _kind_of(h)
        if kind == "energy_data":
            z.zrv_energy_term_del(h, 7)
        elif kind == "optimizer":
            z.zrv_optimizer_actions_free(h)

    def free(h):
        # a record the call holds is refused; only one made for the call
        # alone may go
        kind = _kind_of(h)
        fresh = any(h is f for f in CURRENT["fresh"])
        if kind == "file":
            if fresh:
                z.zrv_file_close(h)
        elif kind and hasattr(z, f"zrv_{kind}_free") and kind != "sequence_db_window":
            if fresh or kind in ("model", "energy_data", "alignment", "libraries"):
                getattr(z, f"zrv_{kind}_free")(h)

    return [on_files, register, unregister, free]


class Reentrant:
    """A callable that calls the module on the running call's records and
    files, then returns `result`."""

    turn = 0

    def __init__(self, z, result):
        self.actions, self.result = reentrant_actions(z), result

    def act(self, what):
        python_code_runs(what)
        action = self.actions[Reentrant.turn % len(self.actions)]
        Reentrant.turn += 1
        for h in _handles_of_call():
            try:
                action(h)
            except Exception:  # noqa: BLE001 - the module may refuse; it must not crash
                pass

    def __call__(self, *args):
        self.act("re-entrant callable")
        return self.result


class Threaded(Reentrant):
    """A callable (or a file's caller) that starts two threads calling the
    module on the running call's pool records (never on its fresh ones,
    which the call may free) and returns without waiting for them: they meet
    the core while this thread is inside it.  The call's caller joins them
    (THREADS).  In those threads it starts none."""

    def act(self, what):
        python_code_runs(what)
        # No threads while the call runs short of address space: a thread that
        # cannot allocate as it starts leaves its starter waiting for good.
        if threading.current_thread() is not threading.main_thread() or CURRENT["short"]:
            return
        handles = [h for h in _handles_of_call() if not any(h is f for f in CURRENT["fresh"])]
        # two of the reads, the registrations and their removals; no frees
        first = Reentrant.turn % 3
        Reentrant.turn += 1
        for action in (self.actions[first], self.actions[(first + 1) % 3]):
            t = threading.Thread(target=_each_handle, args=(action, handles), daemon=True)
            t.start()
            THREADS.append(t)
        time.sleep(0.0005)  # lets them run up to the core


THREADS = []


def _each_handle(action, handles):
    for h in handles:
        try:
            action(h)
        except Exception:  # noqa: BLE001 - the module may refuse; it must not crash
            pass


class ReentrantFile(io.StringIO):
    """A text stream whose methods first call the module on the running
    call's records and files (its own file among them)."""

    def __init__(self, z, text="a\nb\nc\n", caller=Reentrant):
        super().__init__(text)
        self.caller = caller(z, None)

    def read(self, n=-1):
        self.caller.act("re-entrant read")
        return super().read(n)

    def readline(self, size=-1):
        self.caller.act("re-entrant readline")
        return super().readline(size)

    def write(self, s):
        self.caller.act("re-entrant write")
        return super().write(s)


class FreesOnConversion:
    """A number whose conversion frees the records made for the running
    call: the call must then refuse them, not use them."""

    def __init__(self, z, value):
        self.z, self.value = z, value

    def _free(self):
        python_code_runs("a conversion that frees")
        for h in CURRENT["fresh"]:
            kind = _kind_of(h)
            try:
                if kind == "file":
                    self.z.zrv_file_close(h)
                elif kind and kind != "sequence_db_window":
                    getattr(self.z, f"zrv_{kind}_free")(h)
            except Exception:  # noqa: BLE001 - refused: freed already
                pass

    def __float__(self):
        self._free()
        return float(self.value)

    def __index__(self):
        self._free()
        return int(self.value)


def hostile_number(kind):
    """Objects that pretend to be numbers and fail at it."""
    class Raises:
        def __index__(self):
            raise ConversionHostile("__index__")

        def __int__(self):
            raise ConversionHostile("__int__")

        def __float__(self):
            raise ConversionHostile("__float__")

    class Wrong:
        def __index__(self):
            return "not an int"

        def __float__(self):
            return "not a float"

    class Huge:
        def __index__(self):
            return 2 ** 200

        def __float__(self):
            return 1e300

    class IntSub(int):
        pass

    class FloatSub(float):
        pass

    return [Raises(), Wrong(), Huge(), IntSub(7), FloatSub(2.5), True, False, DunderInt(-5),
            DunderInt(7), DunderInt(2 ** 64), DunderFloat(2.5), DunderFloat(math.nan)]


class Lying:
    """A sequence whose length and items are whatever it is told."""

    def __init__(self, length, items, fail_at=None, length_error=False):
        self.length, self.items, self.fail_at, self.length_error = (
            length, items, fail_at, length_error)

    def __len__(self):
        if self.length_error:
            raise ConversionHostile("__len__")
        return self.length

    def __getitem__(self, i):
        if self.fail_at is not None and i >= self.fail_at:
            raise ConversionHostile("__getitem__")
        if isinstance(i, int) and 0 <= i < len(self.items):
            return self.items[i]
        raise IndexError(i)


class BadLength:
    def __init__(self, value):
        self.value = value

    def __len__(self):
        return self.value

    def __getitem__(self, i):
        return 0


class HostileFile:
    """A file-like with some methods missing, raising or returning the
    wrong type."""

    def __init__(self, read=None, readline=None, write=None, missing=()):
        self._m = {"read": read, "readline": readline, "write": write}
        self._missing = missing

    def __getattr__(self, name):
        if name in ("read", "readline", "write") and name not in self._missing:
            behaviour = self._m[name]
            if behaviour == "raise-on-lookup":
                raise ConversionHostile(f"looking up {name}")
            return behaviour
        raise AttributeError(name)


class BadClass(io.TextIOBase):
    """A text stream whose class check itself raises."""

    @property
    def __class__(self):
        raise ConversionHostile("__class__")

    def read(self, n=-1):
        return ""

    def readline(self):
        return ""

    def write(self, s):
        return len(s)


def callback_raiser(*args):
    raise CallbackHostile("callable")


class Pool:
    """The values the strategies draw from, with the live records they
    refer to; released by close()."""

    def __init__(self, z, peer, workdir, sigs):
        self.z, self.peer, self.workdir, self.sigs = z, peer, workdir, sigs
        self.records = {}  # C type ('struct zrv_model *') -> handle
        self.embedded = set()  # the C types of handles into another record
        self.made = []  # (free function, handle)
        self.files = []
        for name in sorted(dir(z)):
            m = re.fullmatch(r"zrv_(\w+)_new", name)
            free = "zrv_" + (m.group(1) if m else "") + "_free"
            if m and len(sigs[name][1]) == 1 and len(sigs.get(free, (0, []))[1]) == 1:
                try:
                    h = getattr(z, name)(None)
                except Exception:
                    continue
                if h is not None:
                    self.records[f"struct zrv_{m.group(1)} *"] = h
                    self.made.append((getattr(z, "zrv_" + m.group(1) + "_free"), h))
        path = os.path.join(workdir, "pool-file")
        with open(path, "w") as f:
            f.write("line one\nline two\n")
        for opener in (lambda: z.zrv_file_open(path, "r"),
                       lambda: z.zrv_file_open_python(io.StringIO("a\nb\n")),
                       lambda: z.zrv_file_open_python(io.BytesIO(b"a\nb\n"))):
            fh = opener()
            if fh is not None:
                self.files.append(fh)
        if self.files:
            self.records["struct zrv_file *"] = self.files[0]
        # Records whose callbacks start threads calling the module (Threaded).
        self.threaded = {"struct zrv_file *": z.zrv_file_open_python(
            ReentrantFile(z, "a\nb\n" * 100, Threaded))}
        self.files.append(self.threaded["struct zrv_file *"])
        edat = z.zrv_energy_data_new()
        self.made.append((z.zrv_energy_data_free, edat))
        z.zrv_energy_term_new(edat, 0, Threaded(z, 0.0), 6.0, 1)
        self.threaded["struct zrv_energy_data *"] = edat
        # Embedded records and arrays, reached through the records' getters.
        for name in sorted(dir(z)):
            m = re.fullmatch(r"zrv_(\w+?)_(\w+)_get", name)
            if not m:
                continue
            rec = self.records.get(f"struct zrv_{m.group(1)} *")
            if rec is None:
                continue
            try:
                v = getattr(z, name)(rec)
            except Exception:
                continue
            if type(v).__name__ == "SwigPyObject":
                kind = repr(v).split("'")[1] if "'" in repr(v) else None
                if kind and kind not in self.records:
                    self.records[kind] = v
                    self.embedded.add(kind)
        self.handles = list(self.records.values())
        self.widget = peer.make("_p_peer_widget", 1)
        # released link by link at close, across both modules
        self.long_chain = self.mixed_chain(20_000)

    def mixed_chain(self, length, end=None):
        """A chain alternating fresh handles of the peer module and of this
        one, then `end` (if any)."""
        model = self.records.get("struct zrv_model *")
        head = tail = self.peer.make("_p_peer_widget", 8)
        for i in range(length - 1):
            link = (self.z.zrv_model_cd_get(model) if i % 2 and model is not None
                    else self.peer.make("_p_peer_widget", 16 * (i + 2)))
            tail.append(link)
            tail = link
        if end is not None:
            tail.append(end)
        return head

    def record_for(self, ctype):
        return self.records.get(ctype.replace(" const *", " *"))

    def fresh(self, ctype):
        """A record of that type made for one call, freed later if the call
        did not free it."""
        base = ctype.replace(" const *", " *")
        m = re.fullmatch(r"struct zrv_(\w+) \*", base)
        if not m:
            return None
        if m.group(1) == "file":
            return self.z.zrv_file_open_python(io.StringIO("x\n"))
        new = f"zrv_{m.group(1)}_new"
        if new not in self.sigs:
            return None
        return getattr(self.z, new)(*[None] * len(self.sigs[new][1]))

    def close(self):
        for fh in self.files:
            try:
                self.z.zrv_file_close(fh)
            except Exception:
                pass
        for free, h in reversed(self.made):
            free(h)
        self.long_chain = None


def strategies(pool, destroyer):
    """A function of a parameter's annotation, the C type its argument
    errors name (handles) and its fixed length, giving (valid strategy,
    hostile strategy).  A destroyer's handles never lead to a pool record."""
    from hypothesis import strategies as st

    z = pool.z

    def safe_text(alphabet=st.characters()):
        # File names may only land in the working directory: no separators,
        # no home or variable expansion, no parent.
        return st.text(alphabet=alphabet, max_size=12).filter(
            lambda s: not (set(s) & set("/\\~$")) and s not in (".", ".."))

    ints = st.one_of(st.integers(-3, 40), st.sampled_from([0, 1, 2]))
    frees = [FreesOnConversion(z, 1), FreesOnConversion(z, 1.5)]
    hostile_ints = st.one_of(
        st.sampled_from(frees),
        st.sampled_from([2 ** 31 - 1, 2 ** 31, -2 ** 31, -2 ** 31 - 1, 2 ** 32, 2 ** 63,
                         -2 ** 63, 2 ** 64, 10 ** 100, -1, 1.0, 1.5, math.nan, math.inf,
                         "1", b"1", None, 1j, [], ()]),
        st.sampled_from(hostile_number("int")), st.integers())
    floats = st.floats(-100, 100, allow_nan=False, width=32)
    hostile_floats = st.one_of(
        st.sampled_from(frees),
        st.sampled_from([math.nan, -math.nan, math.inf, -math.inf, 1e39, -1e39, 3.4028236e38,
                         1e-46, 5e-324, 1e308, 2 ** 63, 10 ** 400, -0.0, "1.0", None, 1j,
                         b"0", []]),
        st.sampled_from(hostile_number("float")), st.floats())
    texts = safe_text()
    hostile_texts = st.one_of(
        st.sampled_from(["", "with\0nul", "\ud800", "lone \udfff end", "é€𝄞 text",
                         "\0", "x" * 100_000, b"bytes", bytearray(b"ba"), None, 1, 2.5,
                         ["list"], type("StrSub", (str,), {})("sub"), DunderStr("dunder"),
                         DunderStr("with\0nul")]),
        safe_text(st.characters(codec=None, exclude_characters="/\\~$")))

    def lists_of(item, hostile_item, n):
        sized = st.lists(item, min_size=n or 0, max_size=n or 8)
        hostile = st.one_of(
            st.lists(st.one_of(item, hostile_item), min_size=0, max_size=(n or 4) + 3),
            st.sampled_from([[], None, "abc", b"abc", {1: 2}, {1, 2}, iter([1, 2]),
                             range(3), 7, 2.5, [[1]], [None] * 3,
                             Lying(3, [1, 2, 3], fail_at=1), Lying(5, [1, 2]),
                             Lying(2, [1, 2], length_error=True), Lying(-1, []),
                             Lying(0, [1, 2, 3]), Lying(2 ** 31 + 5, [1]),
                             BadLength(-5), BadLength(2 ** 40)]),
            st.builds(lambda k: [0] * k, st.sampled_from([100_000, 1_000_000])))
        return sized, hostile

    def reenter(*args):
        # Calls back into the module while the core is running.
        z.zrv_jobname_get()
        return 0

    callables_valid = st.sampled_from([lambda *a: 0, lambda *a: None])
    callables_hostile = st.sampled_from([
        callback_raiser, lambda *a: "wrong", lambda *a: (1, 2, 3), lambda *a: 2 ** 70,
        lambda *a: math.nan, lambda *a: [None], reenter, None, 1, "not callable",
        type("CallRaises", (), {"__call__": callback_raiser})(),
        Reentrant(z, 0), Reentrant(z, None), Reentrant(z, 0.0), Reentrant(z, (0.0, [], [], [])),
        Threaded(z, 0), Threaded(z, None)])

    def file_like_values():
        return [
            io.StringIO("a\nb\n"), io.BytesIO(b"a\nb\n"), io.StringIO("\0\n\ud800"[:2]),
            HostileFile(read=lambda n: 5, readline=lambda: 5, write=lambda s: None),
            HostileFile(read=callback_raiser, readline=callback_raiser, write=callback_raiser),
            HostileFile(read=lambda n: "x" * (n + 10), readline=lambda: "no newline",
                        write=lambda s: "ignored"),
            HostileFile(read=lambda n: b"bytes", readline=lambda: b"b\n", write=len),
            HostileFile(missing=("readline",)), HostileFile(missing=("read", "write")),
            HostileFile(read="raise-on-lookup"), HostileFile(read=1, readline=2, write=3),
            None, 1, "path-like", ReentrantFile(z), ReentrantFile(z, "x" * 5000),
        ]

    def handles(ctype):
        right = pool.record_for(ctype) if ctype and not destroyer else None
        # "fresh": a record made for the call alone, which its callers may free
        valid = [None] + ([right, "fresh"] if right is not None else [])
        if right is not None and pool.threaded.get(ctype.replace(" const *", " *")):
            valid.append(pool.threaded[ctype.replace(" const *", " *")])
        holder = type("Holder", (), {})
        chain = [holder() for _ in range(3)]
        if right is not None:
            chain[2].this = right
        chain[1].this, chain[0].this = chain[2], chain[1]
        raising = type("RaisingThis", (), {"this": property(
            lambda self: (_ for _ in ()).throw(ConversionHostile("this")))})()
        if destroyer:
            # Records of other kinds only, none embedded in another.
            mine = (ctype or "").replace(" const *", " *")
            others = [h for k, h in pool.records.items() if k != mine and k not in pool.embedded]
        else:
            others = [h for h in pool.handles if h is not right]
        with_this = holder()
        with_this.this = right if right is not None else pool.widget
        int_this = holder()
        int_this.this = 12345
        hostile = others + [pool.mixed_chain(100, right), pool.mixed_chain(3)]
        hostile += [pool.widget, chain[0], raising, with_this, int_this, 0, 1, "x",
                            b"x", 2.5, [], object(), type("SwigPyObject", (), {})()]
        return st.sampled_from(valid), st.sampled_from(hostile)

    anything = st.sampled_from([None, 1, "x", object(), pool.widget] + pool.handles[:3])
    table = {
        "int": (ints, hostile_ints),
        "float": (floats, hostile_floats),
        "str | None": (st.one_of(texts, st.none()), hostile_texts),
        "str": (texts, hostile_texts),
        "object": (anything, anything),
        "bytes": (st.binary(max_size=64),
                  st.sampled_from([b"", b"\0" * 5, bytearray(b"ab"), memoryview(b"mv"),
                                   "text", None, 1, b"x" * 1_000_000])),
        "Callable[..., Any]": (callables_valid, callables_hostile),
        "Any": (st.sampled_from([io.StringIO("a\n"), io.BytesIO(b"a\n")]),
                # Made at draw time: Hypothesis itself looks at the class of
                # the values it is given.
                st.one_of(st.sampled_from(file_like_values()), st.builds(BadClass))),
    }
    item_kinds = {"int": (ints, hostile_ints), "float": (floats, hostile_floats),
                  "bool": (st.sampled_from([0, 1]), hostile_ints),
                  "str": (texts, hostile_texts)}

    def for_param(annotation, ctype, length):
        if annotation in ("SwigPyObject | None", "SwigPyObject"):
            return handles(ctype)
        m = re.fullmatch(r"Sequence\[(\w+)\]( \| \w+)?", annotation)
        if m:
            item, hostile_item = item_kinds[m.group(1)]
            valid, hostile = lists_of(item, hostile_item, length)
            if m.group(2):
                valid = st.one_of(valid, item)
            return valid, hostile
        # KeyError for a stub type without a strategy: a new argument kind
        # needs one here
        return table[annotation]

    return for_param


def describe(args, limit=400):
    r = reprlib.Repr()
    r.maxstring, r.maxother, r.maxlist, r.maxlevel = 60, 60, 8, 3
    return ", ".join(r.repr(a) for a in args)[:limit]


class Slot:
    """The call in progress, in memory the parent reads after a crash."""

    def __init__(self, path):
        self.file = open(path, "r+b")
        self.map = mmap.mmap(self.file.fileno(), SLOT_SIZE)
        self.seq = 0

    def put(self, text):
        data = text.encode("utf-8", "backslashreplace")[:SLOT_SIZE - HEADER.size]
        self.seq += 1
        self.map[HEADER.size:HEADER.size + len(data)] = data
        HEADER.pack_into(self.map, 0, self.seq, len(data))

    @staticmethod
    def read(path):
        with open(path, "rb") as f:
            data = f.read()
        seq, n = HEADER.unpack_from(data, 0)
        return seq, data[HEADER.size:HEADER.size + n].decode("utf-8", "replace")


def probe_kinds(z, pool, name, params, defaults_for):
    """For each handle parameter, the C type and C position its argument
    errors name, found by passing a handle of a type no function takes."""
    kinds = {}
    fn = getattr(z, name)
    handle_params = [i for i, (_, a) in enumerate(params) if a.startswith("SwigPyObject")]
    for i in handle_params:
        args = defaults_for()
        args[i] = pool.widget
        try:
            fn(*args)
        except TypeError as e:
            m = re.search(r"argument (\d+) of type '([^']+)'", str(e))
            if m:
                kinds[i] = (m.group(2), int(m.group(1)))
        except Exception:
            pass
    return kinds


def default_value(annotation):
    if annotation.startswith("SwigPyObject"):
        return None
    return {"int": 0, "float": 0.0, "str | None": "x", "str": "x", "object": None,
            "bytes": b"", "Callable[..., Any]": (lambda *a: 0),
            "Any": io.StringIO("")}.get(annotation, [])


def fixed_lengths(z, name, params):
    """Lengths of the fixed-length sequence parameters, learnt from the
    messages that refuse a wrong length."""
    fn = getattr(z, name)
    lengths = {}
    args = [default_value(a) for _, a in params]
    for _ in range(len(params) + 1):
        try:
            fn(*args)
            break
        except Exception as e:
            m = re.match(r"Expected a sequence of length (\d+) for (\w+); got", str(e))
            if not m:
                break
            n, kw = int(m.group(1)), m.group(2)
            idx = [i for i, (p, _) in enumerate(params) if p == kw]
            if not idx or idx[0] in lengths:
                break
            lengths[idx[0]] = n
            item = {"Sequence[int]": 0, "Sequence[float]": 0.0, "Sequence[bool]": 0,
                    "Sequence[str]": "s"}.get(params[idx[0]][1], 0)
            args[idx[0]] = [item] * n
    return lengths, args


class Violations:
    def __init__(self, out):
        self.out = out
        self.counts = {}

    def add(self, name, what, args, extra=""):
        key = (name, what)
        self.counts[key] = self.counts.get(key, 0) + 1
        if self.counts[key] <= 3:
            self.out.write(json.dumps({"function": name, "violation": what,
                                       "call": describe(args), "detail": extra[:500]}) + "\n")
            self.out.flush()


def fuzz_function(z, peer, core, sigs, name, calls, seed, slot, violations, workdir, callees):
    from hypothesis import HealthCheck, Phase, given, settings
    from hypothesis import seed as hseed
    from hypothesis import strategies as st

    positional_only, params = sigs[name]
    pool = Pool(z, peer, workdir, sigs)
    try:
        lengths, defaults = fixed_lengths(z, name, params)
        kinds = probe_kinds(z, pool, name, params, lambda: list(defaults))
        destroyer = bool(DESTROYERS.search(name))
        for_param = strategies(pool, destroyer)
        callee = callee_of(name)
        counted = callee in callees
        setter_of = None
        m = re.fullmatch(r"(zrv_\w+)_set", name)
        if m and positional_only and hasattr(z, m.group(1) + "_get") and len(params) == 2:
            setter_of = getattr(z, m.group(1) + "_get")
        fn = getattr(z, name)
        per_param = []
        for i, (_, annotation) in enumerate(params):
            ctype = kinds.get(i, (None, None))[0]
            valid, hostile = for_param(annotation, ctype, lengths.get(i))
            if destroyer and i in kinds:
                valid = st.sampled_from([None, "fresh"])
            per_param.append(st.one_of(valid, valid, hostile))
        made = []
        stats = {"calls": 0, "raised": 0}
        # one call in five runs short of address space
        rooms = st.one_of(st.none(), st.none(), st.none(), st.none(),
                          st.sampled_from(ADDRESS_SPACE_ROOM))

        @settings(max_examples=calls, database=None, deadline=None, derandomize=False,
                  phases=[Phase.generate], suppress_health_check=list(HealthCheck))
        @hseed(seed)
        @given(st.tuples(*per_param), rooms)
        def run(drawn, room):
            args = list(drawn)
            fresh = []
            for i in kinds:
                if isinstance(args[i], str) and args[i] == "fresh":
                    args[i] = pool.fresh(kinds[i][0])
                    fresh.append(args[i])
                    if not destroyer:
                        made.append(args[i])
            CURRENT["args"], CURRENT["fresh"], CURRENT["short"] = args, fresh, room is not None
            PENDING_RAN.clear()
            left = "" if room is None else f" with {room} bytes of address space left"
            slot.put(f"{name}({describe(args, 4000)}){left}")
            before = core.calls(callee) if counted else 0
            member = None
            if setter_of is not None and args[0] is not None:
                try:
                    member = repr(setter_of(args[0]))
                except Exception:
                    member = None
            stats["calls"] += 1
            limited = contextlib.nullcontext() if room is None else address_space_limit(room)
            try:
                with limited:
                    fn(*args)
            except SystemError as e:
                violations.add(name, "SystemError", args, str(e))
            except (CallbackHostile, ConversionHostile, Exception) as e:
                stats["raised"] += 1
                reached = counted and core.calls(callee) != before
                if is_argument_error(e) and reached:
                    violations.add(name, "argument error after the core was called", args,
                                   f"{type(e).__name__}: {e}")
                if isinstance(e, CallbackHostile) and counted and not reached:
                    violations.add(name, "callback exception without a core call", args,
                                   str(e))
                if is_argument_error(e) and member is not None:
                    try:
                        after = repr(setter_of(args[0]))
                    except Exception:
                        after = None
                    if after != member:
                        violations.add(name, "refused value changed the member", args,
                                       f"{member} -> {after}")
            else:
                reached = counted and core.calls(callee) != before
                if reached:
                    for i, (ctype, cpos) in kinds.items():
                        if args[i] is None and not core.passed_null(callee, cpos):
                            violations.add(name, "None handle did not reach the core as NULL",
                                           args, f"argument {cpos}")
            finally:
                CURRENT["args"], CURRENT["fresh"], CURRENT["short"] = [], [], False
                while THREADS:
                    t = THREADS.pop()
                    t.join(60)
                    if t.is_alive():
                        violations.add(name, "a thread calling the module never finished", args)
            if PENDING_RAN:
                violations.add(name, "Python code ran with an exception pending", args,
                               ", ".join(sorted(set(PENDING_RAN))))

        run()
        for h in made:
            _free_made(z, h)
        return stats
    finally:
        pool.close()


def _free_made(z, h):
    text = repr(h)
    m = re.search(r"'struct zrv_(\w+) \*'", text) or re.search(r"_p_zrv_(\w+)", text)
    if not m:
        return
    free = getattr(z, "zrv_file_close" if m.group(1) == "file" else f"zrv_{m.group(1)}_free",
                   None)
    if free is not None:
        try:
            free(h)
        except Exception:
            pass


def child_main(argv):
    """fuzzing.py --child SLOT RESULTS SEED CALLS NAME...: fuzz the named
    functions in this process."""
    slot_path, results_path, seed, calls, names = (argv[0], argv[1], int(argv[2]),
                                                   int(argv[3]), argv[4:])
    sys.path.insert(0, str(STAGE))
    import _zorvane as z
    import _zrvpeer as peer

    if "LD_PRELOAD" not in os.environ:
        # A size of many gigabytes fails at once rather than being handed
        # out and touched page by page (the sanitizers' runtime reserves
        # its shadow memory, so they keep no such limit).
        import resource
        resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))
    import faulthandler
    faulthandler.enable()
    sigs = signatures(STUB)
    callees = set(header_functions()) | {"zrv_file_open_stream"}
    core = Core()
    slot = Slot(slot_path)
    with open(results_path, "a") as out:
        violations = Violations(out)
        for name in names:
            slot.put(f"{name}: setting up")
            stats = fuzz_function(z, peer, core, sigs, name, calls,
                                  seed ^ (hash_name(name)), slot, violations,
                                  os.getcwd(), callees)
            out.write(json.dumps({"function": name, "calls": stats["calls"],
                                  "raised": stats["raised"]}) + "\n")
            out.flush()
    slot.put("done")
    return 0


def hash_name(name):
    # Stable across runs, unlike hash() of a str.
    h = 0
    for c in name.encode():
        h = (h * 131 + c) % (1 << 31)
    return h


# ---- the parent: children, crashes, hangs, files ----------------------------

def tree_listing(root, skip):
    out = set()
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = [d for d in dirnames if os.path.join(dirpath, d) not in skip]
        out.update(os.path.join(dirpath, f) for f in filenames)
    return out


def child_environment(work):
    """A child's environment, made from scratch: its home and temporary
    directory are its work directory."""
    base = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": work, "TMPDIR": work,
            "ZORVANE_STAGE": str(STAGE), "PYTHONHASHSEED": "0"}
    for keep in ("LD_PRELOAD", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS",
                 "PYTHONMALLOC", "LD_LIBRARY_PATH"):
        if keep in os.environ:
            base[keep] = os.environ[keep]
    return child_env.child_environment(base)


class TreeWatch:
    """The files that appear in the source tree and in the home directory
    while a run goes on; the build tree and the tools' own are not watched."""

    def __init__(self):
        self.watched = [ROOT, pathlib.Path.home()]
        self.skip = {str(ROOT / d) for d in (".git", "build", ".venv", ".pytest_cache")}
        self.before = self._listing()

    def _listing(self):
        return {str(w): tree_listing(w, self.skip) if w != pathlib.Path.home()
                else set(os.listdir(w)) for w in self.watched}

    def appeared(self):
        now = self._listing()
        return [p for w in self.watched for p in sorted(now[str(w)] - self.before[str(w)])]


# How long a hung child has to write its threads' stacks, and how much of
# them its report keeps.
HANG_DUMP_WAIT = 10
HANG_DUMP_BYTES = 64 * 1024


def run_group(names, calls, seed, timeout, python, child=__file__):
    """Fuzzes names in children until all are done; returns (records,
    crashes).  A crashed or hung child is replaced by one that goes on with
    the next function.  Each child runs the program `child` (this file)
    with --child."""
    records, crashes = [], []
    remaining = list(names)
    while remaining:
        work = tempfile.mkdtemp(prefix="zrv-fuzz-")
        slot_path = os.path.join(work, ".slot")
        results_path = os.path.join(work, ".results")
        with open(slot_path, "wb") as f:
            f.write(b"\0" * SLOT_SIZE)
        open(results_path, "w").close()
        env = child_environment(work)
        cmd = [python, str(pathlib.Path(child).resolve()), "--child", slot_path,
               results_path, str(seed), str(calls), *remaining]
        stderr_path = os.path.join(work, ".stderr")
        with open(stderr_path, "wb") as err:
            proc = subprocess.Popen(cmd, cwd=work, env=env, stdout=subprocess.DEVNULL,
                                    stderr=err)
            last_seq, last_change, hung = -1, time.monotonic(), False
            while proc.poll() is None:
                time.sleep(0.2)
                seq, _ = Slot.read(slot_path)
                if seq != last_seq:
                    last_seq, last_change = seq, time.monotonic()
                elif time.monotonic() - last_change > timeout:
                    hung = True
                    # SIGABRT first: the child's faulthandler writes where
                    # each of its threads is, which a hang's report needs
                    proc.send_signal(signal.SIGABRT)
                    try:
                        proc.wait(HANG_DUMP_WAIT)
                    except subprocess.TimeoutExpired:
                        proc.kill()
                        proc.wait()
                    break
        done = []
        with open(results_path) as f:
            for line in f:
                rec = json.loads(line)
                records.append(rec)
                if "calls" in rec:
                    done.append(rec["function"])
        remaining = [n for n in remaining if n not in done]
        _, last = Slot.read(slot_path)
        if proc.returncode != 0:
            what = "hang" if hung else f"exit status {proc.returncode}"
            culprit = remaining[0] if remaining else "?"
            with open(stderr_path, "rb") as f:
                # a hang's dump holds every thread
                tail = f.read()[-(HANG_DUMP_BYTES if hung else 3000):].decode("utf-8", "replace")
            crashes.append({"function": culprit, "violation": f"crash ({what})",
                            "call": last, "detail": tail})
            remaining = remaining[1:]
        escaped = [p for p in os.listdir(work) if p.startswith("..")]
        if escaped:
            crashes.append({"function": "?", "violation": "file outside", "call": escaped})
        shutil.rmtree(work, ignore_errors=True)
    return records, crashes


def main(argv=None, child=__file__):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--calls", type=int, default=50, help="calls per function")
    ap.add_argument("--seed", type=int, default=12)
    ap.add_argument("--jobs", type=int, default=cpus.usable())
    ap.add_argument("--timeout", type=float, default=60, help="seconds without progress")
    ap.add_argument("--only", nargs="*", help="these functions only")
    ap.add_argument("--json", help="write the summary there")
    args = ap.parse_args(argv)

    sigs = signatures(STUB)
    names = args.only or sorted(sigs)
    watch = TreeWatch()
    start = time.monotonic()
    groups = [names[i::args.jobs] for i in range(args.jobs)]
    records, crashes = [], []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as ex:
        for r, c in ex.map(lambda g: run_group(g, args.calls, args.seed, args.timeout,
                                               sys.executable, child),
                           [g for g in groups if g]):
            records += r
            crashes += c
    took = time.monotonic() - start
    appeared = watch.appeared()
    per_function = {r["function"]: r["calls"] for r in records if "calls" in r}
    violations = [r for r in records if "violation" in r] + crashes
    violations += [{"function": "?", "violation": "file appeared outside the work directory",
                    "call": p} for p in appeared]
    total = sum(per_function.values())
    summary = {"functions": len(per_function), "of": len(names), "calls": total,
               "seconds": round(took), "seed": args.seed, "violations": violations,
               "per_function": per_function}
    print(f"fuzz: {total} calls of {len(per_function)}/{len(names)} functions "
          f"(seed {args.seed}) in {took:.0f} s; {len(violations)} violation(s)")
    for v in violations[:50]:
        print(f"  {v['function']}: {v['violation']}: {str(v.get('call'))[:300]}")
        if v.get("detail"):
            print("    " + str(v["detail"]).strip().replace("\n", "\n    ")[:1500])
    if args.json:
        pathlib.Path(args.json).write_text(json.dumps(summary, indent=1))
    return 1 if violations or len(per_function) < len(names) else 0


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--child":
        sys.exit(child_main(sys.argv[2:]))
    sys.exit(main())
