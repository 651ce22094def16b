// The handle object: a C pointer with its type descriptor.
#include "errors.h"
#include "runtime.h"

#include "pycompat.h"

#include <cstdio>
#include <cstring>
#include <utility>

PyTypeObject *SwigPyObject_ready_type = nullptr;

namespace {

PyObject *swig_this = nullptr;

SwigPyObject *as_handle(PyObject *o) { return reinterpret_cast<SwigPyObject *>(o); }

PyObject *handle_repr(PyObject *self) {
  SwigPyObject *h = as_handle(self);
  PyObject *repr = PyUnicode_FromFormat("<Swig Object of type '%s' at %p>",
                                        SwigPyObject_display_name(h->ty), self);
  if (repr && h->next) {
    PyObject *nrep = PyObject_Repr(h->next);
    if (!nrep) {
      Py_DECREF(repr);
      return nullptr;
    }
    PyObject *joined = PyUnicode_Concat(repr, nrep);
    Py_DECREF(repr);
    Py_DECREF(nrep);
    repr = joined;
  }
  return repr;
}

PyObject *handle_repr_method(PyObject *self, PyObject *) { return handle_repr(self); }

PyObject *handle_int(PyObject *self) { return PyLong_FromVoidPtr(as_handle(self)->ptr); }

PyObject *handle_richcompare(PyObject *a, PyObject *b, int op) {
  if ((op != Py_EQ && op != Py_NE) || !SwigPyObject_Check(b)) Py_RETURN_NOTIMPLEMENTED;
  bool equal = as_handle(a)->ptr == as_handle(b)->ptr;
  return PyBool_FromLong(op == Py_EQ ? equal : !equal);
}

void handle_dealloc(PyObject *self);

// Drops a `next` chain link by link.  Releasing each link from inside the
// release of the one before it would take a C stack frame per handle and
// overflow on a long chain, so a handle that only the chain holds is first
// detached from its successor.  That holds for the handles of every module
// of this runtime, whose records are laid out alike: a chain may mix them.
void release_chain(PyObject *next) {
  while (next && Py_REFCNT(next) == 1 && SwigPyObject_Check(next)) {
    PyObject *after = std::exchange(as_handle(next)->next, nullptr);
    Py_DECREF(next);
    next = after;
  }
  Py_XDECREF(next);
}

// Calls a type's destroy function on an owning handle.  It may be Python
// code, which must not run with an exception pending: a handle can be
// released while one propagates.  That exception is set aside and stands
// afterwards; one the destroy raises itself can go nowhere but to the
// unraisable hook.
void destroy_owned(SwigPyObject *h, SwigPyClientData *data, PyObject *self) {
  PyObject *destroy = data->destroy;
  error_set_aside pending;
  PyObject *res = nullptr;
  if (data->delargs || !PyCFunction_Check(destroy)) {
    // A destroy object that is no C function can only be called normally.
    PyObject *tmp = SwigPyObject_New(h->ptr, h->ty, 0);
    if (tmp) {
      res = PyObject_CallOneArg(destroy, tmp);
      Py_DECREF(tmp);
    }
  } else {
    PyCFunction meth = PyCFunction_GET_FUNCTION(destroy);
    PyObject *mself = PyCFunction_GET_SELF(destroy);
    res = meth(mself, self);
  }
  if (res)
    Py_DECREF(res);
  else if (PyErr_Occurred())
    PyErr_WriteUnraisable(destroy);
}

void handle_dealloc(PyObject *self) {
  SwigPyObject *h = as_handle(self);
  if (h->own == 1) {
    swig_type_info *ty = h->ty;
    auto *data = ty ? static_cast<SwigPyClientData *>(ty->clientdata) : nullptr;
    if (data && data->destroy) {
      destroy_owned(h, data, self);
    } else {
      std::printf("swig/python detected a memory leak of type '%s', no destructor found.\n",
                  SwigPyObject_display_name(ty));
      std::fflush(stdout);
    }
  }
  release_chain(h->next);
  PyObject_Free(self);
}

PyObject *handle_disown(PyObject *self, PyObject *) {
  as_handle(self)->own = 0;
  Py_RETURN_NONE;
}

PyObject *handle_acquire(PyObject *self, PyObject *) {
  as_handle(self)->own = 1;
  Py_RETURN_NONE;
}

PyObject *handle_own(PyObject *self, PyObject *args) {
  PyObject *val = nullptr;
  if (!PyArg_UnpackTuple(args, "own", 0, 1, &val)) return nullptr;
  PyObject *before = PyBool_FromLong(as_handle(self)->own);
  if (val) {
    int truth = PyObject_IsTrue(val);
    if (truth < 0) {
      Py_DECREF(before);
      return nullptr;
    }
    as_handle(self)->own = truth ? 1 : 0;
  }
  return before;
}

PyObject *handle_append(PyObject *self, PyObject *next) {
  if (!SwigPyObject_Check(next)) {
    PyErr_SetString(PyExc_TypeError, "Attempt to append a non SwigPyObject");
    return nullptr;
  }
  // A chain that loops back would make every later conversion spin forever.
  for (PyObject *p = next; p; p = as_handle(p)->next) {
    if (p == self) {
      PyErr_SetString(PyExc_ValueError, "Attempt to append a handle to its own chain");
      return nullptr;
    }
  }
  Py_INCREF(next);
  Py_XSETREF(as_handle(self)->next, next);
  Py_RETURN_NONE;
}

PyObject *handle_next(PyObject *self, PyObject *) {
  PyObject *n = as_handle(self)->next;
  return Py_NewRef(n ? n : Py_None);
}

PyMethodDef handle_methods[] = {
    {"disown", handle_disown, METH_NOARGS, "releases ownership of the pointer"},
    {"acquire", handle_acquire, METH_NOARGS, "acquires ownership of the pointer"},
    {"own", handle_own, METH_VARARGS, "returns/sets ownership of the pointer"},
    {"append", handle_append, METH_O, "appends another 'this' object"},
    {"next", handle_next, METH_NOARGS, "returns the next 'this' object"},
    {"__repr__", handle_repr_method, METH_NOARGS, "returns object representation"},
    {nullptr, nullptr, 0, nullptr}};

PyNumberMethods handle_as_number;
PyTypeObject handle_type_template;

}  // namespace

const char *SwigPyObject_display_name(const swig_type_info *ty) {
  if (!ty) return "unknown";
  if (!ty->str) return ty->name;
  const char *last = std::strrchr(ty->str, '|');
  return last ? last + 1 : ty->str;
}

PyTypeObject *SwigPyObject_type() {
  if (SwigPyObject_ready_type) return SwigPyObject_ready_type;
  PyTypeObject *t = &handle_type_template;
  Py_SET_REFCNT(reinterpret_cast<PyObject *>(t), 1);
  t->tp_name = "SwigPyObject";
  t->tp_basicsize = sizeof(SwigPyObject);
  t->tp_dealloc = handle_dealloc;
  t->tp_repr = handle_repr;
  handle_as_number.nb_int = handle_int;
  t->tp_as_number = &handle_as_number;
  t->tp_hash = PyObject_HashNotImplemented;
  t->tp_getattro = PyObject_GenericGetAttr;
  t->tp_flags = Py_TPFLAGS_DEFAULT;
  t->tp_doc = "Swig object carries a C/C++ instance pointer";
  t->tp_richcompare = handle_richcompare;
  t->tp_methods = handle_methods;
  if (PyType_Ready(t) < 0) return nullptr;
  SwigPyObject_ready_type = t;
  return t;
}

bool SwigPyObject_Check(PyObject *op) {
  PyTypeObject *t = Py_TYPE(op);
  if (t == SwigPyObject_ready_type) return true;
  // Another module's handle type goes by the same name.  A class made in
  // Python can take that name too, so the name counts only for a static type
  // whose instances have at least a handle's fields.
  return !(t->tp_flags & Py_TPFLAGS_HEAPTYPE) && t->tp_itemsize == 0 &&
         t->tp_basicsize >= Py_ssize_t(sizeof(SwigPyObject)) &&
         std::strcmp(t->tp_name, "SwigPyObject") == 0;
}

PyObject *SwigPyObject_New(void *ptr, swig_type_info *ty, int own) {
  PyTypeObject *t = SwigPyObject_type();
  if (!t) return nullptr;
  SwigPyObject *h = PyObject_New(SwigPyObject, t);
  if (!h) return nullptr;
  h->ptr = ptr;
  h->ty = ty;
  h->own = own;
  h->next = nullptr;
  return reinterpret_cast<PyObject *>(h);
}

PyObject *SWIG_This() {
  if (!swig_this) swig_this = PyUnicode_InternFromString("this");
  return swig_this;
}

void SWIG_release_this() { Py_CLEAR(swig_this); }

namespace {

// Whether an error of the "this" look-up must reach the caller rather than
// count as no handle: an interrupt, an exit, anything else that is no
// Exception, and a failed allocation.
bool lets_through_lookup_error() {
  return !PyErr_ExceptionMatches(PyExc_Exception) || PyErr_ExceptionMatches(PyExc_MemoryError);
}

// The attribute "this" of obj (a new reference), or null.  A look-up that
// raised counts as no attribute, its error cleared, unless that error must
// reach the caller; it is then pending.  An object without the attribute
// is the common case, so the interpreter is asked not to make the
// AttributeError that it would only be cleared.
PyObject *this_attribute(PyObject *obj) {
  PyObject *attr = nullptr;
  int found = zrv::compat::optional_attr(obj, SWIG_This(), &attr);
  if (found < 0 && !lets_through_lookup_error()) PyErr_Clear();
  return found > 0 ? attr : nullptr;
}

// Follows "this" attributes to a handle.  Unlike a borrowed look-up, the
// result holds a reference: a computed attribute would otherwise be freed
// before it is read.  A chain that never ends in a handle is given up.
// Null with an error pending where the look-up's error must stand.
PyObject *find_handle(PyObject *obj) {
  Py_INCREF(obj);
  for (int depth = 0; depth < 64; ++depth) {
    if (SwigPyObject_Check(obj)) return obj;
    PyObject *attr = this_attribute(obj);
    Py_DECREF(obj);
    if (!attr) return nullptr;
    obj = attr;
  }
  Py_DECREF(obj);
  return nullptr;
}

}  // namespace

PyObject *SWIG_Python_GetSwigThis(PyObject *obj) {
  PyObject *h = find_handle(obj);
  // Borrowed result: the owner of the attribute keeps it alive.
  Py_XDECREF(h);
  return h;
}

swig_cast_info *SWIG_TypeCheck(const char *c, swig_type_info *ty) {
  if (!ty) return nullptr;
  for (swig_cast_info *iter = ty->cast; iter; iter = iter->next) {
    if (std::strcmp(iter->type->name, c) != 0) continue;
    if (iter != ty->cast) {
      // Move the match to the front: the next look-up finds it first.
      iter->prev->next = iter->next;
      if (iter->next) iter->next->prev = iter->prev;
      iter->next = ty->cast;
      iter->prev = nullptr;
      if (ty->cast) ty->cast->prev = iter;
      ty->cast = iter;
    }
    return iter;
  }
  return nullptr;
}

int SWIG_Python_ConvertPtrAndOwn(PyObject *obj, void **ptr, swig_type_info *ty, int,
                                 int *own) {
  if (!obj) return -1;
  if (own) *own = 0;
  if (obj == Py_None) {
    if (ptr) *ptr = nullptr;
    return 0;
  }
  PyObject *head = find_handle(obj);
  if (!head) return -1;
  int res = -1;
  for (SwigPyObject *h = as_handle(head); h; h = as_handle(h->next)) {
    if (!ty || h->ty == ty) {
      if (ptr) *ptr = h->ptr;
      res = 0;
      break;
    }
    swig_cast_info *tc = h->ty ? SWIG_TypeCheck(h->ty->name, ty) : nullptr;
    if (tc) {
      int newmemory = 0;
      void *p = tc->converter ? tc->converter(h->ptr, &newmemory) : h->ptr;
      if (ptr) *ptr = p;
      if (own && newmemory) *own = 1;
      res = 0;
      break;
    }
  }
  Py_DECREF(head);
  return res;
}

namespace {

PyObject *new_proxy_instance(SwigPyClientData *data, PyObject *handle) {
  PyObject *inst = nullptr;
  if (data->newraw) {
    inst = PyObject_Call(data->newraw, data->newargs, nullptr);
  } else if (data->newargs && PyType_Check(data->newargs)) {
    auto *type = reinterpret_cast<PyTypeObject *>(data->newargs);
    // An empty argument tuple: the type's creation slot may look at it.
    PyObject *noargs = PyTuple_New(0);
    if (noargs && type->tp_new) inst = type->tp_new(type, noargs, nullptr);
    Py_XDECREF(noargs);
    // The class's cached attributes are dropped after a bare creation, by
    // the interpreter, which also retires the version tag the caches key on.
    PyType_Modified(type);
  }
  if (inst && PyObject_SetAttr(inst, SWIG_This(), handle) < 0) Py_CLEAR(inst);
  return inst;
}

}  // namespace

PyObject *handle_before_call(swig_type_info *type) {
  auto *data = type ? static_cast<SwigPyClientData *>(type->clientdata) : nullptr;
  if (!data || !data->pytype) return SwigPyObject_New(nullptr, type, 0);
  SwigPyObject *h = PyObject_New(SwigPyObject, data->pytype);
  if (!h) return nullptr;  // the memory error stands
  h->ptr = nullptr;
  h->ty = type;
  h->own = 0;
  h->next = nullptr;
  return reinterpret_cast<PyObject *>(h);
}

PyObject *handle_filled(PyObject *handle, void *ptr, swig_type_info *type) {
  if (!ptr) {
    Py_DECREF(handle);
    Py_RETURN_NONE;
  }
  as_handle(handle)->ptr = ptr;
  auto *data = type ? static_cast<SwigPyClientData *>(type->clientdata) : nullptr;
  if (!data || data->pytype) return handle;
  // A proxy class another module registered wraps the handle: that runs
  // Python code, which can fail like any.
  PyObject *inst = new_proxy_instance(data, handle);
  Py_DECREF(handle);
  if (!inst && !PyErr_Occurred())
    PyErr_SetString(PyExc_RuntimeError, "could not create a proxy instance");
  return inst;
}

PyObject *SWIG_Python_NewPointerObj(PyObject *, void *ptr, swig_type_info *type, int) {
  if (!ptr) Py_RETURN_NONE;
  PyObject *handle = handle_before_call(type);
  return handle ? handle_filled(handle, ptr, type) : nullptr;
}
