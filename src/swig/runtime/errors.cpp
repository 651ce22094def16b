#include "errors.h"

#include <cstring>

#include "zrv_error.h"

PyObject *zorvane_error = nullptr;
PyObject *file_format_error = nullptr;
PyObject *statistics_error = nullptr;
PyObject *sequence_mismatch_error = nullptr;

namespace {

void make_class(PyObject *module, PyObject *&slot, const char *qualname, const char *shortname,
                PyObject *base) {
  PyObject *cls = PyErr_NewException(qualname, base, nullptr);
  if (!cls) return;
  Py_XSETREF(slot, Py_NewRef(cls));
  if (PyModule_AddObject(module, shortname, cls) < 0) Py_DECREF(cls);
}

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

}  // namespace

void create_exception_classes(PyObject *module) {
  make_class(module, zorvane_error, "_zorvane.ZorvaneError", "ZorvaneError", PyExc_Exception);
  make_class(module, file_format_error, "_zorvane.FileFormatError", "FileFormatError",
             zorvane_error);
  make_class(module, statistics_error, "_zorvane.StatisticsError", "StatisticsError",
             zorvane_error);
  make_class(module, sequence_mismatch_error, "_zorvane.SequenceMismatchError",
             "SequenceMismatchError", zorvane_error);
}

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
    PyObject *cls =
        err->domain == zrv_error_quark() ? class_of_core_code(unsigned(err->code)) : zorvane_error;
    const char *msg = err->message ? err->message : "";
    // The message is the core's text; bytes that are not UTF-8 survive escaped.
    PyObject *text = PyUnicode_DecodeUTF8(msg, Py_ssize_t(std::strlen(msg)), "surrogateescape");
    if (text) {
      PyErr_SetObject(cls, text);
      Py_DECREF(text);
    }
    g_error_free(err);
    zrv_error_clear();
    return 1;
  }
  if (!PyErr_Occurred()) PyErr_SetString(zorvane_error, kInternalError);
  return 1;
}
