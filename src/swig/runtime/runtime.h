// Handle runtime shared, through the capsule, with every extension module
// that speaks the same protocol.  The record layouts below are read by those
// modules, so their fields, order and types never change.
#ifndef ZRV_SWIG_RUNTIME_H
#define ZRV_SWIG_RUNTIME_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <cstddef>

extern "C" {

struct swig_type_info;
struct swig_cast_info;

typedef void *(*swig_converter_func)(void *, int *);
typedef swig_type_info *(*swig_dycast_func)(void **);

struct swig_type_info {
  const char *name;          // mangled name, the key of every look-up
  const char *str;           // human-readable names, '|'-separated
  swig_dycast_func dcast;
  swig_cast_info *cast;      // head of the cast list
  void *clientdata;
  int owndata;
};

struct swig_cast_info {
  swig_type_info *type;
  swig_converter_func converter;
  swig_cast_info *next;
  swig_cast_info *prev;
};

struct swig_module_info {
  swig_type_info **types;
  size_t size;
  swig_module_info *next;
  swig_type_info **type_initial;
  swig_cast_info **cast_initial;
  void *clientdata;
};

struct SwigPyClientData {
  PyObject *klass;
  PyObject *newraw;
  PyObject *newargs;
  PyObject *destroy;
  int delargs;
  int implicitconv;
  PyTypeObject *pytype;
};

struct SwigPyObject {
  PyObject_HEAD
  void *ptr;
  swig_type_info *ty;
  int own;
  PyObject *next;
};

}  // extern "C"

// Each module that links the runtime defines its own record and tables.
extern swig_module_info swig_module;
// Hands over the module's own descriptors and cast lists, for registration.
void SWIG_module_tables(swig_type_info ***type_initial, swig_cast_info ***cast_initial);

inline constexpr const char *kCapsuleName = "swig_runtime_data4.type_pointer_capsule";

// Handle objects.  The type is made ready on first use; until then the
// cached pointer is null.
extern PyTypeObject *SwigPyObject_ready_type;
PyTypeObject *SwigPyObject_type();
bool SwigPyObject_Check(PyObject *op);
PyObject *SwigPyObject_New(void *ptr, swig_type_info *ty, int own);
const char *SwigPyObject_display_name(const swig_type_info *ty);

// Conversions used by every wrapper.  A failed look-up of "this" that
// must reach the caller (an interrupt, an exit, MemoryError) leaves its
// error pending on a failure; any other failure leaves none.
PyObject *SWIG_This();
void SWIG_release_this();
PyObject *SWIG_Python_GetSwigThis(PyObject *obj);
int SWIG_Python_ConvertPtrAndOwn(PyObject *obj, void **ptr, swig_type_info *ty,
                                 int flags, int *own);
PyObject *SWIG_Python_NewPointerObj(PyObject *self, void *ptr, swig_type_info *type,
                                    int flags);
// The two steps of SWIG_Python_NewPointerObj, for a result whose pointer a
// core call gives: the handle is made before the call (null with the
// memory error pending), so that once the core has made a record no
// allocation of the handle can fail and leave it unreachable; filling it
// takes it over and returns the handle, or None for a null pointer.
PyObject *handle_before_call(swig_type_info *type);
PyObject *handle_filled(PyObject *handle, void *ptr, swig_type_info *type);
swig_cast_info *SWIG_TypeCheck(const char *c, swig_type_info *ty);

// Registry.
void SWIG_Python_DestroyModule(PyObject *capsule);
void SWIG_InitializeModule();
swig_type_info *SWIG_MangledTypeQuery(const char *name);

// The common case of a conversion, inline wherever it is used: a handle of
// this module's own type carrying exactly the expected descriptor.
[[gnu::always_inline]] inline bool SWIG_QuickPtr(PyObject *obj, void **ptr, swig_type_info *ty) {
  if (Py_TYPE(obj) != SwigPyObject_ready_type || reinterpret_cast<SwigPyObject *>(obj)->ty != ty)
    return false;
  *ptr = reinterpret_cast<SwigPyObject *>(obj)->ptr;
  return true;
}

// The common cases of a conversion, kept inline: that handle, and None.
inline int SWIG_ConvertPtr(PyObject *obj, void **ptr, swig_type_info *ty) {
  if (SWIG_QuickPtr(obj, ptr, ty)) [[likely]]
    return 0;
  if (obj == Py_None) {
    *ptr = nullptr;
    return 0;
  }
  return SWIG_Python_ConvertPtrAndOwn(obj, ptr, ty, 0, nullptr);
}

#endif
