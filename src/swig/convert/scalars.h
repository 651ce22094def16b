// Scalars and strings between Python and C.  Each conversion returns 0 or a
// negative conversion code and leaves no Python error of its own behind,
// except where it says so.
#ifndef ZRV_CONVERT_SCALARS_H
#define ZRV_CONVERT_SCALARS_H

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "../runtime/errors.h"
#include "../runtime/pycompat.h"

// The range checks a value passes before it is narrowed for the core.
inline bool fits_int(long v) { return v >= INT_MIN && v <= INT_MAX; }
// Infinities and NaN narrow to themselves; finite values beyond the largest
// float do not narrow at all.
inline bool fits_float(double v) { return std::fabs(v) <= FLT_MAX || !std::isfinite(v); }

// Read in place where the interpreter's layout allows (pycompat.h).
using zrv::compat::small_int;

// The strict UTF-8 form of a str, held by the str itself (valid while it
// lives; NUL-terminated).  False with the encoder's error pending.
inline bool utf8_of(PyObject *str, std::string_view &text) {
  if (zrv::compat::held_utf8(str, text)) return true;
  Py_ssize_t n;
  const char *p = PyUnicode_AsUTF8AndSize(str, &n);
  if (!p) return false;
  text = std::string_view(p, size_t(n));
  return true;
}

// The common values, read without a call (inline in every row's
// conversion step): an int the interpreter holds in one digit, an exact
// float (for a float, one in range).  False leaves the value to the
// SWIG_AsVal_ conversion of its type, which gives these values the same
// result.
[[gnu::always_inline]] inline bool quick_value(PyObject *obj, int *val) {
  return PyLong_CheckExact(obj) && small_int(obj, val);
}
[[gnu::always_inline]] inline bool quick_value(PyObject *obj, double *val) {
  if (!PyFloat_CheckExact(obj)) return false;
  *val = PyFloat_AS_DOUBLE(obj);
  return true;
}
[[gnu::always_inline]] inline bool quick_value(PyObject *obj, float *val) {
  if (!PyFloat_CheckExact(obj) || !fits_float(PyFloat_AS_DOUBLE(obj))) return false;
  *val = static_cast<float>(PyFloat_AS_DOUBLE(obj));
  return true;
}

inline int SWIG_AsVal_long(PyObject *obj, long *val) {
  if (!PyLong_Check(obj)) return SWIG_TypeError;
  int overflow = 0;
  long v = PyLong_AsLongAndOverflow(obj, &overflow);
  if (overflow) return SWIG_OverflowError;
  if (v == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    return SWIG_OverflowError;
  }
  *val = v;
  return 0;
}

inline int SWIG_AsVal_int(PyObject *obj, int *val) {
  if (PyLong_Check(obj) && small_int(obj, val)) return 0;
  long v;
  int res = SWIG_AsVal_long(obj, &v);
  if (res < 0) return res;
  if (!fits_int(v)) return SWIG_OverflowError;
  *val = static_cast<int>(v);
  return 0;
}

inline int SWIG_AsVal_double(PyObject *obj, double *val) {
  if (PyFloat_Check(obj)) {
    *val = PyFloat_AS_DOUBLE(obj);
    return 0;
  }
  if (PyLong_Check(obj)) {
    if (int small; small_int(obj, &small)) {
      *val = small;
      return 0;
    }
    int overflow = 0;
    long v = PyLong_AsLongAndOverflow(obj, &overflow);
    if (!overflow) {
      *val = static_cast<double>(v);
      return 0;
    }
    // Beyond a C long: the nearest double, unless even that overflows.
    double d = PyLong_AsDouble(obj);
    if (d == -1.0 && PyErr_Occurred()) {
      PyErr_Clear();
      return SWIG_OverflowError;
    }
    *val = d;
    return 0;
  }
  return SWIG_TypeError;
}

inline int SWIG_AsVal_float(PyObject *obj, float *val) {
  double v;
  int res = SWIG_AsVal_double(obj, &v);
  if (res < 0) return res;
  if (!fits_float(v)) return SWIG_OverflowError;
  *val = static_cast<float>(v);
  return 0;
}

// size_t: negative values overflow, anything else that does not fit is the
// wrong type.  The sign is read from the int itself: a comparison could
// run a subclass's Python code.
inline int SWIG_AsVal_size_t(PyObject *obj, size_t *val) {
  if (!PyLong_Check(obj)) return SWIG_TypeError;
  if (int small; small_int(obj, &small)) {
    if (small < 0) return SWIG_OverflowError;
    *val = static_cast<size_t>(small);
    return 0;
  }
  int overflow = 0;
  long long signed_value = PyLong_AsLongLongAndOverflow(obj, &overflow);
  if (overflow < 0 || (overflow == 0 && signed_value < 0)) return SWIG_OverflowError;
  unsigned long long v = PyLong_AsUnsignedLongLong(obj);
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    PyErr_Clear();
    return SWIG_TypeError;
  }
  *val = static_cast<size_t>(v);
  return 0;
}

swig_type_info *SWIG_pchar_descriptor();

// A str becomes a malloc'd UTF-8 copy (alloc SWIG_NEWOBJ); None and char *
// handles pass their pointer (alloc 0).  A str that cannot be encoded fails
// with the encoder's error pending and returns SWIG_ERROR, as does an object
// whose "this" look-up raised an error that must stand; any other object
// returns SWIG_TypeError with nothing pending.
int SWIG_AsCharPtrAndSize(PyObject *obj, char **cptr, size_t *psize, int *alloc);

// A C string result: NULL gives None; text comes back with undecodable bytes
// escaped; a string too long for a Python str becomes a char * handle.
PyObject *SWIG_FromCharPtr(const char *cptr);

// A string handed over through a char ** slot: strict UTF-8.
PyObject *string_from_output(const char *cptr);

// Combines one output value into the result; takes over the value.
PyObject *SWIG_Python_AppendOutput(PyObject *result, PyObject *obj);

#endif
