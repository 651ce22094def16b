#include "sequences.h"

#include <climits>
#include <cstring>
#include <string_view>

#include "owned.h"
#include "scalars.h"

namespace {

using zrv::malloc_array;
using zrv::malloc_ptr;
using zrv::py_ref;

// Values that do not fit the C element are refused: narrowing them would
// pass another number to the core than the one given.
bool item_out_of_range(const char *varname, int i, const char *c_type) {
  PyErr_Format(PyExc_OverflowError, "%s[%d] is outside the range of a 32-bit %s", varname, i,
               c_type);
  return false;
}

// Each element kind E has test (the element test), store (the conversion
// of an item that passed it, false with an error pending) and fast (the
// conversion of the common items alone, which runs no Python code and
// raises nothing; false leaves the item to test and store).
struct int_elem {
  using type = int;
  static constexpr const char *message = "%s[%d] must be an integer";
  static bool test(PyObject *o) { return PyLong_Check(o); }
  static bool fast(PyObject *o, int *dst) { return quick_value(o, dst); }
  static bool store(PyObject *o, int *dst, const char *varname, int i) {
    int overflow = 0;
    long v = PyLong_AsLongAndOverflow(o, &overflow);
    if (v == -1 && PyErr_Occurred()) return false;
    if (overflow || !fits_int(v)) return item_out_of_range(varname, i, "integer");
    *dst = static_cast<int>(v);
    return true;
  }
};

struct float_elem {
  using type = float;
  static constexpr const char *message = "%s[%d] must be a number";
  static bool test(PyObject *o) { return PyNumber_Check(o); }
  static bool fast(PyObject *o, float *dst) {
    if (PyFloat_CheckExact(o)) {
      double v = PyFloat_AS_DOUBLE(o);
      if (!fits_float(v)) return false;
      *dst = static_cast<float>(v);
      return true;
    }
    int small;
    if (!PyLong_CheckExact(o) || !small_int(o, &small)) return false;
    *dst = static_cast<float>(small);
    return true;
  }
  static bool store(PyObject *o, float *dst, const char *varname, int i) {
    double v = PyFloat_AsDouble(o);
    if (v == -1.0 && PyErr_Occurred()) {
      // An int beyond any double is as much out of range as one beyond a float.
      if (!PyErr_ExceptionMatches(PyExc_OverflowError)) return false;
      PyErr_Clear();
      return item_out_of_range(varname, i, "float");
    }
    if (!fits_float(v)) return item_out_of_range(varname, i, "float");
    *dst = static_cast<float>(v);
    return true;
  }
};

struct bool_elem {
  using type = gboolean;
  static constexpr const char *message = "%s[%d] must be a bool";
  static bool test(PyObject *o) { return PyBool_Check(o); }
  static bool fast(PyObject *o, gboolean *dst) { return PyBool_Check(o) && store(o, dst, nullptr, 0); }
  static bool store(PyObject *o, gboolean *dst, const char *, int) {
    *dst = o == Py_True ? 1 : 0;
    return true;
  }
};

struct str_elem {
  static constexpr const char *message = "%s[%d] must be a string";
  static bool test(PyObject *o) { return PyUnicode_Check(o); }
};

// The items of an exact list or tuple, borrowed, read in place; null for
// any other sequence (a subclass may override item access).  The array
// stays valid only while no Python code runs.
PyObject *const *items_in_place(PyObject *input) {
  if (PyList_CheckExact(input) || PyTuple_CheckExact(input)) return PySequence_Fast_ITEMS(input);
  return nullptr;
}

// Item i of an exact list or tuple, borrowed, read in place; null for any
// other sequence (a subclass may override item access, so it goes through
// the sequence protocol) and past the end of a list that has shrunk.  The
// item stays alive only while no Python code runs.
PyObject *item_in_place(PyObject *input, int i) {
  if (PyList_CheckExact(input)) return i < PyList_GET_SIZE(input) ? PyList_GET_ITEM(input, i) : nullptr;
  if (PyTuple_CheckExact(input)) return PyTuple_GET_ITEM(input, i);
  return nullptr;
}

// Whether a str or bytes object counts as a sequence of items.
enum class text_input { refused, items };

// The checks every converter makes first: a sequence, not too long, of
// length `size` unless the length is free.  The length, or -1 with the
// error pending.
int sequence_length(PyObject *input, text_input text, int size, bool free_length,
                    const char *varname) {
  Py_ssize_t n;
  // An exact list or tuple is a sequence whose length needs no call.
  if (PyList_CheckExact(input)) {
    n = PyList_GET_SIZE(input);
  } else if (PyTuple_CheckExact(input)) {
    n = PyTuple_GET_SIZE(input);
  } else {
    if (!PySequence_Check(input) ||
        (text == text_input::refused && (PyUnicode_Check(input) || PyBytes_Check(input)))) {
      PyErr_Format(PyExc_ValueError, "Expected a sequence for %s", varname);
      return -1;
    }
    n = PySequence_Size(input);
    if (n < 0) return -1;
  }
  if (n > INT_MAX) {
    PyErr_Format(PyExc_ValueError, "Length of sequence for %s exceeds maximum size", varname);
    return -1;
  }
  if (!free_length && n != size) {
    PyErr_Format(PyExc_ValueError, "Expected a sequence of length %d for %s; got %d", size,
                 varname, int(n));
    return -1;
  }
  return int(n);
}

// Item i failed E's test.
template <class E>
bool item_refused(const char *varname, int i) {
  PyErr_Format(PyExc_ValueError, E::message, varname, i);
  return false;
}

// Item i, passing E's test: a new reference, or null with the item's
// message (or the sequence's own error) pending.
template <class E>
py_ref checked_item(PyObject *input, int i, const char *varname) {
  py_ref item(PySequence_GetItem(input, i));
  if (item && !E::test(item.get())) {
    item_refused<E>(varname, i);
    item.reset();
  }
  return item;
}

template <class E>
typename E::type *to_array(PyObject *input, int size, int *sizevar, typename E::type *destlist,
                           const char *varname) {
  using T = typename E::type;
  // A lone item; an exact list or tuple never is one.
  if (sizevar && !PyList_CheckExact(input) && !PyTuple_CheckExact(input) && E::test(input)) {
    malloc_ptr<T[]> one = malloc_array<T>(1);
    if (!one || !E::store(input, &one[0], varname, 0)) return nullptr;
    *sizevar = 1;
    return one.release();
  }
  int len = sequence_length(input, text_input::refused, size, sizevar != nullptr, varname);
  if (len < 0) return nullptr;
  if (sizevar) *sizevar = len;
  // Never NULL, even for no items: the core reads nothing when the count is 0.
  malloc_ptr<T[]> owned;
  T *dest = destlist;
  if (!dest) {
    owned = malloc_array<T>(size_t(len > 0 ? len : 1));
    if (!(dest = owned.get())) return nullptr;
  }
  int i = 0;
  // The common items of an exact list or tuple, in one tight pass: E::fast
  // runs no Python code, so the items cannot change under it.  Pointers,
  // not an index, step through both arrays: the loop is the hot path.
  if (PyObject *const *items = items_in_place(input)) {
    PyObject *const *item = items, *const *end = items + len;
    for (T *d = dest; item != end && E::fast(*item, d); ++d) ++item;
    i = int(item - items);
  }
  for (; i < len; ++i) {
    PyObject *in_place = item_in_place(input, i);
    if (in_place && E::fast(in_place, &dest[i])) continue;
    py_ref item = checked_item<E>(input, i, varname);
    if (!item || !E::store(item.get(), &dest[i], varname, i)) return nullptr;
  }
  owned.release();
  return dest;
}

// Hands each of `len` strings to use(i, text) as UTF-8, in order; false at
// the first failure, with its error pending.  Each str is encoded at most
// once: the encoder keeps its result on the str, read in place from then on.
template <class Use>
bool for_each_text(PyObject *input, int len, const char *varname, Use use) {
  std::string_view text;
  // Encoding runs no Python code, so the items of an exact list or tuple
  // stay as they are for the whole pass.
  if (PyObject *const *items = items_in_place(input)) {
    for (int i = 0; i < len; ++i) {
      if (!PyUnicode_Check(items[i])) return item_refused<str_elem>(varname, i);
      if (!utf8_of(items[i], text) || !use(i, text)) return false;
    }
    return true;
  }
  for (int i = 0; i < len; ++i) {
    py_ref item = checked_item<str_elem>(input, i, varname);
    if (!item || !utf8_of(item.get(), text) || !use(i, text)) return false;
  }
  return true;
}

// A block width is passed to the core as an int.
bool width_fits(size_t width, const char *varname) {
  if (width <= size_t(INT_MAX)) return true;
  PyErr_Format(PyExc_ValueError, "Width of strings for %s exceeds maximum size", varname);
  return false;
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
    // A lone string is as wide as its text up to the first NUL, even 0.
    std::string_view text;
    if (!utf8_of(input, text)) return nullptr;
    size_t width = std::strlen(text.data());
    if (!width_fits(width, varname)) return nullptr;
    malloc_ptr<char[]> block = malloc_array<char>(width > 0 ? width : 1);
    if (!block) return nullptr;
    std::memcpy(block.get(), text.data(), width);
    *strlenvar = int(width);
    *sizevar = 1;
    return block.release();
  }
  int len = sequence_length(input, text_input::refused, size, sizevar != nullptr, varname);
  if (len < 0) return nullptr;
  if (sizevar) *sizevar = len;

  // First pass: the width is the longest encoded item.  No items make a
  // block of one blank, and neither pass has anything to read.
  size_t width = 1;
  bool measured = len == 0 || for_each_text(input, len, varname, [&](int, std::string_view text) {
    if (text.size() <= width) return true;
    width = text.size();
    return width_fits(width, varname);
  });
  if (!measured) return nullptr;
  *strlenvar = int(width);
  size_t total = width * size_t(len > 0 ? len : 1);
  malloc_ptr<char[]> block = malloc_array<char>(total);
  if (!block) return nullptr;
  std::memset(block.get(), ' ', total);

  // Second pass: copy each item up to its first NUL.  The sequence may have
  // changed under us, so every item is checked again.
  bool copied = len == 0 || for_each_text(input, len, varname, [&](int i, std::string_view text) {
    size_t copy = strnlen(text.data(), text.size());
    std::memcpy(block.get() + size_t(i) * width, text.data(), copy < width ? copy : width);
    return true;
  });
  return copied ? block.release() : nullptr;
}

char **python_to_c_str_array(PyObject *input, const char *varname) {
  // The list is complete at every step: unset entries are NULL, so that
  // g_strfreev releases what was copied when a later copy fails.
  auto new_list = [](size_t n) {
    return zrv::strv_ptr(zrv::allocated(static_cast<char **>(g_try_malloc0_n(n + 1, sizeof(char *)))));
  };
  if (PyUnicode_Check(input)) {
    std::string_view text;
    if (!utf8_of(input, text)) return nullptr;
    zrv::strv_ptr list = new_list(1);
    if (!list || !(list[0] = zrv::try_strdup(text))) return nullptr;
    return list.release();
  }
  // bytes is a sequence here, of integers: it fails at its first item.
  int len = sequence_length(input, text_input::items, 0, true, varname);
  if (len < 0) return nullptr;
  zrv::strv_ptr list = new_list(size_t(len));
  if (!list) return nullptr;
  bool copied = for_each_text(input, len, varname, [&](int i, std::string_view text) {
    return (list[i] = zrv::try_strdup(text)) != nullptr;
  });
  return copied ? list.release() : nullptr;
}

namespace {

// A tuple of the len items of an array, each made by Make.
template <class T, PyObject *(*Make)(T)>
PyObject *tuple_of(const T *items, int len) {
  PyObject *tuple = PyTuple_New(len > 0 ? len : 0);
  if (!tuple) return nullptr;
  for (int i = 0; i < len; ++i) {
    PyObject *v = Make(items[i]);
    if (!v) {
      Py_DECREF(tuple);
      return nullptr;
    }
    PyTuple_SET_ITEM(tuple, i, v);
  }
  return tuple;
}

PyObject *int_object(int v) { return PyLong_FromLong(v); }
PyObject *float_object(float v) { return PyFloat_FromDouble(v); }

}  // namespace

PyObject *python_from_int_array(const int *inarr, int len) {
  return tuple_of<int, int_object>(inarr, len);
}

PyObject *python_from_float_array(const float *inarr, int len) {
  return tuple_of<float, float_object>(inarr, len);
}
