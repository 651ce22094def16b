"""A short tour of _zorvane: start the core, look at a handle, and see a core
failure arrive as a Python exception."""
import pathlib
import sys

try:
    import _zorvane as z
except ImportError:  # run from a source tree after `make`
    sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]
                           / "build" / "dev" / "stage" / "lib" / "python"))
    import _zorvane as z

z.zrv_start()
print("core version:", z.zrv_short_version_get())
print("long version:", z.zrv_long_version_get())

libs = z.zrv_libraries_new(None)
print("a handle:    ", libs)
print("  its address", hex(int(libs)), "- owned by Python?", libs.own())
z.zrv_libraries_rand_seed_set(libs, 1234)
print("random numbers from seed 1234:",
      [round(z.zrv_random_number(libs), 6) for _ in range(3)])

try:
    z.zrv_fullfn("no-such-file.pdb", ["."], ["", ".gz"])
except IOError as e:
    print("the core failed, Python sees", type(e).__name__ + ":", e)

try:
    z.zrv_libraries_rand_seed_set(libs, "seven")
except TypeError as e:
    print("a bad argument is refused before the core runs:", e)

z.zrv_libraries_free(libs)
z.zrv_end()
