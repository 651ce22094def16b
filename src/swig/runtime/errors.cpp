#include "errors.h"

#include <cstring>

#include "zorvane_core_headers.h"

PyObject *zorvane_error = nullptr;
PyObject *file_format_error = nullptr;
PyObject *statistics_error = nullptr;
PyObject *sequence_mismatch_error = nullptr;

namespace {

// The module owns the first reference, which PyModule_AddObject takes over on success only; the
// slot holds a second, so the class outlives its removal from the module. If the class cannot be
// made, the slot keeps its old value and the error stays pending.
void make_class(PyObject *module, PyObject *&slot, const char *qualname, const char *shortname,
                PyObject *base) {
  PyObject *cls = PyErr_NewException(qualname, base, nullptr);
  if (!cls) return;
  Py_XSETREF(slot, Py_NewRef(cls));
  if (PyModule_AddObject(module, shortname, cls) < 0) Py_DECREF(cls);
}

// Returns a borrowed class. The caller casts a signed code to unsigned, so a negative one becomes
// a huge value and lands in the default.
PyObject *class_of_core_code(unsigned code) {
  switch (code) {
    case 0: return PyExc_ZeroDivisionError;
    case 1: return PyExc_IOError;
    case 2: return PyExc_MemoryError;
    case 3: return PyExc_EOFError;
    case 4: return PyExc_TypeError;
    case 5: return PyExc_NotImplementedError;
    case 6: return PyExc_IndexError;
    case 7: return PyExc_ValueError;
    case 8: return file_format_error;
    case 9: return PyExc_OverflowError;
    case 10: return statistics_error;
    case 11: return sequence_mismatch_error;
    case 12: return PyExc_UnicodeError;
    default: return zorvane_error;
  }
}

constexpr const char kInternalError[] =
    "INTERNAL error: Error code returned, but no error information set. This is a bug in "
    "Zorvane. Please report it to the Zorvane developers, including any input files "
    "necessary to reproduce the problem.";

constexpr Py_ssize_t kReprLimit = 60;

// Cuts a repr to the limit, marking the cut; steals r.
PyObject *cut_repr(PyObject *r) {
  if (!r || PyUnicode_GET_LENGTH(r) <= kReprLimit) return r;
  // A repr of 75 characters keeps its first 57, and the dots bring it to exactly 60.
  PyObject *cut = PyUnicode_Substring(r, 0, kReprLimit - 3);
  Py_DECREF(r);
  if (!cut) return nullptr;
  PyObject *text = PyUnicode_FromFormat("%U...", cut);
  Py_DECREF(cut);
  return text;
}

// The repr of anything but an exact list or tuple; a long str is cut before
// its repr is made, which would otherwise cost a copy of all its text.
PyObject *item_repr(PyObject *o) {
  if (!PyUnicode_CheckExact(o) || PyUnicode_GET_LENGTH(o) <= kReprLimit) return PyObject_Repr(o);
  PyObject *head = PyUnicode_Substring(o, 0, kReprLimit);
  PyObject *r = head ? PyObject_Repr(head) : nullptr;
  Py_XDECREF(head);
  return r;
}

// The repr of an exact list or tuple from its first items only, each a long
// str cut first, so that a long sequence costs no more than a short one.
PyObject *sequence_repr(PyObject *o) {
  bool list = PyList_CheckExact(o);
  Py_ssize_t n = list ? PyList_GET_SIZE(o) : PyTuple_GET_SIZE(o);
  PyObject *parts = PyList_New(0);
  if (!parts) return nullptr;
  Py_ssize_t length = 0;
  Py_ssize_t i = 0;
  for (; i < n && length <= kReprLimit; ++i) {
    // Held for its repr, which may change the list.
    PyObject *item = Py_XNewRef(list ? PyList_GetItem(o, i) : PyTuple_GET_ITEM(o, i));
    PyObject *r = item ? item_repr(item) : nullptr;
    Py_XDECREF(item);
    if (!r || PyList_Append(parts, r) < 0) {
      Py_XDECREF(r);
      Py_DECREF(parts);
      return nullptr;
    }
    length += PyUnicode_GET_LENGTH(r) + 2;
    Py_DECREF(r);
    if (list) n = PyList_GET_SIZE(o);  // a repr may change the list
  }
  PyObject *sep = PyUnicode_FromString(", ");
  PyObject *inner = sep ? PyUnicode_Join(sep, parts) : nullptr;
  Py_XDECREF(sep);
  Py_DECREF(parts);
  if (!inner) return nullptr;
  const char *close = list ? "]" : (n == 1 ? ",)" : ")");
  PyObject *text = PyUnicode_FromFormat("%s%U%s", list ? "[" : "(", inner,
                                        i < n ? ", ..." : close);
  Py_DECREF(inner);
  return text;
}

// A repr short enough for one line of a note; an object whose repr fails
// is named by its type.  Long text and exact lists and tuples are cut
// before their repr is made.
PyObject *short_repr(PyObject *o) {
  PyObject *r = PyList_CheckExact(o) || PyTuple_CheckExact(o) ? sequence_repr(o) : item_repr(o);
  if (!r) {
    PyErr_Clear();
    return PyUnicode_FromFormat("<%s object>", Py_TYPE(o)->tp_name);
  }
  return cut_repr(r);
}

// Appends the note to the exception object; false with an error pending.
bool append_note(PyObject *exc, PyObject *note) {
#if PY_VERSION_HEX >= 0x030B0000
  static PyObject *add_note = PyUnicode_InternFromString("add_note");
  if (!add_note) return false;
  PyObject *r = PyObject_CallMethodOneArg(exc, add_note, note);
  Py_XDECREF(r);
  return r != nullptr;
#else
  // Before 3.11 there is no add_note: the list it would keep is made by hand.
  PyObject *notes = PyObject_GetAttrString(exc, "__notes__");
  if (!notes) {
    // Only a missing attribute means that there are no notes yet; another error goes back to the
    // caller.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return false;
    PyErr_Clear();
    if (!(notes = PyList_New(0)) || PyObject_SetAttrString(exc, "__notes__", notes) < 0) {
      Py_XDECREF(notes);
      return false;
    }
  }
  // A __notes__ that is not a list is left alone, and that counts as success.
  int res = PyList_Check(notes) ? PyList_Append(notes, note) : 0;
  Py_DECREF(notes);
  return res == 0;
#endif
}

// Adds the note made by make() to the pending exception, which stands as it
// was whatever making or adding the note meets.
template <class Make>
void add_note_to_pending(Make make) {
#if PY_VERSION_HEX >= 0x030C0000
  // Taking the exception clears the indicator, so make() can run reprs, which may be Python code,
  // with nothing pending.
  PyObject *exc = PyErr_GetRaisedException();
  if (!exc) return;
  if (PyObject *note = make()) {
    if (!append_note(exc, note)) PyErr_Clear();
    Py_DECREF(note);
  } else {
    PyErr_Clear();
  }
  PyErr_SetRaisedException(exc);
#else
  PyObject *type, *value, *tb;
  PyErr_Fetch(&type, &value, &tb);
  if (!type) return;
  // A fetched value may still be null or a bare message; normalizing makes it an instance, which
  // can carry __notes__.
  PyErr_NormalizeException(&type, &value, &tb);
  if (tb && value) PyException_SetTraceback(value, tb);
  if (PyObject *note = value ? make() : nullptr) {
    if (!append_note(value, note)) PyErr_Clear();
    Py_DECREF(note);
  } else {
    PyErr_Clear();
  }
  PyErr_Restore(type, value, tb);
#endif
}

}  // namespace

// Given the str 'abc' for keyword width at position 2, the note reads: width (Python argument 2):
// got str 'abc'.
void note_argument(const char *keyword, int py_position, PyObject *given) {
  add_note_to_pending([&]() -> PyObject * {
    PyObject *r = short_repr(given);
    if (!r) return nullptr;
    PyObject *text = PyUnicode_FromFormat("%s (Python argument %d): got %s %U", keyword,
                                          py_position, Py_TYPE(given)->tp_name, r);
    Py_DECREF(r);
    return text;
  });
}

void note_callback_result(const char *kind, PyObject *callable, const char *item,
                          PyObject *given) {
  add_note_to_pending([&]() -> PyObject * {
    PyObject *fn = short_repr(callable);
    PyObject *r = fn ? short_repr(given) : nullptr;
    // An item of "[1]" gives "result [1]: got"; an empty item drops the space too, so the colon
    // follows "result" directly.
    PyObject *text = r ? PyUnicode_FromFormat("%s %U: result%s%s: got %s %U", kind, fn,
                                              *item ? " " : "", item, Py_TYPE(given)->tp_name, r)
                       : nullptr;
    Py_XDECREF(fn);
    Py_XDECREF(r);
    return text;
  });
}

// ZorvaneError is made first because the other three take it as their base, so catching it catches
// them too.
void create_exception_classes(PyObject *module) {
  make_class(module, zorvane_error, "_zorvane.ZorvaneError", "ZorvaneError", PyExc_Exception);
  make_class(module, file_format_error, "_zorvane.FileFormatError", "FileFormatError",
             zorvane_error);
  make_class(module, statistics_error, "_zorvane.StatisticsError", "StatisticsError",
             zorvane_error);
  make_class(module, sequence_mismatch_error, "_zorvane.SequenceMismatchError",
             "SequenceMismatchError", zorvane_error);
}

// Returns a borrowed class. The general code -1 gives TypeError just as -5 does, while a code
// outside the table gives RuntimeError.
PyObject *SWIG_Python_ErrorType(int code) {
  switch (code) {
    case -12: return PyExc_MemoryError;
    case -2: return PyExc_IOError;
    case -3: return PyExc_RuntimeError;
    case -4: return PyExc_IndexError;
    case -5: return PyExc_TypeError;
    case -6: return PyExc_ZeroDivisionError;
    case -7: return PyExc_OverflowError;
    case -8: return PyExc_SyntaxError;
    case -9: return PyExc_ValueError;
    case -10: return PyExc_SystemError;
    case -11: return PyExc_AttributeError;
    case -1: return PyExc_TypeError;
    default: return PyExc_RuntimeError;
  }
}

void raise_argument_error(int code, const char *function, int argnum, const char *ctype) {
  PyErr_Format(SWIG_Python_ErrorType(code), "in method '%s', argument %d of type '%s'",
               function, argnum, ctype);
}

int check_for_error() { return check_for_error(zrv_error_get()); }

int check_for_error(GError *err) {
  if (err) {
    // A code has its meaning only within the core's own domain; an error of another domain gets
    // the base class whatever its number.
    PyObject *cls =
        err->domain == zrv_error_quark() ? class_of_core_code(unsigned(err->code)) : zorvane_error;
    const char *msg = err->message ? err->message : "";
    // The message is the core's text; bytes that are not UTF-8 survive escaped.
    PyObject *text = PyUnicode_DecodeUTF8(msg, Py_ssize_t(std::strlen(msg)), "surrogateescape");
    // If the text cannot be made, the error from that attempt stands, so an exception is set
    // either way.
    if (text) {
      PyErr_SetObject(cls, text);
      Py_DECREF(text);
    }
    g_error_free(err);
    zrv_error_clear();
    return 1;
  }
  // Without a core error, an exception already pending, such as one raised in a callback, is kept
  // as the cause.
  if (!PyErr_Occurred()) PyErr_SetString(zorvane_error, kInternalError);
  return 1;
}
