import ctypes
import pathlib
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[1]
STAGE = ROOT / "build" / "dev" / "stage" / "lib" / "python"
sys.path.insert(0, str(STAGE))

import _zorvane  # noqa: E402


def _core():
    """The core library the module loaded, for its test-control hooks."""
    lib = ctypes.CDLL("libzorvane.so.11", mode=ctypes.RTLD_NOLOAD | ctypes.RTLD_GLOBAL)
    lib.zrvdev_call_count.restype = ctypes.c_long
    lib.zrvdev_call_count.argtypes = [ctypes.c_char_p]
    lib.zrvdev_fail_next.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p]
    lib.zrvdev_fail_next_foreign.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    lib.zrvdev_set_out_strings.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p]
    lib.zrvdev_fill_outputs.argtypes = [ctypes.c_char_p, ctypes.c_int]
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

    def calls(self, fn):
        return self.lib.zrvdev_call_count(self._b(fn))

    def fail_next(self, fn, code, message):
        self.lib.zrvdev_fail_next(self._b(fn), code, self._b(message))

    def fail_next_foreign(self, fn, message):
        self.lib.zrvdev_fail_next_foreign(self._b(fn), self._b(message))

    def set_out_strings(self, fn, first, second=None):
        self.lib.zrvdev_set_out_strings(self._b(fn), self._b(first), self._b(second))

    def fill_outputs(self, fn, on=True):
        self.lib.zrvdev_fill_outputs(self._b(fn), int(on))


@pytest.fixture
def core():
    c = Core(_core())
    c.reset()
    yield c
    c.reset()


@pytest.fixture
def z():
    return _zorvane
