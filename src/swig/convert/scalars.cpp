/*
 * Converts Python strings and char * handles to C strings, and C strings back to Python objects.
 * On input a str is copied while a handle only lends its pointer, and alloc tells the caller which
 * happened. On output, values are folded one by one into a single result.
 */
#include "scalars.h"

#include "../runtime/type_table.h"
#include "owned.h"

swig_type_info *SWIG_pchar_descriptor() {
  static swig_type_info *info = nullptr;
  // A failed look-up stays null, so the next call tries again.
  if (!info) info = SWIG_MangledTypeQuery("_p_char");
  return info;
}

int SWIG_AsCharPtrAndSize(PyObject *obj, char **cptr, size_t *psize, int *alloc) {
  if (PyUnicode_Check(obj)) {
    std::string_view text;
    if (!utf8_of(obj, text)) return SWIG_ERROR;
    if (cptr) {
      // The copy keeps the terminator and any embedded NUL.
      zrv::malloc_ptr<char[]> copy = zrv::malloc_array<char>(text.size() + 1);
      if (!copy) return SWIG_ERROR;
      std::memcpy(copy.get(), text.data(), text.size() + 1);
      *cptr = copy.release();
      if (alloc) *alloc = SWIG_NEWOBJ;
    }
    // Counts the terminator: "ab" gives 3, while a null handle below gives 0.
    if (psize) *psize = text.size() + 1;
    return 0;
  }
  swig_type_info *pchar = SWIG_pchar_descriptor();
  void *vptr = nullptr;
  if (pchar && SWIG_Python_ConvertPtrAndOwn(obj, &vptr, pchar, 0, nullptr) == 0) {
    if (cptr) *cptr = static_cast<char *>(vptr);
    if (psize) *psize = vptr ? std::strlen(static_cast<char *>(vptr)) + 1 : 0;
    if (alloc) *alloc = 0;
    return 0;
  }
  return PyErr_Occurred() ? SWIG_ERROR : SWIG_TypeError;
}

PyObject *SWIG_FromCharPtr(const char *cptr) {
  if (!cptr) Py_RETURN_NONE;
  size_t size = std::strlen(cptr);
  if (size > size_t(INT_MAX)) {
    swig_type_info *pchar = SWIG_pchar_descriptor();
    if (!pchar) Py_RETURN_NONE;
    return SWIG_Python_NewPointerObj(nullptr, const_cast<char *>(cptr), pchar, 0);
  }
  return PyUnicode_DecodeUTF8(cptr, Py_ssize_t(size), "surrogateescape");
}

PyObject *string_from_output(const char *cptr) {
  return PyUnicode_DecodeUTF8(cptr, Py_ssize_t(std::strlen(cptr)), nullptr);
}

// None counts as no result yet: None, then 5, gives 5; adding 6 gives [5, 6].
PyObject *SWIG_Python_AppendOutput(PyObject *result, PyObject *obj) {
  if (!result) return obj;
  if (result == Py_None) {
    Py_DECREF(result);
    return obj;
  }
  if (!PyList_Check(result)) {
    PyObject *list = PyList_New(1);
    if (!list) {
      Py_DECREF(result);
      Py_DECREF(obj);
      return nullptr;
    }
    // Takes over the reference to result, so only the list needs releasing afterwards.
    PyList_SET_ITEM(list, 0, result);
    result = list;
  }
  int rc = PyList_Append(result, obj);
  // The append took its own reference, so ours goes even on failure.
  Py_DECREF(obj);
  if (rc < 0) {
    Py_DECREF(result);
    return nullptr;
  }
  return result;
}
