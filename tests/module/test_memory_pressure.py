"""Calls whose argument, result or bridge buffer does not fit in the memory
left: each raises MemoryError, the process lives on, nothing of the failed
call stays allocated, and the next call works.  Each case runs in a child
process under an address-space limit just above what it holds already, so
that the module's own copy of a large argument cannot be had."""
import json
import subprocess
import sys
import textwrap

import pytest

import child_env
from support import C_HEAP_COUNTED, PYTHON_BLOCKS_COUNTED, STAGE

# The argument's size: far above what a call needs besides its copy, so
# that a leaked copy would stand out from the heap's noise.
SIZE = 64 << 20

CHILD = textwrap.dedent("""
    import gc, io, json, sys
    import _zorvane as z
    from memory_limits import address_space_limit
    from support import c_heap_in_use

    SIZE = int(sys.argv[1])
    # Made before any limit: only the module's copies must not fit.
    big_str = "x" * SIZE
    many_strs = [""] * (SIZE // 8)  # a list of SIZE bytes of pointers
    many_ints = [0] * (SIZE // 4)  # SIZE bytes of C ints
    some_ints = [0] * (1 << 19)  # 2 MiB of C ints
    io_data = z.zrv_io_data_new()
    mdl = z.zrv_model_new(None)
    aln = z.zrv_alignment_new(None)

    class Whole:
        # Every read returns the whole of its data, whatever it was asked.
        def __init__(self, data):
            self.data = data
        def read(self, n=-1):
            return self.data
        def readline(self, n=-1):
            return self.data
        def write(self, b):
            return len(b)

    class Raw(Whole, io.RawIOBase):
        pass

    class Text(Whole, io.TextIOBase):
        pass

    binary_file = z.zrv_file_open_python(Raw(b"y" * SIZE))
    text_file = z.zrv_file_open_python(Text("y" * SIZE))
    # a line longer than the core's line buffer, which the bridge grows
    long_line = z.zrv_file_open_python(Text(big_str))
    short_line = z.zrv_file_open_python(Text(">P1;c\\n"))
    small_binary = z.zrv_file_open_python(Raw(b"y" * 8))
    small_text = z.zrv_file_open_python(Text("y" * 8))

    # name: (the call under the limit, the same call with a small argument[,
    # the address space left, if not half of SIZE])
    CASES = {
        "str[] item": (lambda: z.zrv_io_data_set(io_data, 0, 0, 0, 0, [big_str]),
                       lambda: z.zrv_io_data_set(io_data, 0, 0, 0, 0, ["d"])),
        "str[] list": (lambda: z.zrv_io_data_set(io_data, 0, 0, 0, 0, many_strs),
                       lambda: z.zrv_io_data_set(io_data, 0, 0, 0, 0, ["d", "e"])),
        "str[] lone str": (lambda: z.zrv_io_data_set(io_data, 0, 0, 0, 0, big_str),
                           lambda: z.zrv_io_data_set(io_data, 0, 0, 0, 0, "d")),
        "model remark": (lambda: z.zrv_model_remark_set(mdl, big_str),
                         lambda: z.zrv_model_remark_set(mdl, "remark")),
        "model header": (lambda: z.zrv_model_header_set(mdl, big_str),
                         lambda: z.zrv_model_header_set(mdl, "header")),
        "int[]": (lambda: z.zrv_alnsequence_del(aln, many_ints),
                  lambda: z.zrv_alnsequence_del(aln, [])),
        # room for the module's copy, none for the one the stand-in keeps of
        # what it was passed, which it makes in C++ and fails by throwing
        "the core out of memory": (lambda: z.zrv_alnsequence_del(aln, some_ints),
                                   lambda: z.zrv_alnsequence_del(aln, []), 3 << 20),
        "fstr[]": (lambda: z.zrv_alignment_read(aln, io_data, None, [big_str], "f", None, 0,
                                                "PIR", 0),
                   lambda: z.zrv_alignment_read(aln, io_data, None, ["c"], "f", None, 0,
                                                "PIR", 0)),
        "size buffer": (lambda: z.zrv_file_read_buffer(small_binary, SIZE),
                        lambda: z.zrv_file_read_buffer(small_binary, 4)),
        "binary read leftover": (lambda: z.zrv_file_read_buffer(binary_file, 16),
                                 lambda: z.zrv_file_read_buffer(small_binary, 4)),
        "text read leftover": (lambda: z.zrv_file_read_buffer(text_file, 16),
                               lambda: z.zrv_file_read_buffer(small_text, 4)),
        "core's line buffer": (
            lambda: z.zrv_alignment_read(aln, io_data, None, ["c"], "f", long_line, 0, "PIR", 0),
            lambda: z.zrv_alignment_read(aln, io_data, None, ["c"], "f", short_line, 0, "PIR",
                                         0)),
    }

    def measure():
        gc.collect()
        return c_heap_in_use(), sys.getallocatedblocks()

    def attempt(call):
        try:
            call()
            return "returned"
        except Exception as e:
            return f"{type(e).__name__}: {e}"

    for name in sys.argv[2:]:
        under_limit, small, *room = CASES[name]
        before = attempt(small)  # which also fills every cache the call fills
        heap, blocks = measure()
        with address_space_limit(room[0] if room else SIZE // 2):
            outcome = attempt(under_limit)
        after_heap, after_blocks = measure()
        print(json.dumps({"case": name, "outcome": outcome, "before": before,
                          "next": attempt(small), "heap": after_heap - heap,
                          "blocks": after_blocks - blocks}), flush=True)
""")

CASES = ["str[] item", "str[] list", "str[] lone str", "model remark", "model header", "int[]",
         "the core out of memory", "fstr[]", "size buffer", "binary read leftover",
         "text read leftover", "core's line buffer"]


def run_child(cases):
    env = child_env.child_environment(
        PYTHONPATH=f"{STAGE}:{child_env.ROOT / 'tests'}")
    proc = subprocess.run([sys.executable, "-c", CHILD, str(SIZE), *cases], env=env,
                          capture_output=True, text=True, timeout=300)
    assert proc.returncode == 0, f"the child ended with {proc.returncode}:\n{proc.stderr}"
    return [json.loads(line) for line in proc.stdout.splitlines()]


@pytest.mark.skipif(not C_HEAP_COUNTED, reason="the address-space limit needs the C "
                    "library's allocator: the sanitizers' reserves its shadow up front")
def test_memory_pressure_raises_memory_error_and_leaks_nothing():
    results = run_child(CASES)
    assert [r["case"] for r in results] == CASES
    for r in results:
        # The next call does what the same call did before.
        assert (r["outcome"], r["next"]) == ("MemoryError: ", r["before"]), r
        # A copy of the argument left behind would be SIZE bytes or more.
        assert r["heap"] < SIZE // 64, r
        if PYTHON_BLOCKS_COUNTED:
            assert r["blocks"] <= 8, r
