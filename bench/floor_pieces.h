/* What every floor needs, shared by the C floors (floors.c) and the
 * Cython reference (cython_refs.pyx), so that both check and refuse
 * exactly as the module does. */
#ifndef ZRVBENCH_FLOOR_PIECES_H
#define ZRVBENCH_FLOOR_PIECES_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <limits.h>
#include <string.h>

/* The handle layout every module of the runtime shares. */
typedef struct {
  const char *name;
  const char *str;
} descriptor;
typedef struct {
  PyObject_HEAD
  void *ptr;
  descriptor *ty;
  int own;
  PyObject *next;
} handle;

static PyTypeObject *handle_type;
static PyObject *this_name;
static PyObject *zorvane_error;

/* ---- the pieces every floor needs -------------------------------------- */

static PyObject *lookup_this(PyObject *o) {
  PyObject *attr = NULL;
#if PY_VERSION_HEX >= 0x030D0000
  int found = PyObject_GetOptionalAttr(o, this_name, &attr);
#else
  int found = _PyObject_LookupAttr(o, this_name, &attr);
#endif
  if (found < 0) PyErr_Clear();
  return found > 0 ? attr : NULL;
}

/* The pointer a handle argument carries, through "this" attributes and
 * appended handles; -1 when there is none of type `mangled`.  The common
 * call, a handle carrying the descriptor seen last at this site, is one
 * inline pointer compare; the name is compared only when it is not. */
static int pointer_slow(PyObject *o, const char *mangled, descriptor **seen, void **p) {
  if (o == Py_None) {
    *p = NULL;
    return 0;
  }
  Py_INCREF(o);
  for (int depth = 0; Py_TYPE(o) != handle_type; ++depth) {
    PyObject *attr = depth < 64 ? lookup_this(o) : NULL;
    Py_DECREF(o);
    if (!attr) return -1;
    o = attr;
  }
  int res = -1;
  for (handle *h = (handle *)o; h; h = (handle *)h->next) {
    if (h->ty && strcmp(h->ty->name, mangled) == 0) {
      *seen = h->ty;
      *p = h->ptr;
      res = 0;
      break;
    }
  }
  Py_DECREF(o);
  return res;
}

static inline int to_pointer(PyObject *o, const char *mangled, descriptor **seen, void **p) {
  if (Py_TYPE(o) == handle_type && ((handle *)o)->ty == *seen && *seen) {
    *p = ((handle *)o)->ptr;
    return 0;
  }
  return pointer_slow(o, mangled, seen, p);
}

/* A repr of at most 60 characters, the type's name when repr fails. */
static PyObject *short_repr(PyObject *o) {
  PyObject *r = PyObject_Repr(o);
  if (!r) {
    PyErr_Clear();
    return PyUnicode_FromFormat("<%s object>", Py_TYPE(o)->tp_name);
  }
  if (PyUnicode_GET_LENGTH(r) <= 60) return r;
  PyObject *cut = PyUnicode_Substring(r, 0, 57);
  Py_DECREF(r);
  if (!cut) return NULL;
  PyObject *text = PyUnicode_FromFormat("%U...", cut);
  Py_DECREF(cut);
  return text;
}

/* The note every argument error carries, added to the pending exception
 * as cheaply as the module adds it: the exception taken as one object,
 * add_note called by its interned name. */
static int append_note(PyObject *exc, PyObject *note) {
#if PY_VERSION_HEX >= 0x030B0000
  static PyObject *add_note;
  if (!add_note && !(add_note = PyUnicode_InternFromString("add_note"))) return 0;
  PyObject *r = PyObject_CallMethodOneArg(exc, add_note, note);
  Py_XDECREF(r);
  return r != NULL;
#else
  PyObject *notes = PyList_New(0);
  int ok = notes && PyList_Append(notes, note) == 0 &&
           PyObject_SetAttrString(exc, "__notes__", notes) == 0;
  Py_XDECREF(notes);
  return ok;
#endif
}

static void note_argument(const char *kw, int pypos, PyObject *given) {
#if PY_VERSION_HEX >= 0x030C0000
  PyObject *exc = PyErr_GetRaisedException();
#else
  PyObject *type, *exc, *tb;
  PyErr_Fetch(&type, &exc, &tb);
  PyErr_NormalizeException(&type, &exc, &tb);
  if (tb) PyException_SetTraceback(exc, tb);
#endif
  PyObject *r = short_repr(given);
  PyObject *note = r ? PyUnicode_FromFormat("%s (Python argument %d): got %s %U", kw, pypos,
                                            Py_TYPE(given)->tp_name, r)
                     : NULL;
  Py_XDECREF(r);
  if (!note || !append_note(exc, note)) PyErr_Clear();
  Py_XDECREF(note);
#if PY_VERSION_HEX >= 0x030C0000
  PyErr_SetRaisedException(exc);
#else
  PyErr_Restore(type, exc, tb);
#endif
}

static PyObject *argument_error(PyObject *cls, const char *fn, int pos, const char *ctype,
                                const char *kw, int pypos, PyObject *given) {
  PyErr_Format(cls, "in method '%s', argument %d of type '%s'", fn, pos, ctype);
  note_argument(kw, pypos, given);
  return NULL;
}

#define HANDLE(obj, mangled, var, fn, pos, ctype, kw, pypos)            \
  do {                                                                  \
    static descriptor *seen_;                                           \
    void *p_;                                                           \
    if (to_pointer(obj, mangled, &seen_, &p_) < 0)                      \
      return argument_error(PyExc_TypeError, fn, pos, ctype, kw, pypos, obj); \
    var = p_;                                                           \
  } while (0)

/* The value of an int held in one digit, read in place; 0 for any other. */
static inline int compact_int(PyObject *o, long *v) {
#if PY_VERSION_HEX >= 0x030C0000
  if (!PyUnstable_Long_IsCompact((PyLongObject *)o)) return 0;
  *v = (long)PyUnstable_Long_CompactValue((PyLongObject *)o);
#else
  Py_ssize_t size = Py_SIZE(o);
  if (size < -1 || size > 1) return 0;
  *v = (long)size * (long)((PyLongObject *)o)->ob_digit[0];
#endif
  return 1;
}

static inline int to_int(PyObject *o, int *v) {
  if (!PyLong_Check(o)) return -5;
  long l;
  if (compact_int(o, &l)) {
    *v = (int)l;
    return 0;
  }
  int overflow;
  l = PyLong_AsLongAndOverflow(o, &overflow);
  if (overflow || l < INT_MIN || l > INT_MAX) return -7;
  *v = (int)l;
  return 0;
}

/* Item i of a sequence of numbers that is not the common kind: an int
 * subclass, an int beyond one digit, a number of another type. */
static int int_item(PyObject *o, int *dst, const char *name, Py_ssize_t i) {
  if (!PyLong_Check(o)) {
    PyErr_Format(PyExc_ValueError, "%s[%d] must be an integer", name, (int)i);
    return 0;
  }
  int overflow;
  long v = PyLong_AsLongAndOverflow(o, &overflow);
  if (v == -1 && PyErr_Occurred()) return 0;
  if (overflow || v < INT_MIN || v > INT_MAX) {
    PyErr_Format(PyExc_OverflowError, "%s[%d] is outside the range of a 32-bit integer", name,
                 (int)i);
    return 0;
  }
  *dst = (int)v;
  return 1;
}

/* Raises cls with msg and the note of the argument it is about; NULL. */
static PyObject *raise_noted(PyObject *cls, const char *msg, const char *kw, int pypos,
                             PyObject *given) {
  PyErr_SetString(cls, msg);
  note_argument(kw, pypos, given);
  return NULL;
}

/* Learns the handle type from one handle of the module, and its error class. */
static void learn_pieces(PyObject *h, PyObject *error_class) {
  handle_type = Py_TYPE(h);
  Py_INCREF(error_class);
  zorvane_error = error_class;
  if (!this_name) this_name = PyUnicode_InternFromString("this");
}

#endif
