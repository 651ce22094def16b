# cython: language_level=3
# The Cython reference: the one-handle call, handle + int and an int[]
# input, written as a Cython user would, with the module's checks and
# messages (the handle check and the argument errors are the floors' own,
# floor_pieces.h).
from cpython.object cimport PyObject
from libc.limits cimport INT_MAX, INT_MIN
from libc.stdlib cimport free, malloc

cdef extern from "floor_pieces.h":
    ctypedef struct descriptor:
        pass
    int to_pointer(object o, const char *mangled, descriptor **seen, void **p)
    int to_int(object o, int *v)
    PyObject *argument_error(PyObject *cls, const char *fn, int pos, const char *ctype,
                             const char *kw, int pypos, object given)
    void learn_pieces(object h, object error_class)
    object raise_noted(object cls, const char *msg, const char *kw, int pypos, object given)

cdef extern from "zrv_startup.h":
    struct zrv_libraries:
        pass
    int zrv_libraries_rand_seed_get(const zrv_libraries *libs)
    void zrv_random_perturb(zrv_libraries *libs, int n)

cdef extern from "zrv_selection.h":
    struct zrv_model:
        pass
    void zrv_selection_unbuild(zrv_model *mdl, const int *sel1, int sel1_len)

cdef extern from "Python.h":
    PyObject *PyExc_TypeError
    PyObject *PyExc_OverflowError
    PyObject *PyErr_Occurred()


cdef descriptor *seed_seen = NULL
cdef descriptor *perturb_seen = NULL
cdef descriptor *unbuild_seen = NULL


cdef int refuse(PyObject *cls, const char *fn, int pos, const char *ctype, const char *kw,
                int pypos, object given) except -1:
    argument_error(cls, fn, pos, ctype, kw, pypos, given)
    return -1


cdef inline int raised() except -1:
    # A log callback may raise while the core call succeeds.
    if PyErr_Occurred() != NULL:
        return -1
    return 0


def learn(h, error_class):
    learn_pieces(h, error_class)


def seed(libs):
    cdef void *p
    if to_pointer(libs, b"_p_zrv_libraries", &seed_seen, &p) < 0:
        refuse(PyExc_TypeError, b"zrv_libraries_rand_seed_get", 1,
               b"struct zrv_libraries const *", b"libs", 1, libs)
    cdef int s = zrv_libraries_rand_seed_get(<const zrv_libraries *>p)
    raised()
    return s


def perturb(libs, n):
    cdef void *p
    cdef int v, r
    if to_pointer(libs, b"_p_zrv_libraries", &perturb_seen, &p) < 0:
        refuse(PyExc_TypeError, b"zrv_random_perturb", 1, b"struct zrv_libraries *", b"libs",
               1, libs)
    r = to_int(n, &v)
    if r < 0:
        refuse(PyExc_TypeError if r == -5 else PyExc_OverflowError, b"zrv_random_perturb", 2,
               b"int", b"n", 2, n)
    zrv_random_perturb(<zrv_libraries *>p, v)
    raised()


def int_array(mdl, sel1):
    cdef void *p
    cdef Py_ssize_t i, n
    cdef long v
    if to_pointer(mdl, b"_p_zrv_model", &unbuild_seen, &p) < 0:
        refuse(PyExc_TypeError, b"zrv_selection_unbuild", 1, b"struct zrv_model *", b"mdl", 1,
               mdl)
    if not isinstance(sel1, (list, tuple)):
        if isinstance(sel1, int):
            sel1 = (sel1,)  # a lone item
        elif isinstance(sel1, (str, bytes)) or not hasattr(type(sel1), "__getitem__"):
            raise_noted(ValueError, b"Expected a sequence for sel1", b"sel1", 2, sel1)
    n = len(sel1)
    if n > INT_MAX:
        raise_noted(ValueError, b"Length of sequence for sel1 exceeds maximum size", b"sel1", 2,
                    sel1)
    cdef int *buf = <int *>malloc(sizeof(int) * (n if n > 0 else 1))
    if buf == NULL:
        raise MemoryError()
    try:
        for i in range(n):
            item = sel1[i]
            if not isinstance(item, int):
                raise_noted(ValueError, f"sel1[{i}] must be an integer".encode(), b"sel1", 2,
                            sel1)
            try:
                v = item
            except OverflowError:
                v = <long>INT_MAX + 1
            if v < INT_MIN or v > INT_MAX:
                raise_noted(OverflowError,
                            f"sel1[{i}] is outside the range of a 32-bit integer".encode(),
                            b"sel1", 2, sel1)
            buf[i] = <int>v
        zrv_selection_unbuild(<zrv_model *>p, buf, <int>n)
    finally:
        free(buf)
    raised()
