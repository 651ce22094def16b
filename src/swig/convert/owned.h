// Owning holders for memory that crosses to or from the core library.
#ifndef ZRV_CONVERT_OWNED_H
#define ZRV_CONVERT_OWNED_H

#include <glib.h>

#include <cstdlib>
#include <memory>

#include "../runtime/runtime.h"

namespace zrv {

// malloc'd memory, released with free.
struct free_deleter {
  void operator()(void *p) const noexcept { std::free(p); }
};
template <class T>
using malloc_ptr = std::unique_ptr<T, free_deleter>;

// A NULL-terminated string list, released with g_strfreev.
struct strv_deleter {
  void operator()(char **list) const noexcept { g_strfreev(list); }
};
using strv_ptr = std::unique_ptr<char *, strv_deleter>;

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

}  // namespace zrv

#endif
