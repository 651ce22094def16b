"""How many times the C library allocates during one call of each sequence
conversion, ours and the floor's (whose one pass makes exactly one buffer),
at 10, 1,000 and 1,000,000 items.  Both call the same core function, so
equal counts mean ours too makes exactly one allocation; the sizes show it.
Run by bench/run.py under LD_PRELOAD of the counting library; exits 1 if a
count differs.
"""
import ctypes
import os
import sys

import run  # noqa: F401  (puts the modules on the path)

import _zorvane as z  # noqa: E402
import _zrvbench_floor as floor  # noqa: E402

counter = ctypes.CDLL(os.environ["LD_PRELOAD"])
counter.zrvbench_count_stop.restype = ctypes.c_long
counter.zrvbench_count_size.restype = ctypes.c_size_t
counter.zrvbench_count_size.argtypes = [ctypes.c_long]


def allocations(fn, *args):
    fn(*args)  # the first call may grow the core's own records
    counter.zrvbench_count_start()
    fn(*args)
    n = counter.zrvbench_count_stop()
    return n, [counter.zrvbench_count_size(i) for i in range(min(n, 4))]


def main():
    libs = z.zrv_libraries_new(None)
    floor.learn(libs, z.ZorvaneError)
    print(f"{'conversion':30} {'items':>9} {'ours':>5} {'floor':>6}  sizes (bytes) of ours")
    differ = 0
    for kind, ours, ref, make in (
            ("int[] from a list", lambda s: z.zrv_selection_unbuild(None, s),
             lambda s: floor.int_array(None, s), lambda n: list(range(n))),
            ("int[] from a tuple", lambda s: z.zrv_selection_unbuild(None, s),
             lambda s: floor.int_array(None, s), lambda n: tuple(range(n))),
            ("float[] from a list", lambda s: z.zrv_restraints_top_add(None, s, []),
             lambda s: floor.fstr_array(None, s, []), lambda n: [float(i) for i in range(n)]),
            ("fstr[] of ASCII codes", lambda s: z.zrv_restraints_top_add(None, [], s),
             lambda s: floor.fstr_array(None, [], s), lambda n: [f"{i:05d}ABCD" for i in range(n)]),
            ("fstr[] of non-ASCII codes", lambda s: z.zrv_restraints_top_add(None, [], s),
             lambda s: floor.fstr_array(None, [], s), lambda n: [f"{i:05d}ÅBÇΔ" for i in range(n)])):
        for n in (10, 1000, 1_000_000):
            seq = make(n)
            mine, sizes = allocations(ours, seq)
            theirs, _ = allocations(ref, seq)
            differ += mine != theirs
            print(f"{kind:30} {n:9,} {mine:5} {theirs:6}  {', '.join(map(str, sizes))}"
                  f"{'' if mine == theirs else '   DIFFERENT'}")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
