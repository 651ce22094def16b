// Test-only module with a small descriptor table of its own: names it
// shares with _zorvane and one it does not.  It makes and checks handles and can
// attach client data to its descriptors.
#include <cstring>

#include "pycompat.h"
#include "runtime.h"

namespace {

swig_type_info descriptors[] = {
    {"_p_char", "char *", nullptr, nullptr, nullptr, 0},
    {"_p_int", "int *", nullptr, nullptr, nullptr, 0},
    {"_p_peer_widget", "struct peer_widget *", nullptr, nullptr, nullptr, 0},
    {"_p_zrv_model", "struct zrv_model *", nullptr, nullptr, nullptr, 0},
    {"_p_zrv_optimizer", "struct zrv_optimizer *", nullptr, nullptr, nullptr, 0},
};
constexpr size_t count = sizeof(descriptors) / sizeof(descriptors[0]);

swig_cast_info casts[count][2] = {
    {{&descriptors[0], nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}},
    {{&descriptors[1], nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}},
    {{&descriptors[2], nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}},
    {{&descriptors[3], nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}},
    {{&descriptors[4], nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}},
};
swig_type_info *initial[count] = {&descriptors[0], &descriptors[1], &descriptors[2],
                                  &descriptors[3], &descriptors[4]};
swig_cast_info *cast_initial[count] = {casts[0], casts[1], casts[2], casts[3], casts[4]};
swig_type_info *resolved[count + 1];

int index_of(const char *name) {
  for (size_t i = 0; i < count; ++i)
    if (std::strcmp(descriptors[i].name, name) == 0) return int(i);
  PyErr_Format(PyExc_KeyError, "no descriptor %s", name);
  return -1;
}

SwigPyClientData client_data[count];

PyObject *make(PyObject *, PyObject *args) {
  const char *name;
  PyObject *address;
  if (!PyArg_ParseTuple(args, "sO:make", &name, &address)) return nullptr;
  int i = index_of(name);
  if (i < 0) return nullptr;
  void *p = PyLong_AsVoidPtr(address);
  if (!p && PyErr_Occurred()) return nullptr;
  return SWIG_Python_NewPointerObj(nullptr, p, resolved[i], 0);
}

PyObject *address(PyObject *, PyObject *args) {
  PyObject *obj;
  const char *name;
  if (!PyArg_ParseTuple(args, "Os:address", &obj, &name)) return nullptr;
  int i = index_of(name);
  if (i < 0) return nullptr;
  void *p = nullptr;
  if (SWIG_Python_ConvertPtrAndOwn(obj, &p, resolved[i], 0, nullptr) < 0) {
    PyErr_SetString(PyExc_TypeError, "not a handle of that type");
    return nullptr;
  }
  return PyLong_FromVoidPtr(p);
}

PyObject *descriptor(PyObject *, PyObject *args) {
  const char *name;
  int own = 0;
  if (!PyArg_ParseTuple(args, "s|p:descriptor", &name, &own)) return nullptr;
  int i = index_of(name);
  if (i < 0) return nullptr;
  return PyLong_FromVoidPtr(own ? &descriptors[i] : resolved[i]);
}

// Makes instances of `klass` stand for handles of descriptor `name`: with a
// pytype, `klass` must be laid out as a handle; otherwise it is a proxy class
// created bare and given the handle as its "this".  `destroy`, if given, is
// called for owning handles.
PyObject *set_client_data(PyObject *, PyObject *args) {
  const char *name;
  PyObject *klass, *destroy = Py_None;
  int as_pytype = 0;
  if (!PyArg_ParseTuple(args, "sO|pO:set_client_data", &name, &klass, &as_pytype, &destroy))
    return nullptr;
  int i = index_of(name);
  if (i < 0) return nullptr;
  SwigPyClientData &cd = client_data[i];
  cd = SwigPyClientData{};
  cd.klass = Py_NewRef(klass);
  if (as_pytype)
    cd.pytype = reinterpret_cast<PyTypeObject *>(klass);
  else
    cd.newargs = Py_NewRef(klass);
  if (destroy != Py_None) {
    cd.destroy = Py_NewRef(destroy);
    cd.delargs = 1;
  }
  resolved[i]->clientdata = &cd;
  resolved[i]->owndata = 1;
  Py_RETURN_NONE;
}

PyObject *clear_client_data(PyObject *, PyObject *args) {
  const char *name;
  if (!PyArg_ParseTuple(args, "s:clear_client_data", &name)) return nullptr;
  int i = index_of(name);
  if (i < 0) return nullptr;
  resolved[i]->clientdata = nullptr;
  resolved[i]->owndata = 0;
  Py_RETURN_NONE;
}

// The cheapest functions of the two calling conventions the wrappers use:
// baselines for measuring what a wrapper adds.
PyObject *noop(PyObject *, PyObject *) { Py_RETURN_NONE; }
PyObject *noop_kw(PyObject *, PyObject *, PyObject *) { Py_RETURN_NONE; }

// The entry a function object was made from: (flags, function address).
PyObject *method_of(PyObject *, PyObject *f) {
  if (!PyCFunction_Check(f)) {
    PyErr_SetString(PyExc_TypeError, "not a builtin function");
    return nullptr;
  }
  return Py_BuildValue("iN", PyCFunction_GetFlags(f),
                       PyLong_FromVoidPtr(reinterpret_cast<void *>(PyCFunction_GetFunction(f))));
}

// A module's method table as its definition holds it, sentinel included:
// [(name or None, flags, function address, doc or None)].
PyObject *table_entries(PyObject *, PyObject *module) {
  PyModuleDef *def = PyModule_GetDef(module);
  if (!def) return nullptr;
  PyObject *out = PyList_New(0);
  for (PyMethodDef *m = def->m_methods;; ++m) {
    PyObject *row = Py_BuildValue(
        "ziNz", m->ml_name, m->ml_flags,
        PyLong_FromVoidPtr(reinterpret_cast<void *>(m->ml_meth)), m->ml_doc);
    if (!out || !row || PyList_Append(out, row) < 0) {
      Py_XDECREF(row);
      Py_XDECREF(out);
      return nullptr;
    }
    Py_DECREF(row);
    if (!m->ml_name) return out;
  }
}

// A function object made, as the interpreter makes a module's, from entry
// i of the module's own method table.
PyObject *table_function(PyObject *, PyObject *args) {
  PyObject *module;
  Py_ssize_t i;
  if (!PyArg_ParseTuple(args, "On:table_function", &module, &i)) return nullptr;
  PyModuleDef *def = PyModule_GetDef(module);
  if (!def) return nullptr;
  PyObject *name = PyModule_GetNameObject(module);
  if (!name) return nullptr;
  PyObject *f = PyCFunction_NewEx(&def->m_methods[i], module, name);
  Py_DECREF(name);
  return f;
}

// f called as C code calls it: through the tuple protocol, or through the
// vectorcall protocol with the keyword names in a tuple.
PyObject *call_tuple(PyObject *, PyObject *args) {
  PyObject *f, *pos, *kwargs = nullptr;
  if (!PyArg_ParseTuple(args, "OO!|O!:call_tuple", &f, &PyTuple_Type, &pos, &PyDict_Type,
                        &kwargs))
    return nullptr;
  return PyObject_Call(f, pos, kwargs);
}

PyObject *call_vector(PyObject *, PyObject *args) {
  PyObject *f, *pos, *kwargs = nullptr;
  if (!PyArg_ParseTuple(args, "OO!|O!:call_vector", &f, &PyTuple_Type, &pos, &PyDict_Type,
                        &kwargs))
    return nullptr;
  Py_ssize_t nargs = PyTuple_GET_SIZE(pos), nkw = kwargs ? PyDict_GET_SIZE(kwargs) : 0;
  PyObject *kwnames = nkw ? PyTuple_New(nkw) : nullptr;
  PyObject **argv = PyMem_New(PyObject *, size_t(nargs + nkw + 1));
  if ((nkw && !kwnames) || !argv) {
    Py_XDECREF(kwnames);
    PyMem_Free(argv);
    return PyErr_NoMemory();
  }
  for (Py_ssize_t i = 0; i < nargs; ++i) argv[i] = PyTuple_GET_ITEM(pos, i);
  Py_ssize_t pos_in_dict = 0, k = 0;
  PyObject *key, *value;
  while (kwargs && PyDict_Next(kwargs, &pos_in_dict, &key, &value)) {
    PyTuple_SET_ITEM(kwnames, k, Py_NewRef(key));
    argv[nargs + k++] = value;
  }
  PyObject *result = PyObject_Vectorcall(f, argv, size_t(nargs), kwnames);
  Py_XDECREF(kwnames);
  PyMem_Free(argv);
  return result;
}

PyMethodDef methods[] = {
    {"method_of", method_of, METH_O, nullptr},
    {"table_entries", table_entries, METH_O, nullptr},
    {"table_function", table_function, METH_VARARGS, nullptr},
    {"call_tuple", call_tuple, METH_VARARGS, nullptr},
    {"call_vector", call_vector, METH_VARARGS, nullptr},
    {"noop", noop, METH_VARARGS, nullptr},
    {"noop_kw", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(noop_kw)),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {"make", make, METH_VARARGS, nullptr},
    {"address", address, METH_VARARGS, nullptr},
    {"descriptor", descriptor, METH_VARARGS, nullptr},
    {"set_client_data", set_client_data, METH_VARARGS, nullptr},
    {"clear_client_data", clear_client_data, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr}};

PyModuleDef module_def = {PyModuleDef_HEAD_INIT, "_zrvpeer", nullptr, -1, methods,
                          nullptr, nullptr, nullptr, nullptr};

}  // namespace

swig_module_info swig_module = {resolved, count, nullptr, nullptr, nullptr, nullptr};

void SWIG_module_tables(swig_type_info ***type_initial, swig_cast_info ***cast_initial_out) {
  *type_initial = initial;
  *cast_initial_out = cast_initial;
}

extern "C" PyMODINIT_FUNC PyInit__zrvpeer() {
  PyObject *module = PyModule_Create2(&module_def, 1013);
  if (!module) return nullptr;
  SWIG_InitializeModule();
  // Whether this build reads the interpreter's internals (pycompat.h).
  PyModule_AddIntConstant(module, "checked_internals", zrv::compat::checked_internals);
  return module;
}
