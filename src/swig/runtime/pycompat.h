// Every use the module makes of the interpreter's internals, each with the
// CPython versions its layout was checked on.  On any other version (or
// when the build defines ZRV_PUBLIC_API_ONLY) each falls back to the public
// API, slower but correct, so a CPython that moves a field costs speed and
// never a wrong result.
#ifndef ZRV_RUNTIME_PYCOMPAT_H
#define ZRV_RUNTIME_PYCOMPAT_H

#include <Python.h>

#include <cstddef>
#include <string_view>

#if !defined(ZRV_PUBLIC_API_ONLY) && PY_VERSION_HEX >= 0x030A0000 && PY_VERSION_HEX < 0x030E0000
// 3.10, 3.11, 3.12, 3.13: str caches and int digits.
#define ZRV_CHECKED_INTERNALS 1
#endif

#if defined(ZRV_CHECKED_INTERNALS) && PY_VERSION_HEX < 0x030B0000
#include <longintrepr.h>
#endif

namespace zrv::compat {

// Whether this build reads and writes the internals below at all.
#ifdef ZRV_CHECKED_INTERNALS
inline constexpr bool checked_internals = true;
#else
inline constexpr bool checked_internals = false;
#endif

// The UTF-8 a str already holds (valid while it lives; NUL-terminated):
// its own text when it is compact ASCII, or the copy an earlier encoding
// cached on it.  False when it holds none that can be read without asking
// the interpreter; nothing is ever pending.  The cache fields are read from
// the compact layout, checked on 3.10 to 3.13.
inline bool held_utf8(PyObject *str, std::string_view &text) {
#ifdef ZRV_CHECKED_INTERNALS
  if (PyUnicode_IS_COMPACT_ASCII(str)) {
    text = std::string_view(static_cast<const char *>(PyUnicode_DATA(str)),
                            size_t(PyUnicode_GET_LENGTH(str)));
    return true;
  }
  // Every other str begins with the compact layout, cache fields included.
  const auto *u = reinterpret_cast<const PyCompactUnicodeObject *>(str);
  if (!u->utf8) return false;
  text = std::string_view(u->utf8, size_t(u->utf8_length));
  return true;
#else
  (void)str, (void)text;
  return false;
#endif
}

// The value of an int (or subclass) that the interpreter holds in a single
// digit, read in place; such a value always fits a C int.  False for any
// other int, and for every int where the layout is unchecked (the caller
// then reads it through PyLong_AsLong...).  Checked: the digit array on
// 3.10 and 3.11, the compact-value accessors on 3.12 and 3.13.
inline bool small_int(PyObject *obj, int *val) {
#if defined(ZRV_CHECKED_INTERNALS) && PY_VERSION_HEX >= 0x030C0000
  auto *v = reinterpret_cast<PyLongObject *>(obj);
  if (!PyUnstable_Long_IsCompact(v)) return false;
  *val = static_cast<int>(PyUnstable_Long_CompactValue(v));
  return true;
#elif defined(ZRV_CHECKED_INTERNALS)
  Py_ssize_t size = Py_SIZE(obj);
  if (size < -1 || size > 1) return false;
  *val = static_cast<int>(size * static_cast<long>(reinterpret_cast<PyLongObject *>(obj)->ob_digit[0]));
  return true;
#else
  (void)obj, (void)val;
  return false;
#endif
}

// The attribute `name` of obj as a new reference: 1 found, 0 absent (no
// AttributeError is made, where the interpreter offers that), -1 with
// another error pending.  The look-up without the error is public from
// 3.13 and private, checked, on 3.10 to 3.12.
inline int optional_attr(PyObject *obj, PyObject *name, PyObject **attr) {
#if PY_VERSION_HEX >= 0x030D0000
  return PyObject_GetOptionalAttr(obj, name, attr);
#elif defined(ZRV_CHECKED_INTERNALS)
  return _PyObject_LookupAttr(obj, name, attr);
#else
  *attr = PyObject_GetAttr(obj, name);
  if (*attr) return 1;
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
  PyErr_Clear();
  return 0;
#endif
}

}  // namespace zrv::compat

#endif
