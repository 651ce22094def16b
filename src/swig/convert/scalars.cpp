#include "scalars.h"

#include "../runtime/type_table.h"

swig_type_info *SWIG_pchar_descriptor() {
  static swig_type_info *info = nullptr;
  if (!info) info = SWIG_MangledTypeQuery("_p_char");
  return info;
}

int SWIG_AsCharPtrAndSize(PyObject *obj, char **cptr, size_t *psize, int *alloc) {
  if (PyUnicode_Check(obj)) {
    Py_ssize_t len;
    const char *utf8 = PyUnicode_AsUTF8AndSize(obj, &len);
    if (!utf8) return SWIG_ERROR;
    if (cptr) {
      char *copy = static_cast<char *>(std::malloc(size_t(len) + 1));
      if (!copy) {
        PyErr_NoMemory();
        return SWIG_ERROR;
      }
      std::memcpy(copy, utf8, size_t(len) + 1);
      *cptr = copy;
      if (alloc) *alloc = SWIG_NEWOBJ;
    }
    if (psize) *psize = size_t(len) + 1;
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
  return SWIG_TypeError;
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
    PyList_SET_ITEM(list, 0, result);
    result = list;
  }
  int rc = PyList_Append(result, obj);
  Py_DECREF(obj);
  if (rc < 0) {
    Py_DECREF(result);
    return nullptr;
  }
  return result;
}
