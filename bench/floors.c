/* The floors: hand-written wrappers of the same core functions as the
 * module's rows, each doing the least work that gives the same result (the
 * same core call, the same Python result, the same exception and message
 * where the call fails).  One set per calling convention: METH_VARARGS |
 * METH_KEYWORDS through the interpreter's parser, the same unpacking its
 * tuple by hand, and METH_FASTCALL | METH_KEYWORDS. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <float.h>
#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "zrv_arrays.h"
#include "zrv_error.h"
#include "zrv_model.h"
#include "zrv_restraints.h"
#include "zrv_selection.h"
#include "zrv_startup.h"
#include "zrv_types.h"
#include "zrv_user_terms.h"

#include "floor_pieces.h"

#define INT(obj, var, fn, pos, ctype, kw, pypos)                                        \
  do {                                                                                  \
    int r_ = to_int(obj, &var);                                                         \
    if (r_ < 0)                                                                         \
      return argument_error(r_ == -5 ? PyExc_TypeError : PyExc_OverflowError, fn, pos, \
                            ctype, kw, pypos, obj);                                     \
  } while (0)

/* Infinities and NaN pass; finite values beyond the largest float do not. */
static inline int fits_float(double d) { return fabs(d) <= FLT_MAX || !isfinite(d); }

static inline int to_float(PyObject *o, float *v) {
  double d;
  long l;
  if (PyFloat_Check(o))
    d = PyFloat_AS_DOUBLE(o);
  else if (!PyLong_Check(o))
    return -5;
  else if (compact_int(o, &l))
    d = (double)l;
  else if ((d = PyLong_AsDouble(o)) == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    return -7;
  }
  if (!fits_float(d)) return -7;
  *v = (float)d;
  return 0;
}

#define FLOAT(obj, var, fn, pos, kw, pypos)                                             \
  do {                                                                                  \
    int r_ = to_float(obj, &var);                                                       \
    if (r_ < 0)                                                                         \
      return argument_error(r_ == -5 ? PyExc_TypeError : PyExc_OverflowError, fn, pos, \
                            "float", kw, pypos, obj);                                   \
  } while (0)

/* The UTF-8 of a str, held by it: its own text when compact ASCII, else the
 * copy an earlier encoding left on it, else encoded now (and so left on it);
 * each str is encoded at most once.  NULL with the encoder's error set. */
static inline const char *utf8_of(PyObject *s, Py_ssize_t *n) {
  if (PyUnicode_IS_COMPACT_ASCII(s)) {
    *n = PyUnicode_GET_LENGTH(s);
    return (const char *)PyUnicode_DATA(s);
  }
  const PyCompactUnicodeObject *u = (const PyCompactUnicodeObject *)s;
  if (u->utf8) {
    *n = u->utf8_length;
    return u->utf8;
  }
  return PyUnicode_AsUTF8AndSize(s, n);
}

/* The text of a str, borrowed from it: the core copies what it keeps. */
#define STR(obj, var, fn, pos, kw, pypos)                                                  \
  do {                                                                            \
    Py_ssize_t n_;                                                                \
    if (obj == Py_None)                                                           \
      var = NULL;                                                                 \
    else if (!PyUnicode_Check(obj))                                               \
      return argument_error(PyExc_TypeError, fn, pos, "char const *", kw, pypos, obj); \
    else if (!(var = utf8_of(obj, &n_)))                                          \
      return NULL;                                                                \
  } while (0)

/* Any core call may log, and a log callback in Python may raise while the
 * call itself succeeds: its exception is then what the caller sees. */
#define RAISED() (PyErr_Occurred() != NULL)

static PyObject *core_error(void) {
  GError *err = zrv_error_get();
  if (!err) {
    PyErr_SetString(zorvane_error, "no error information");
    return NULL;
  }
  PyObject *cls = err->domain == zrv_error_quark() && err->code == 7 ? PyExc_ValueError
                                                                     : zorvane_error;
  PyObject *text =
      PyUnicode_DecodeUTF8(err->message, (Py_ssize_t)strlen(err->message), "surrogateescape");
  if (text) {
    PyErr_SetObject(cls, text);
    Py_DECREF(text);
  }
  g_error_free(err);
  zrv_error_clear();
  return NULL;
}

/* The arguments of a FASTCALL call given otherwise than exactly by
 * position: *objs points at them, in args when they are given by keyword
 * in parameter order (the calling code's names are nearly always the
 * interned constants, so identity decides), else in buf; false with the
 * interpreter's kind of TypeError set.  names[] holds the keywords
 * interned, made on the first call by keyword. */
static int take_keywords(PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames,
                         const char *const *keywords, PyObject **names, int n, PyObject **buf,
                         PyObject *const **objs, const char *fn) {
  Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
  if (nargs + nkw != n || nargs > n) {
    PyErr_Format(PyExc_TypeError, "%s() takes exactly %d arguments (%zd given)", fn, n,
                 nargs + nkw);
    return 0;
  }
  for (int i = 0; i < n; ++i)
    if (!names[i] && !(names[i] = PyUnicode_InternFromString(keywords[i]))) return 0;
  int in_order = 1;
  for (int i = (int)nargs; i < n && in_order; ++i)
    in_order = PyTuple_GET_ITEM(kwnames, i - nargs) == names[i];
  *objs = args;
  if (in_order) return 1;
  for (Py_ssize_t i = 0; i < nargs; ++i) buf[i] = args[i];
  for (int i = (int)nargs; i < n; ++i) {
    buf[i] = NULL;
    for (Py_ssize_t k = 0; k < nkw && !buf[i]; ++k) {
      PyObject *key = PyTuple_GET_ITEM(kwnames, k);
      if (key == names[i] || (PyUnicode_CheckExact(key) && PyUnicode_Compare(key, names[i]) == 0))
        buf[i] = args[nargs + k];
    }
    if (!buf[i]) {
      PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s'", fn, keywords[i]);
      return 0;
    }
  }
  *objs = buf;
  return 1;
}

/* A function's keywords, as text and interned. */
#define KEYWORDS(name, ...)                                 \
  static const char *const name##_keywords[] = {__VA_ARGS__}; \
  static PyObject *name##_names[sizeof(name##_keywords) / sizeof(char *)]
/* Every floor's common call, exactly its arguments by position, is one
 * compare; objs then points into the interpreter's array. */
#define TAKE(name, n, buf, objs, fn)                                          \
  ((!kwnames && nargs == (n)) ? ((objs) = args, 1)                            \
                              : take_keywords(args, nargs, kwnames, name##_keywords, \
                                              name##_names, n, buf, &(objs), fn))

/* ---- one handle, int result -------------------------------------------- */

#define SEED "zrv_libraries_rand_seed_get"
#define LIBS_CONST "struct zrv_libraries const *"

static PyObject *seed_call(PyObject *o) {
  const struct zrv_libraries *libs;
  HANDLE(o, "_p_zrv_libraries", libs, SEED, 1, LIBS_CONST, "libs", 1);
  int seed = zrv_libraries_rand_seed_get(libs);
  return RAISED() ? NULL : PyLong_FromLong(seed);
}

static PyObject *seed_parser(PyObject *self, PyObject *args, PyObject *kwargs) {
  static char *kwlist[] = {"libs", NULL};
  PyObject *o;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O:" SEED, kwlist, &o)) return NULL;
  return seed_call(o);
}

static PyObject *seed_by_hand(PyObject *self, PyObject *args, PyObject *kwargs) {
  if (PyTuple_GET_SIZE(args) == 1 && !kwargs) return seed_call(PyTuple_GET_ITEM(args, 0));
  return seed_parser(self, args, kwargs);
}

KEYWORDS(seed, "libs");

static PyObject *seed_fast(PyObject *self, PyObject *const *args, Py_ssize_t nargs,
                           PyObject *kwnames) {
  PyObject *buf[1], *const *objs;
  if (!TAKE(seed, 1, buf, objs, SEED)) return NULL;
  return seed_call(objs[0]);
}

/* ---- handle and int; a field; an element -------------------------------- */

KEYWORDS(perturb, "libs", "n");

static PyObject *perturb_fast(PyObject *self, PyObject *const *args, Py_ssize_t nargs,
                              PyObject *kwnames) {
  PyObject *buf[2], *const *objs;
  if (!TAKE(perturb, 2, buf, objs, "zrv_random_perturb"))
    return NULL;
  struct zrv_libraries *libs;
  int n;
  HANDLE(objs[0], "_p_zrv_libraries", libs, "zrv_random_perturb", 1, "struct zrv_libraries *", "libs", 1);
  INT(objs[1], n, "zrv_random_perturb", 2, "int", "n", 2);
  zrv_random_perturb(libs, n);
  if (RAISED()) return NULL;
  Py_RETURN_NONE;
}

static PyObject *natm_get(PyObject *self, PyObject *const *args, Py_ssize_t nargs,
                         PyObject *kwnames) {
  if (nargs != 1 || kwnames) {
    PyErr_SetString(PyExc_TypeError, "zrv_coordinates_natm_get() takes exactly 1 argument");
    return NULL;
  }
  struct zrv_coordinates *cd;
  HANDLE(args[0], "_p_zrv_coordinates", cd, "zrv_coordinates_natm_get", 1,
         "struct zrv_coordinates *", "self", 1);
  if (!cd) {
    PyErr_SetString(PyExc_ValueError, "zrv_coordinates_natm_get: the record is NULL");
    return NULL;
  }
  return PyLong_FromLong(cd->natm);
}

KEYWORDS(int1, "ptarr", "indx");

static PyObject *int1_get(PyObject *self, PyObject *const *args, Py_ssize_t nargs,
                          PyObject *kwnames) {
  PyObject *buf[2], *const *objs;
  if (!TAKE(int1, 2, buf, objs, "zrv_int1_get")) return NULL;
  const struct zrv_int1_array *a;
  int i;
  HANDLE(objs[0], "_p_zrv_int1_array", a, "zrv_int1_get", 1, "struct zrv_int1_array const *", "ptarr", 1);
  INT(objs[1], i, "zrv_int1_get", 2, "int", "indx", 2);
  int v = zrv_int1_get(a, i);
  return RAISED() ? NULL : PyLong_FromLong(v);
}

/* ---- a wide row: three handles, two strings, nine numbers --------------- */

#define CAVITY "zrv_volume_cavity"
KEYWORDS(cavity,
    "mdl", "edat", "libs", "file", "output", "grid_unit", "number_of_steps",
    "probe_radius", "rcutp", "rcutl", "vmin", "rlink", "orient", "accuracy_border");

static PyObject *cavity_fast(PyObject *self, PyObject *const *args, Py_ssize_t nargs,
                             PyObject *kwnames) {
  PyObject *buf[14], *const *o;
  if (!TAKE(cavity, 14, buf, o, CAVITY)) return NULL;
  struct zrv_model *mdl;
  const struct zrv_energy_data *edat;
  const struct zrv_libraries *libs;
  const char *file, *output;
  float grid_unit, probe_radius, rcutp, rcutl, vmin, rlink;
  int steps, orient, border, ierr;
  HANDLE(o[0], "_p_zrv_model", mdl, CAVITY, 1, "struct zrv_model *", "mdl", 1);
  HANDLE(o[1], "_p_zrv_energy_data", edat, CAVITY, 2, "struct zrv_energy_data const *", "edat", 2);
  HANDLE(o[2], "_p_zrv_libraries", libs, CAVITY, 3, LIBS_CONST, "libs", 3);
  STR(o[3], file, CAVITY, 4, "file", 4);
  STR(o[4], output, CAVITY, 5, "output", 5);
  FLOAT(o[5], grid_unit, CAVITY, 6, "grid_unit", 6);
  INT(o[6], steps, CAVITY, 7, "int", "number_of_steps", 7);
  FLOAT(o[7], probe_radius, CAVITY, 8, "probe_radius", 8);
  FLOAT(o[8], rcutp, CAVITY, 9, "rcutp", 9);
  FLOAT(o[9], rcutl, CAVITY, 10, "rcutl", 10);
  FLOAT(o[10], vmin, CAVITY, 11, "vmin", 11);
  FLOAT(o[11], rlink, CAVITY, 12, "rlink", 12);
  INT(o[12], orient, CAVITY, 13, "gboolean", "orient", 13);
  INT(o[13], border, CAVITY, 14, "gboolean", "accuracy_border", 14);
  zrv_volume_cavity(mdl, edat, libs, file, output, grid_unit, steps, probe_radius, rcutp, rcutl,
                    vmin, rlink, orient, border, &ierr);
  if (ierr) return core_error();
  if (RAISED()) return NULL;
  Py_RETURN_NONE;
}

/* ---- a core error --------------------------------------------------------- */

KEYWORDS(dendrogram, "matrix_file", "cluster_cut");

static PyObject *dendrogram_fast(PyObject *self, PyObject *const *args, Py_ssize_t nargs,
                                 PyObject *kwnames) {
  PyObject *buf[2], *const *o;
  if (!TAKE(dendrogram, 2, buf, o, "zrv_dendrogram"))
    return NULL;
  const char *file;
  float cut;
  int ierr;
  STR(o[0], file, "zrv_dendrogram", 1, "matrix_file", 1);
  FLOAT(o[1], cut, "zrv_dendrogram", 2, "cluster_cut", 2);
  zrv_dendrogram(file, cut, &ierr);
  if (ierr) return core_error();
  if (RAISED()) return NULL;
  Py_RETURN_NONE;
}

/* ---- sequences: one pass into one buffer --------------------------------- */

static int float_item(PyObject *o, float *dst, const char *name, Py_ssize_t i) {
  if (!PyNumber_Check(o)) {
    PyErr_Format(PyExc_ValueError, "%s[%d] must be a number", name, (int)i);
    return 0;
  }
  double d = PyFloat_AsDouble(o);
  if (d == -1.0 && PyErr_Occurred()) {
    if (!PyErr_ExceptionMatches(PyExc_OverflowError)) return 0;
    PyErr_Clear();
    d = HUGE_VAL;
  }
  if (!fits_float(d)) {
    PyErr_Format(PyExc_OverflowError, "%s[%d] is outside the range of a 32-bit float", name,
                 (int)i);
    return 0;
  }
  *dst = (float)d;
  return 1;
}

/* The items of seq as ints or floats in one malloc'd buffer (at least one
 * element), their count in *n.  Exact ints of one digit and exact floats
 * are read inline; any other item takes the call above. */
static void *numbers(PyObject *seq, int is_float, const char *name, int *n) {
  if (!PyList_CheckExact(seq) && !PyTuple_CheckExact(seq) && !PySequence_Check(seq)) {
    PyErr_Format(PyExc_ValueError, "Expected a sequence for %s", name);
    return NULL;
  }
  PyObject *fast = PySequence_Fast(seq, "Expected a sequence");
  if (!fast) return NULL;
  Py_ssize_t len = PySequence_Fast_GET_SIZE(fast);
  PyObject **items = PySequence_Fast_ITEMS(fast);
  void *buf = malloc(4 * (size_t)(len > 0 ? len : 1));
  if (!buf) {
    Py_DECREF(fast);
    return PyErr_NoMemory();
  }
  PyObject **item = items, **end = items + len;
  /* The common items first, in a loop that calls nothing, then from the
   * first other one on, each item as it comes. */
  if (is_float) {
    float *f = buf;
    for (; item != end; ++item, ++f) {
      long l;
      if (PyFloat_CheckExact(*item) && fits_float(PyFloat_AS_DOUBLE(*item)))
        *f = (float)PyFloat_AS_DOUBLE(*item);
      else if (PyLong_CheckExact(*item) && compact_int(*item, &l))
        *f = (float)l;
      else
        break;
    }
    for (; item != end; ++item, ++f) {
      long l;
      if (PyFloat_CheckExact(*item) && fits_float(PyFloat_AS_DOUBLE(*item)))
        *f = (float)PyFloat_AS_DOUBLE(*item);
      else if (PyLong_CheckExact(*item) && compact_int(*item, &l))
        *f = (float)l;
      else if (!float_item(*item, f, name, item - items))
        break;
    }
  } else {
    int *v = buf;
    for (long l; item != end && PyLong_CheckExact(*item) && compact_int(*item, &l); ++item, ++v)
      *v = (int)l;
    for (; item != end; ++item, ++v) {
      long l;
      if (PyLong_CheckExact(*item) && compact_int(*item, &l))
        *v = (int)l;
      else if (!int_item(*item, v, name, item - items))
        break;
    }
  }
  Py_DECREF(fast);
  if (item != end) {
    free(buf);
    return NULL;
  }
  *n = (int)len;
  return buf;
}

static PyObject *int_array(PyObject *self, PyObject *const *args, Py_ssize_t nargs) {
  int n;
  struct zrv_model *mdl;
  HANDLE(args[0], "_p_zrv_model", mdl, "zrv_selection_unbuild", 1, "struct zrv_model *", "mdl", 1);
  int *a = numbers(args[1], 0, "sel1", &n);
  if (!a) return NULL;
  zrv_selection_unbuild(mdl, a, n);
  free(a);
  if (RAISED()) return NULL;
  Py_RETURN_NONE;
}

/* The model of args[0], the numbers of args[1], then the strings of args[2]
 * as one blank-padded block: measure, then copy, each str encoded at most
 * once (the second pass reads what the first left on it). */
static PyObject *fstr_array(PyObject *self, PyObject *const *args, Py_ssize_t nargs) {
  struct zrv_model *mdl;
  HANDLE(args[0], "_p_zrv_model", mdl, "zrv_restraints_top_add", 1, "struct zrv_model *", "mdl", 1);
  int np;
  float *params = numbers(args[1], 1, "restraint_parameters", &np);
  if (!params) return NULL;
  PyObject *fast = PySequence_Fast(args[2], "Expected a sequence");
  if (!fast) {
    free(params);
    return NULL;
  }
  Py_ssize_t len = PySequence_Fast_GET_SIZE(fast);
  PyObject **items = PySequence_Fast_ITEMS(fast);
  Py_ssize_t width = 1, n;
  for (Py_ssize_t i = 0; i < len; ++i) {
    if (!PyUnicode_Check(items[i])) {
      PyErr_Format(PyExc_ValueError, "atom_ids[%d] must be a string", (int)i);
      Py_DECREF(fast);
      free(params);
      return NULL;
    }
    if (!utf8_of(items[i], &n)) {
      Py_DECREF(fast);
      free(params);
      return NULL;
    }
    if (n > width) width = n;
  }
  size_t total = (size_t)width * (size_t)(len > 0 ? len : 1);
  char *block = malloc(total);
  memset(block, ' ', total);
  for (Py_ssize_t i = 0; i < len; ++i) {
    const char *t = utf8_of(items[i], &n);
    memcpy(block + i * width, t, strnlen(t, (size_t)n));
  }
  Py_DECREF(fast);
  int ierr;
  zrv_restraints_top_add(mdl, params, np, block, (int)width, (int)len, &ierr);
  free(block);
  free(params);
  if (ierr) return core_error();
  if (RAISED()) return NULL;
  Py_RETURN_NONE;
}

/* ---- output tuples: a C loop over the core's array ------------------------ */

static PyObject *int_tuple(const int *a, int n) {
  PyObject *t = PyTuple_New(n);
  for (int i = 0; t && i < n; ++i) {
    PyObject *v = PyLong_FromLong(a[i]);
    if (!v) Py_CLEAR(t);
    else PyTuple_SET_ITEM(t, i, v);
  }
  return t;
}

static PyObject *float_tuple(const float *a, int n) {
  PyObject *t = PyTuple_New(n);
  for (int i = 0; t && i < n; ++i) {
    PyObject *v = PyFloat_FromDouble(a[i]);
    if (!v) Py_CLEAR(t);
    else PyTuple_SET_ITEM(t, i, v);
  }
  return t;
}

static PyObject *selection_all(PyObject *self, PyObject *const *args, Py_ssize_t nargs) {
  const struct zrv_model *mdl;
  HANDLE(args[0], "_p_zrv_model", mdl, "zrv_selection_all", 1, "struct zrv_model const *", "mdl", 1);
  int *arr = NULL, n = 0;
  zrv_selection_all(mdl, &arr, &n);
  PyObject *t = RAISED() ? NULL : int_tuple(arr, arr ? n : 0);
  free(arr);
  return t;
}

/* The int[] input, three float buffers as long, the call, three tuples. */
static PyObject *feature_deriv(PyObject *self, PyObject *const *args, Py_ssize_t nargs) {
  const struct zrv_model *mdl;
  HANDLE(args[0], "_p_zrv_model", mdl, "zrv_feature_deriv", 1, "struct zrv_model const *", "mdl", 1);
  int n, iftyp, ierr = 0;
  float feat;
  int *atoms = numbers(args[1], 0, "indatm", &n);
  if (!atoms) return NULL;
  PyObject *res = NULL;
  size_t size = sizeof(float) * (size_t)(n > 0 ? n : 1);
  float *dx = malloc(size), *dy = malloc(size), *dz = malloc(size);
  if (!dx || !dy || !dz) {
    PyErr_NoMemory();
    goto done;
  }
  if (to_int(args[2], &iftyp) < 0 || to_float(args[3], &feat) < 0) {
    PyErr_SetString(PyExc_TypeError, "zrv_feature_deriv: bad arguments");
    goto done;
  }
  zrv_feature_deriv(mdl, atoms, n, iftyp, feat, dx, dy, dz, &ierr);
  if (ierr) {
    core_error();
    goto done;
  }
  if (RAISED()) goto done;
  res = PyList_New(3);
  float *d[3] = {dx, dy, dz};
  for (int k = 0; res && k < 3; ++k) {
    PyObject *t = float_tuple(d[k], n);
    if (!t) Py_CLEAR(res);
    else PyList_SET_ITEM(res, k, t);
  }
done:
  free(dx);
  free(dy);
  free(dz);
  free(atoms);
  return res;
}

/* A new list of new str objects equal to those of a list: text that has
 * never been encoded. */
static PyObject *fresh(PyObject *self, PyObject *list) {
  Py_ssize_t n = PyList_GET_SIZE(list);
  PyObject *out = PyList_New(n);
  for (Py_ssize_t i = 0; out && i < n; ++i) {
    PyObject *s = PyList_GET_ITEM(list, i);
    PyObject *c = PyUnicode_FromKindAndData(PyUnicode_KIND(s), PyUnicode_DATA(s),
                                            PyUnicode_GET_LENGTH(s));
    if (!c) Py_CLEAR(out);
    else PyList_SET_ITEM(out, i, c);
  }
  return out;
}

/* ---- calling Python from C ------------------------------------------------ */

/* Calls fn(*args) k times from C, each result read as a float: the least a
 * core-to-Python callback can cost. */
static PyObject *call_k(PyObject *self, PyObject *const *args, Py_ssize_t nargs) {
  PyObject *fn = args[0], *argv = args[1];
  long k = PyLong_AsLong(args[2]);
  float sum = 0;
  for (long i = 0; i < k; ++i) {
    PyObject *r = PyObject_Vectorcall(fn, &PyTuple_GET_ITEM(argv, 0), PyTuple_GET_SIZE(argv), NULL);
    if (!r) return NULL;
    sum += (float)PyFloat_AsDouble(r);
    Py_DECREF(r);
  }
  return PyFloat_FromDouble(sum);
}

/* A C energy term, for what the core's own loop over terms costs. */
static int c_term(void *data, const struct zrv_model *mdl, gboolean deriv, const int *atind,
                  int n_atind, float *e_term, float *dvx, float *dvy, float *dvz,
                  struct zrv_profile_data *prof, const struct zrv_energy_data *edat,
                  const struct zrv_libraries *libs) {
  *e_term = 1.0f;
  return 0;
}

static PyObject *c_term_new(PyObject *self, PyObject *args) {
  PyObject *o;
  int indx;
  if (!PyArg_ParseTuple(args, "Oi", &o, &indx)) return NULL;
  struct zrv_energy_data *edat;
  HANDLE(o, "_p_zrv_energy_data", edat, "c_term_new", 1, "struct zrv_energy_data *", "edat", 1);
  zrv_energy_term_new(edat, indx, c_term, NULL, NULL, 0.0f, 0);
  Py_RETURN_NONE;
}

/* ---- instruction counts ----------------------------------------------------- */

/* Under callgrind (started with collection off), measure_begin() turns
 * collection on and measure_end(label) turns it off and writes the counts
 * since the last dump under that label; elsewhere both do nothing. */
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define COUNTS 1
#endif

static PyObject *measure_begin(PyObject *self, PyObject *unused) {
#ifdef COUNTS
  CALLGRIND_TOGGLE_COLLECT;
#endif
  Py_RETURN_NONE;
}

static PyObject *measure_end(PyObject *self, PyObject *label) {
#ifdef COUNTS
  CALLGRIND_TOGGLE_COLLECT;
  const char *text = PyUnicode_AsUTF8(label);
  if (!text) return NULL;
  CALLGRIND_DUMP_STATS_AT(text);
#endif
  Py_RETURN_NONE;
}

/* ---- set-up ------------------------------------------------------------------ */

/* Learns the handle type from one handle of the module. */
static PyObject *learn(PyObject *self, PyObject *args) {
  PyObject *h, *error_class;
  if (!PyArg_ParseTuple(args, "OO", &h, &error_class)) return NULL;
  learn_pieces(h, error_class);
  Py_RETURN_NONE;
}

/* Makes a model look as if it had n atoms (for zrv_selection_all). */
static PyObject *set_natm(PyObject *self, PyObject *args) {
  PyObject *o;
  int n;
  if (!PyArg_ParseTuple(args, "Oi", &o, &n)) return NULL;
  struct zrv_model *mdl;
  HANDLE(o, "_p_zrv_model", mdl, "set_natm", 1, "struct zrv_model *", "mdl", 1);
  mdl->cd.natm = n;
  Py_RETURN_NONE;
}

/* ---- the same floors under the method table's convention ----------------- */

/* METH_VARARGS | METH_KEYWORDS entries whose function objects are given a
 * vectorcall entry that runs the FASTCALL floor, as the module's were: what
 * the table's convention costs where the interpreter specialises no call. */
#define VARARGS_FLOOR(name, fast)                                                          \
  static PyObject *name##_tuple(PyObject *self, PyObject *args, PyObject *kwargs) {        \
    PyObject *kwnames = NULL, *const *argv = &PyTuple_GET_ITEM(args, 0);                   \
    if (kwargs && PyDict_GET_SIZE(kwargs)) {                                               \
      PyErr_SetString(PyExc_TypeError, "the floor takes keywords through vectorcall only"); \
      return NULL;                                                                         \
    }                                                                                      \
    return fast(self, argv, PyTuple_GET_SIZE(args), kwnames);                              \
  }                                                                                        \
  static PyObject *name##_vector(PyObject *callable, PyObject *const *args, size_t nargsf, \
                                 PyObject *kwnames) {                                      \
    return fast(PyCFunction_GET_SELF(callable), args, PyVectorcall_NARGS(nargsf), kwnames); \
  }

VARARGS_FLOOR(seed_v, seed_fast)
VARARGS_FLOOR(perturb_v, perturb_fast)
VARARGS_FLOOR(natm_get_v, natm_get)
VARARGS_FLOOR(int1_get_v, int1_get)
VARARGS_FLOOR(cavity_v, cavity_fast)
VARARGS_FLOOR(dendrogram_v, dendrogram_fast)

static const struct {
  const char *name;
  vectorcallfunc vector;
} vectorcall_entries[] = {
    {"seed_v", seed_v_vector},     {"perturb_v", perturb_v_vector},
    {"natm_get_v", natm_get_v_vector}, {"int1_get_v", int1_get_v_vector},
    {"cavity_v", cavity_v_vector}, {"dendrogram_v", dendrogram_v_vector},
};

#define FAST_KW(name, fn) {name, (PyCFunction)(void (*)(void))fn, METH_FASTCALL | METH_KEYWORDS, NULL}
#define FAST(name, fn) {name, (PyCFunction)(void (*)(void))fn, METH_FASTCALL, NULL}
#define VARARGS_KW(name, fn) {name, (PyCFunction)(void (*)(void))fn, METH_VARARGS | METH_KEYWORDS, NULL}

static PyMethodDef methods[] = {
    VARARGS_KW("seed_parser", seed_parser),
    VARARGS_KW("seed_by_hand", seed_by_hand),
    FAST_KW("seed", seed_fast),
    VARARGS_KW("seed_v", seed_v_tuple),
    VARARGS_KW("perturb_v", perturb_v_tuple),
    VARARGS_KW("natm_get_v", natm_get_v_tuple),
    VARARGS_KW("int1_get_v", int1_get_v_tuple),
    VARARGS_KW("cavity_v", cavity_v_tuple),
    VARARGS_KW("dendrogram_v", dendrogram_v_tuple),
    FAST_KW("perturb", perturb_fast),
    FAST_KW("natm_get", natm_get),
    FAST_KW("int1_get", int1_get),
    FAST_KW("cavity", cavity_fast),
    FAST_KW("dendrogram", dendrogram_fast),
    FAST("int_array", int_array),
    FAST("fstr_array", fstr_array),
    FAST("selection_all", selection_all),
    FAST("feature_deriv", feature_deriv),
    {"fresh", fresh, METH_O, NULL},
    FAST("call_k", call_k),
    {"measure_begin", measure_begin, METH_NOARGS, NULL},
    {"measure_end", measure_end, METH_O, NULL},
    {"learn", learn, METH_VARARGS, NULL},
    {"set_natm", set_natm, METH_VARARGS, NULL},
    {"c_term_new", c_term_new, METH_VARARGS, NULL},
    {NULL, NULL, 0, NULL}};

static struct PyModuleDef module = {PyModuleDef_HEAD_INIT, "_zrvbench_floor", NULL, -1, methods};

PyMODINIT_FUNC PyInit__zrvbench_floor(void) {
  PyObject *m = PyModule_Create(&module);
  for (size_t i = 0; m && i < sizeof(vectorcall_entries) / sizeof(vectorcall_entries[0]); ++i) {
    PyObject *f = PyObject_GetAttrString(m, vectorcall_entries[i].name);
    if (!f) {
      Py_CLEAR(m);
      break;
    }
    ((PyCFunctionObject *)f)->vectorcall = vectorcall_entries[i].vector;
    Py_DECREF(f);
  }
  return m;
}
