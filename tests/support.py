"""What the tests share: where the tree and the built module lie, the
stand-in core's test controls, core records made on demand, heap counts.
The fixtures built on these are in conftest.py."""
import ctypes
import functools
import io
import os
import sys

import pytest

import child_env
from child_env import ROOT

# Where the built module lies.
STAGE = child_env.STAGE
HANG = child_env.HANG
if str(STAGE) not in sys.path:
    sys.path.insert(0, str(STAGE))
# The module's stub, a stub-only distribution beside it.
STUB = STAGE / "_zorvane-stubs" / "__init__.pyi"
# The build's readers of the contract headers, which tests share.
TOOLS = ROOT / "tools"
if str(TOOLS) not in sys.path:
    sys.path.insert(0, str(TOOLS))

# Whether the core the module loaded is the stand-in with its zrvdev_* test
# hooks; tests marked anycore need none, so run against any core.
import _zorvane  # noqa: E402,F401

HOOKS = hasattr(ctypes.CDLL("libzorvane.so.11", mode=os.RTLD_NOLOAD), "zrvdev_reset")
NO_HOOKS = "the core exports no zrvdev_* test hooks"


@functools.cache
def core_library():
    """The core library the module loaded, for its test-control hooks."""
    lib = ctypes.CDLL("libzorvane.so.11", mode=os.RTLD_NOLOAD | os.RTLD_GLOBAL)
    lib.zrvdev_call_count.restype = ctypes.c_long
    lib.zrvdev_kept_copies_freed.restype = ctypes.c_long
    lib.zrvdev_records_bytes.restype = ctypes.c_size_t
    lib.zrvdev_call_count.argtypes = [ctypes.c_char_p]
    lib.zrvdev_fail_next.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p]
    lib.zrvdev_fail_next_foreign.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    lib.zrvdev_set_out_strings.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p]
    lib.zrvdev_fill_outputs.argtypes = [ctypes.c_char_p, ctypes.c_int]
    lib.zrvdev_raise_python_next.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    lib.zrvdev_last_arg.restype = ctypes.c_long
    lib.zrvdev_last_arg.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_void_p, ctypes.c_long]
    return lib


class Core:
    """Test controls of the stand-in core, with str arguments."""

    def __init__(self, lib):
        self.lib = lib

    @staticmethod
    def _b(s):
        return s.encode() if isinstance(s, str) else s

    def reset(self):
        self.lib.zrvdev_reset()

    def kept_copies_freed(self):
        return self.lib.zrvdev_kept_copies_freed()

    def calls(self, fn):
        return self.lib.zrvdev_call_count(self._b(fn))

    def fail_next(self, fn, code, message):
        self.lib.zrvdev_fail_next(self._b(fn), code, self._b(message))

    def fail_next_foreign(self, fn, message):
        self.lib.zrvdev_fail_next_foreign(self._b(fn), self._b(message))

    def last_arg(self, fn, position):
        """Bytes the last call of fn passed in C parameter `position`, None for NULL."""
        n = self.lib.zrvdev_last_arg(self._b(fn), position, None, 0)
        if n < 0:
            return None
        buf = ctypes.create_string_buffer(max(n, 1))
        self.lib.zrvdev_last_arg(self._b(fn), position, buf, n)
        return buf.raw[:n]

    def raise_python_next(self, fn, message):
        self.lib.zrvdev_raise_python_next(self._b(fn), self._b(message))

    def set_out_strings(self, fn, first, second=None):
        self.lib.zrvdev_set_out_strings(self._b(fn), self._b(first), self._b(second))

    def fill_outputs(self, fn, on=True):
        self.lib.zrvdev_fill_outputs(self._b(fn), int(on))


class EmptyStream(io.TextIOBase):
    """A text stream with nothing to read that forgets what is written."""

    def read(self, size=-1):
        return ""

    def readline(self, size=-1):
        return ""

    def write(self, s):
        return len(s)


@functools.cache
def header_functions():
    """Every function the tree's include/ declares, by name, as the build
    reads them (parameters with their names, types and array lengths)."""
    sys.path.insert(0, str(ROOT / "tools"))
    # no bytecode left in the source tree, which the fuzzer watches
    writes, sys.dont_write_bytecode = sys.dont_write_bytecode, True
    try:
        import c_headers
    finally:
        sys.dont_write_bytecode = writes
    return c_headers.parse(sorted(str(p) for p in (ROOT / "include").glob("*.h")), prefix="zrv")


# The core function each Python function calls, where it is not its own name.
CALLEES = {"zrv_file_open_python": "zrv_file_open_stream"}


def callee_of(name):
    """The core function the Python function `name` calls."""
    return CALLEES.get(name, name)


# Kinds whose records other functions than zrv_<kind>_new and zrv_<kind>_free
# make and release.
MADE_BY = {"file": ("zrv_file_open", "zrv_file_open_python")}
RELEASED_BY = {"file": "zrv_file_close"}


def makers(kind):
    """The functions that make a record of `kind` for the caller to release."""
    return MADE_BY.get(kind, (f"zrv_{kind}_new",))


def releaser(kind):
    """The function that releases a record of `kind`."""
    return RELEASED_BY.get(kind, f"zrv_{kind}_free")


class Records:
    """Core records by kind, made on demand and freed at the end; a kind the
    module has no constructor for gives None."""

    TAKES_NOTHING = {"energy_data", "io_data", "saxsdata"}  # constructors without scriptobj
    PARENT = {"sequence_db_window": "sequence_db"}  # made from, and freed with, a parent
    # Records embedded in another: (parent kind, the parent's getter of it).
    INSIDE = {
        "coordinates": ("model", "zrv_model_cd_get"), "sequence": ("model", "zrv_model_seq_get"),
        "pseudo_atoms": ("model", "zrv_model_psd_get"), "symmetry": ("model", "zrv_model_sym_get"),
        "restraints": ("model", "zrv_model_rsr_get"),
        "model_topology": ("model", "zrv_model_mtp_get"),
        "schedule": ("model", "zrv_model_sched_get"),
        "optimizer": ("cg_optimizer", "zrv_cg_optimizer_opt_get"),
        "topology": ("libraries", "zrv_libraries_tpl_get"),
        "atom_classes": ("group_restraints", "zrv_group_restraints_atclass_get"),
        "alnsequence": ("alignment", "zrv_alignment_alnsequence_get"),
        "structure": ("alignment", "zrv_alignment_structure_get"),
    }

    def __init__(self, z):
        self.z = z
        self.made = {}
        self.inside = {}

    def of(self, kind, key=0):
        """The record of `kind` known by `key` (distinct keys, distinct records)."""
        if (kind, key) not in self.made:
            new = getattr(self.z, sys.intern(f"zrv_{kind}_new"), None)
            if kind == "file":  # a bridged stream
                handle = self.z.zrv_file_open_python(EmptyStream())
            elif new is None:
                handle = None
            elif kind in self.PARENT:
                handle = new(self.of(self.PARENT[kind], ("parent of", key)))
            else:
                handle = new() if kind in self.TAKES_NOTHING else new(None)
            self.made[(kind, key)] = handle
        return self.made[(kind, key)]

    def live(self, kind, key=0):
        """A live record of `kind`: made, or embedded in a made parent (and
        gone with it)."""
        if kind not in self.INSIDE:
            return self.of(kind, key)
        if (kind, key) not in self.inside:
            parent, getter = self.INSIDE[kind]
            if parent == "alignment":
                # an alignment's records exist once it holds a sequence
                aln = self.of("alignment", ("holding a sequence", key))
                if self.z.zrv_alignment_nseq_get(aln) == 0:
                    self.z.zrv_alignment_append_model(
                        aln, self.of("model", ("in an alignment", key)), None, "atoms.pdb",
                        "code1")
                self.inside[(kind, key)] = getattr(self.z, getter)(aln, 0)
            else:
                self.inside[(kind, key)] = getattr(self.z, getter)(self.of(parent, key))
        return self.inside[(kind, key)]

    def unlike(self, kind):
        """Two records of kinds other than `kind`."""
        return [self.of(k, "other") for k in ("libraries", "model", "alignment") if k != kind][:2]

    def forget(self, handle):
        """A record freed elsewhere."""
        self.made = {k: h for k, h in self.made.items() if h is not handle}

    def free(self, kind, handle):
        # an interned name: the interpreter's attribute cache would keep
        # each fresh one alive for a while, which leak checks would see
        free = getattr(self.z, sys.intern(releaser(kind)))
        free(handle, None) if kind in self.PARENT else free(handle)

    def close(self):
        self.inside.clear()
        for (kind, _), handle in reversed(list(self.made.items())):
            if handle is not None:
                self.free(kind, handle)
        self.made.clear()


def run_python(code):
    """Runs code in a fresh interpreter that finds the built modules; returns
    its standard output."""
    import subprocess
    import textwrap

    env = child_env.child_environment(PYTHONPATH=str(STAGE))
    proc = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=env,
                          capture_output=True, text=True, timeout=HANG)
    assert proc.returncode == 0, proc.stderr
    return proc.stdout


class Mallinfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in
                ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks",
                 "fsmblks", "uordblks", "fordblks", "keepcost")]


_libc = ctypes.CDLL(None)
_libc.mallinfo2.restype = Mallinfo2


class GError(ctypes.Structure):
    """The core's error record, as GLib lays it out."""
    _fields_ = [("domain", ctypes.c_uint32), ("code", ctypes.c_int), ("message", ctypes.c_char_p)]


def take_error(lib):
    """The core's pending error as (code, message), consumed and freed."""
    lib.zrv_error_get.restype = ctypes.POINTER(GError)
    err = lib.zrv_error_get()
    assert err, "no error is pending"
    got = (err.contents.code, err.contents.message.decode())
    glib = ctypes.CDLL("libglib-2.0.so.0")
    glib.g_error_free.argtypes = [ctypes.POINTER(GError)]
    glib.g_error_free(err)
    return got


def mallinfo():
    """The C library allocator's statistics."""
    return _libc.mallinfo2()


def _malloc_in_use():
    info = mallinfo()
    return info.uordblks + info.hblkhd


def c_heap_in_use():
    """Bytes of the C heap in use, from the C library's allocator, with the
    stand-in's live records, which it keeps beside the heap."""
    return _malloc_in_use() + (core_library().zrvdev_records_bytes() if HOOKS else 0)


# Under the sanitizers' allocator, with Python's own replaced by malloc,
# neither count moves; their leak detection stands in for both there.
PYTHON_BLOCKS_COUNTED = sys.getallocatedblocks() > 0
C_HEAP_COUNTED = _malloc_in_use() > 0
uncounted_blocks = pytest.mark.skipif(
    not PYTHON_BLOCKS_COUNTED, reason="Python's allocator is replaced: blocks are not counted")
uncounted_c_heap = pytest.mark.skipif(
    not C_HEAP_COUNTED, reason="the C library's allocator is replaced: its heap is not counted")


def heap_growth(call, times):
    """How much the C heap grows over `times` calls, after a warm-up."""
    for _ in range(100):
        call()
    before = c_heap_in_use()
    for _ in range(times):
        call()
    return c_heap_in_use() - before


def failing(exc, fn, *args, **kwargs):
    """A call that must raise exc, for repeating many times."""
    def call():
        try:
            fn(*args, **kwargs)
        except exc:
            return
        raise AssertionError(f"{fn.__name__} did not raise")
    return call


def missing(why):
    """Skips a test whose tool is not installed; under CI (CI=true), where
    the Makefile installs every tool, fails it instead."""
    if os.environ.get("CI") == "true":
        pytest.fail(why)
    pytest.skip(why)
