// Holders for temporaries, each released by its own destructor.
#ifndef ZRV_CONVERT_OWNED_H
#define ZRV_CONVERT_OWNED_H

#ifndef PY_SSIZE_T_CLEAN
#define PY_SSIZE_T_CLEAN
#endif
#include <Python.h>
#include <glib.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <string_view>

#include "../runtime/runtime.h"

namespace zrv {

struct free_deleter {
  void operator()(void *p) const noexcept { std::free(p); }
};
// Memory from malloc; malloc_ptr<T[]> for arrays.
template <class T>
using malloc_ptr = std::unique_ptr<T, free_deleter>;

// Every allocation of the module for an argument, a result or a bridge
// buffer may fail, and fails as MemoryError: the result of an allocation,
// with the memory error pending when it is null.  GLib's aborting
// allocators are never used for them, only its g_try_ forms, whose memory
// g_free and g_strfreev release as they release g_malloc's.
template <class P>
P allocated(P p) {
  if (!p) PyErr_NoMemory();
  return p;
}

// n elements from malloc; empty, with the memory error pending, when there
// is no memory.
template <class T>
malloc_ptr<T[]> malloc_array(std::size_t n) {
  return malloc_ptr<T[]>(allocated(static_cast<T *>(std::malloc(sizeof(T) * n))));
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

// A NUL-terminated GLib copy of text up to its first NUL, as g_strdup
// makes; null with the memory error pending when there is no memory.
inline char *try_strdup(std::string_view text) {
  std::size_t n = strnlen(text.data(), text.size());
  char *copy = allocated(static_cast<char *>(g_try_malloc(n + 1)));
  if (copy) {
    std::memcpy(copy, text.data(), n);
    copy[n] = '\0';
  }
  return copy;
}

// Gives str the GLib buffer text (len bytes and a NUL, cap bytes in all),
// freeing its old buffer.  GString's own growth aborts when memory runs out,
// so text that may not fit is placed in a buffer allocated beforehand.
inline void gstring_take(GString *str, char *text, std::size_t len, std::size_t cap) {
  g_free(std::exchange(str->str, text));
  str->len = len;
  str->allocated_len = cap;
}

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
