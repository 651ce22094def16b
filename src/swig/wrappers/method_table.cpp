#include "method_table.h"

namespace {

PyObject *instance_method_new(PyObject *, PyObject *func) { return PyInstanceMethod_New(func); }

// The method table and, beside it, each wrapper's private entry of the
// same name (a null name for entry 0 and the sentinel).
struct method_table {
  std::vector<PyMethodDef> defs;
  std::vector<PyMethodDef> fast;
};

const method_table &methods() {
  static method_table m;
  if (m.defs.empty()) {
    m.defs.push_back({"SWIG_PyInstanceMethod_New", instance_method_new, METH_O, nullptr});
    m.fast.push_back({});
    for (const auto *t : zrv::rows::all_tables())
      for (const auto &e : t->entries()) {
        m.defs.push_back(e.def);
        m.fast.push_back({e.def.ml_name,
                          reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(e.fast)),
                          METH_FASTCALL | METH_KEYWORDS, nullptr});
      }
    m.defs.push_back({nullptr, nullptr, 0, nullptr});
    m.fast.push_back({});
  }
  return m;
}

}  // namespace

PyMethodDef *SwigMethods() { return const_cast<PyMethodDef *>(methods().defs.data()); }

// The interpreter specialises calls of a function object by its entry's
// flags, and never those of a METH_VARARGS entry: each such call would
// build a tuple (and a dict) first.  So each wrapper the module made from
// the table is replaced by a function object of the same name, self and
// module made from its private entry.  Where that cannot be done (no
// memory), the table's object stays, which gives the same results.
void install_fast_calls(PyObject *module) {
  const method_table &m = methods();
  PyObject *dict = PyModule_GetDict(module);
  zrv::py_ref name(PyModule_GetNameObject(module));
  for (std::size_t i = 0; name && i < m.fast.size(); ++i) {
    if (!m.fast[i].ml_name) continue;
    zrv::py_ref f(PyCFunction_NewEx(const_cast<PyMethodDef *>(&m.fast[i]), module, name.get()));
    if (!f || PyDict_SetItemString(dict, m.fast[i].ml_name, f.get()) < 0) break;
  }
  PyErr_Clear();
}

// As the interpreter calls a function object made from the table's entry.
PyObject *zrv::rows::call_through_table(const PyMethodDef &def, PyObject *self,
                                        PyObject *const *argv, Py_ssize_t nargs,
                                        PyObject *kwnames) {
  zrv::py_ref args(PyTuple_New(nargs));
  if (!args) return nullptr;
  for (Py_ssize_t i = 0; i < nargs; ++i) PyTuple_SET_ITEM(args.get(), i, Py_NewRef(argv[i]));
  zrv::py_ref kwargs;
  if (Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0) {
    kwargs.reset(PyDict_New());
    if (!kwargs) return nullptr;
    for (Py_ssize_t k = 0; k < nkw; ++k)
      if (PyDict_SetItem(kwargs.get(), PyTuple_GET_ITEM(kwnames, k), argv[nargs + k]) < 0)
        return nullptr;
  }
  zrv::py_ref table_object(PyCFunction_NewEx(const_cast<PyMethodDef *>(&def), self, nullptr));
  if (!table_object) return nullptr;
  return PyObject_Call(table_object.get(), args.get(), kwargs.get());
}
