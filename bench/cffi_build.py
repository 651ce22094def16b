"""The cffi references' declarations, and the C source of the API-mode
module (written to the path given; the bench build compiles it):

    python bench/cffi_build.py OUT.c
"""
import sys

import cffi

CDEF = """
struct zrv_libraries;
int zrv_libraries_rand_seed_get(const struct zrv_libraries *libs);
void zrv_random_perturb(struct zrv_libraries *libs, int n);
"""


def ffi_for_api():
    ffi = cffi.FFI()
    ffi.cdef(CDEF)
    ffi.set_source("_zrvbench_cffi", '#include "zrv_startup.h"')
    return ffi


def ffi_for_abi(library):
    ffi = cffi.FFI()
    ffi.cdef(CDEF)
    return ffi, ffi.dlopen(library)


if __name__ == "__main__":
    ffi_for_api().emit_c_code(sys.argv[1])
