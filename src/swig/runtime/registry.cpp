// The process-wide ring of module records, reached through a capsule, and
// the resolution of this module's descriptors against it.
#include "runtime.h"

#include <cstring>

namespace {

swig_module_info *cached_head = nullptr;

// Null when no capsule can be imported. Only a hit is cached, so a miss is looked up again on the
// next call.
swig_module_info *ring_head() {
  if (!cached_head) {
    void *p = PyCapsule_Import(kCapsuleName, 0);
    if (PyErr_Occurred()) {
      PyErr_Clear();
      p = nullptr;
    }
    cached_head = static_cast<swig_module_info *>(p);
  }
  return cached_head;
}

void publish_capsule() {
  PyObject *holder = PyImport_AddModule("swig_runtime_data4");  // borrowed
  PyObject *capsule =
      PyCapsule_New(&swig_module, kCapsuleName, SWIG_Python_DestroyModule);
  if (holder && capsule) {
    // The holder takes over the capsule only on success; the variable is then cleared so that the
    // release below does not drop the holder's reference.
    if (PyModule_AddObject(holder, "type_pointer_capsule", capsule) == 0) capsule = nullptr;
  }
  Py_XDECREF(capsule);
  // Publishing is best effort: alone, the module still works.
  PyErr_Clear();
}

// Binary search, so a record's types must be sorted by name in strcmp order. The bounds are
// unsigned: an empty record is turned away first because size - 1 would wrap, and mid == 0 returns
// before high can.
swig_type_info *search_record(const swig_module_info *m, const char *name) {
  if (m->size == 0) return nullptr;
  size_t low = 0, high = m->size - 1;
  while (low <= high) {
    size_t mid = (low + high) / 2;
    const char *mid_name = m->types[mid]->name;
    if (!mid_name) return nullptr;
    int cmp = std::strcmp(name, mid_name);
    if (cmp == 0) return m->types[mid];
    if (cmp < 0) {
      if (mid == 0) return nullptr;
      high = mid - 1;
    } else {
      low = mid + 1;
    }
  }
  return nullptr;
}

// Look-up in the other records of the ring.
swig_type_info *search_others(const char *name) {
  // Starts past this module and ends on coming back to it, so a module alone in the ring finds
  // nothing.
  for (swig_module_info *m = swig_module.next; m && m != &swig_module; m = m->next)
    if (swig_type_info *t = search_record(m, name)) return t;
  return nullptr;
}

// The new head's prev is not set here: SWIG_TypeCheck reads prev only on an entry that is not
// first.
void link_cast(swig_type_info *ty, swig_cast_info *cast) {
  if (ty->cast) ty->cast->prev = cast;
  cast->next = ty->cast;
  ty->cast = cast;
}

}  // namespace

void SWIG_InitializeModule() {
  bool first = false;
  // A null next marks the first call; linking the record to itself makes a ring of one.
  if (!swig_module.next) {
    SWIG_module_tables(&swig_module.type_initial, &swig_module.cast_initial);
    swig_module.next = &swig_module;
    first = true;
  }

  swig_module_info *head = ring_head();
  if (!head) {
    publish_capsule();
  } else {
    swig_module_info *iter = head;
    do {
      if (iter == &swig_module) return;  // already in the ring
      iter = iter->next;
    } while (iter && iter != head);
    // Inserted right after the head: a ring of head alone becomes head, this module, head.
    swig_module.next = head->next;
    head->next = &swig_module;
  }

  if (!first) return;
  bool alone = swig_module.next == &swig_module;
  for (size_t i = 0; i < swig_module.size; ++i) {
    swig_type_info *own = swig_module.type_initial[i];
    swig_type_info *type = own;
    if (!alone) {
      if (swig_type_info *found = search_others(own->name)) {
        if (own->clientdata) found->clientdata = own->clientdata;
        type = found;
      }
    }
    for (swig_cast_info *cast = swig_module.cast_initial[i]; cast->type; ++cast) {
      bool link = true;
      if (swig_type_info *ret = alone ? nullptr : search_others(cast->type->name)) {
        // A descriptor of this module has its cast pointed at the shared source type; a shared
        // descriptor takes the cast only if it lacks one of that name.
        if (type == own) {
          cast->type = ret;
        } else if (SWIG_TypeCheck(ret->name, type)) {
          link = false;  // the shared descriptor already accepts it
        }
      }
      if (link) link_cast(type, cast);
    }
    swig_module.types[i] = type;
  }
  // The terminator follows the last type, so the array needs size + 1 entries.
  swig_module.types[swig_module.size] = nullptr;
}

// Needs SWIG_InitializeModule to have filled types first; this module's own entry wins over the
// ring's.
swig_type_info *SWIG_MangledTypeQuery(const char *name) {
  if (swig_type_info *t = search_record(&swig_module, name)) return t;
  return search_others(name);
}

void SWIG_Python_DestroyModule(PyObject *capsule) {
  auto *m = static_cast<swig_module_info *>(PyCapsule_GetPointer(capsule, kCapsuleName));
  if (m) {
    for (size_t i = 0; i < m->size; ++i) {
      swig_type_info *ty = m->types[i];
      if (!ty || !ty->owndata) continue;
      if (auto *data = static_cast<SwigPyClientData *>(ty->clientdata)) {
        Py_XDECREF(data->newraw);
        Py_XDECREF(data->newargs);
        Py_XDECREF(data->destroy);
      }
    }
  } else {
    PyErr_Clear();
  }
  SWIG_This();  // the cache is released whether or not it was ever made
  SWIG_release_this();
}
