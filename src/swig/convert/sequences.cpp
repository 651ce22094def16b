#include "sequences.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

struct int_elem {
  using type = int;
  static constexpr const char *message = "%s[%d] must be an integer";
  static bool test(PyObject *o) { return PyLong_Check(o); }
  // Values beyond 32 bits are refused: narrowing them would pass another
  // number to the core than the one given.
  static bool store(PyObject *o, int *dst, const char *varname, int i) {
    int overflow = 0;
    long v = PyLong_AsLongAndOverflow(o, &overflow);
    if (v == -1 && PyErr_Occurred()) return false;
    if (overflow || v < INT_MIN || v > INT_MAX) {
      PyErr_Format(PyExc_OverflowError, "%s[%d] is outside the range of a 32-bit integer",
                   varname, i);
      return false;
    }
    *dst = static_cast<int>(v);
    return true;
  }
};

struct float_elem {
  using type = float;
  static constexpr const char *message = "%s[%d] must be a number";
  static bool test(PyObject *o) { return PyNumber_Check(o); }
  static bool store(PyObject *o, float *dst, const char *, int) {
    double v = PyFloat_AsDouble(o);
    if (v == -1.0 && PyErr_Occurred()) return false;
    *dst = static_cast<float>(v);
    return true;
  }
};

struct bool_elem {
  using type = gboolean;
  static constexpr const char *message = "%s[%d] must be a bool";
  static bool test(PyObject *o) { return PyBool_Check(o); }
  static bool store(PyObject *o, gboolean *dst, const char *, int) {
    *dst = o == Py_True ? 1 : 0;
    return true;
  }
};

bool is_text_or_bytes(PyObject *o) { return PyUnicode_Check(o) || PyBytes_Check(o); }

// The checks shared by every converter: a sequence, not too long, of the
// required length unless the length is free.
bool sequence_length(PyObject *input, int size, int *sizevar, const char *varname, int *len) {
  Py_ssize_t n = PySequence_Size(input);
  if (n < 0) return false;
  if (n > INT_MAX) {
    PyErr_Format(PyExc_ValueError, "Length of sequence for %s exceeds maximum size", varname);
    return false;
  }
  if (sizevar) {
    *sizevar = int(n);
  } else if (n != size) {
    PyErr_Format(PyExc_ValueError, "Expected a sequence of length %d for %s; got %d", size,
                 varname, int(n));
    return false;
  }
  *len = int(n);
  return true;
}

template <class E>
typename E::type *to_array(PyObject *input, int size, int *sizevar, typename E::type *destlist,
                           const char *varname) {
  using T = typename E::type;
  if (sizevar && E::test(input)) {
    T *one = static_cast<T *>(std::malloc(sizeof(T)));
    if (!one) {
      PyErr_NoMemory();
      return nullptr;
    }
    if (!E::store(input, one, varname, 0)) {
      std::free(one);
      return nullptr;
    }
    *sizevar = 1;
    return one;
  }
  if (!PySequence_Check(input) || is_text_or_bytes(input)) {
    PyErr_Format(PyExc_ValueError, "Expected a sequence for %s", varname);
    return nullptr;
  }
  int len;
  if (!sequence_length(input, size, sizevar, varname, &len)) return nullptr;
  T *dest = destlist;
  if (!dest) {
    // Never NULL, even for no items: the core reads nothing when the count is 0.
    dest = static_cast<T *>(std::malloc(sizeof(T) * size_t(len > 0 ? len : 1)));
    if (!dest) {
      PyErr_NoMemory();
      return nullptr;
    }
  }
  for (int i = 0; i < len; ++i) {
    PyObject *item = PySequence_GetItem(input, i);
    bool ok = item != nullptr;
    if (ok && !E::test(item)) {
      PyErr_Format(PyExc_ValueError, E::message, varname, i);
      ok = false;
    }
    ok = ok && E::store(item, &dest[i], varname, i);
    Py_XDECREF(item);
    if (!ok) {
      if (!destlist) std::free(dest);
      return nullptr;
    }
  }
  return dest;
}

}  // namespace

int *python_to_int_array(PyObject *input, int size, int *sizevar, int *destlist,
                         const char *varname) {
  return to_array<int_elem>(input, size, sizevar, destlist, varname);
}

float *python_to_float_array(PyObject *input, int size, int *sizevar, float *destlist,
                             const char *varname) {
  return to_array<float_elem>(input, size, sizevar, destlist, varname);
}

gboolean *python_to_gboolean_array(PyObject *input, int size, int *sizevar,
                                   gboolean *destlist, const char *varname) {
  return to_array<bool_elem>(input, size, sizevar, destlist, varname);
}

char *python_to_f_str_array(PyObject *input, int size, int *sizevar, int *strlenvar,
                            const char *varname) {
  *strlenvar = 1;
  if (sizevar && PyUnicode_Check(input)) {
    Py_ssize_t n;
    const char *text = PyUnicode_AsUTF8AndSize(input, &n);
    if (!text) return nullptr;
    size_t width = std::strlen(text);
    char *block = static_cast<char *>(std::malloc(width > 0 ? width : 1));
    if (!block) {
      PyErr_NoMemory();
      return nullptr;
    }
    std::memcpy(block, text, width);
    *strlenvar = int(width);
    *sizevar = 1;
    return block;
  }
  if (!PySequence_Check(input) || is_text_or_bytes(input)) {
    PyErr_Format(PyExc_ValueError, "Expected a sequence for %s", varname);
    return nullptr;
  }
  int len;
  if (!sequence_length(input, size, sizevar, varname, &len)) return nullptr;

  // First pass: the width is the longest encoded item.
  for (int i = 0; i < len; ++i) {
    PyObject *item = PySequence_GetItem(input, i);
    if (!item) return nullptr;
    if (!PyUnicode_Check(item)) {
      Py_DECREF(item);
      PyErr_Format(PyExc_ValueError, "%s[%d] must be a string", varname, i);
      return nullptr;
    }
    Py_ssize_t n;
    const char *text = PyUnicode_AsUTF8AndSize(item, &n);
    Py_DECREF(item);
    if (!text) return nullptr;
    if (n > INT_MAX) {
      PyErr_Format(PyExc_ValueError, "Length of sequence for %s exceeds maximum size", varname);
      return nullptr;
    }
    if (int(n) > *strlenvar) *strlenvar = int(n);
  }
  size_t width = size_t(*strlenvar);
  size_t total = width * size_t(len > 0 ? len : 1);
  char *block = static_cast<char *>(std::malloc(total));
  if (!block) {
    PyErr_NoMemory();
    return nullptr;
  }
  std::memset(block, ' ', total);

  // Second pass: copy each item up to its first NUL.  The sequence may have
  // changed under us, so every item is checked again.
  for (int i = 0; i < len; ++i) {
    PyObject *item = PySequence_GetItem(input, i);
    const char *text = nullptr;
    Py_ssize_t n = 0;
    if (item && PyUnicode_Check(item)) text = PyUnicode_AsUTF8AndSize(item, &n);
    else if (item) PyErr_Format(PyExc_ValueError, "%s[%d] must be a string", varname, i);
    if (!text) {
      Py_XDECREF(item);
      std::free(block);
      return nullptr;
    }
    size_t copy = strnlen(text, size_t(n));
    if (copy > width) copy = width;
    std::memcpy(block + size_t(i) * width, text, copy);
    Py_DECREF(item);
  }
  return block;
}

char **python_to_c_str_array(PyObject *input, const char *varname) {
  if (PyUnicode_Check(input)) {
    const char *text = PyUnicode_AsUTF8(input);
    if (!text) return nullptr;
    char **list = static_cast<char **>(g_malloc0(2 * sizeof(char *)));
    list[0] = g_strdup(text);
    return list;
  }
  if (!PySequence_Check(input)) {
    PyErr_Format(PyExc_ValueError, "Expected a sequence for %s", varname);
    return nullptr;
  }
  Py_ssize_t n = PySequence_Size(input);
  if (n < 0) return nullptr;
  if (n > INT_MAX) {
    PyErr_Format(PyExc_ValueError, "Length of sequence for %s exceeds maximum size", varname);
    return nullptr;
  }
  char **list = static_cast<char **>(g_malloc0(sizeof(char *) * size_t(n + 1)));
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject *item = PySequence_GetItem(input, i);
    if (!item) {
      g_strfreev(list);
      return nullptr;
    }
    if (!PyUnicode_Check(item)) {
      Py_DECREF(item);
      PyErr_Format(PyExc_ValueError, "%s[%d] must be a string", varname, int(i));
      g_strfreev(list);
      return nullptr;
    }
    const char *text = PyUnicode_AsUTF8(item);
    if (text) list[i] = g_strdup(text);
    Py_DECREF(item);
    if (!text) {
      g_strfreev(list);
      return nullptr;
    }
  }
  return list;
}

PyObject *python_from_int_array(const int *inarr, int len) {
  PyObject *tuple = PyTuple_New(len > 0 ? len : 0);
  if (!tuple) return nullptr;
  for (int i = 0; i < len; ++i) {
    PyObject *v = PyLong_FromLong(inarr[i]);
    if (!v) {
      Py_DECREF(tuple);
      return nullptr;
    }
    PyTuple_SET_ITEM(tuple, i, v);
  }
  return tuple;
}

PyObject *python_from_float_array(const float *inarr, int len) {
  PyObject *tuple = PyTuple_New(len > 0 ? len : 0);
  if (!tuple) return nullptr;
  for (int i = 0; i < len; ++i) {
    PyObject *v = PyFloat_FromDouble(inarr[i]);
    if (!v) {
      Py_DECREF(tuple);
      return nullptr;
    }
    PyTuple_SET_ITEM(tuple, i, v);
  }
  return tuple;
}
