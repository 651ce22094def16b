// Holders for temporaries, each released by its own destructor.
#ifndef ZRV_CONVERT_OWNED_H
#define ZRV_CONVERT_OWNED_H

#ifndef PY_SSIZE_T_CLEAN
#define PY_SSIZE_T_CLEAN
#endif
#include <Python.h>
#include <glib.h>

#include <cstdlib>
#include <memory>

#include "../runtime/runtime.h"

namespace zrv {

struct free_deleter {
  void operator()(void *p) const noexcept { std::free(p); }
};
// Memory from malloc; malloc_ptr<T[]> for arrays.
template <class T>
using malloc_ptr = std::unique_ptr<T, free_deleter>;

// n elements from malloc; empty, with the memory error pending, when there
// is no memory.
template <class T>
malloc_ptr<T[]> malloc_array(std::size_t n) {
  malloc_ptr<T[]> p(static_cast<T *>(std::malloc(sizeof(T) * n)));
  if (!p) PyErr_NoMemory();
  return p;
}

// A NULL-terminated string list, released with g_strfreev.
struct strv_deleter {
  void operator()(char **v) const noexcept { g_strfreev(v); }
};
using strv_ptr = std::unique_ptr<char *[], strv_deleter>;

// GLib memory, released with g_free.
struct g_free_deleter {
  void operator()(void *p) const noexcept { g_free(p); }
};
template <class T>
using g_ptr = std::unique_ptr<T, g_free_deleter>;

// A reference to a Python object, dropped with Py_XDECREF.
struct py_decref {
  void operator()(PyObject *o) const noexcept { Py_XDECREF(o); }
};
using py_ref = std::unique_ptr<PyObject, py_decref>;

// Memory that the core takes over once a call succeeds.  Until the holder
// hands it over (release()), Release frees it, so every path on which the
// core does not take it frees it.
template <auto Release>
struct released_by {
  void operator()(void *p) const noexcept { Release(p); }
};
template <class T, auto Release>
using until_core_takes = std::unique_ptr<T, released_by<Release>>;

}  // namespace zrv

#endif
