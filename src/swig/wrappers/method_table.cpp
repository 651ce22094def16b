#include "method_table.h"

#include "../runtime/pycompat.h"

namespace {

PyObject *instance_method_new(PyObject *, PyObject *func) { return PyInstanceMethod_New(func); }

// The method table and, beside it, each entry's vectorcall entry (none for
// entry 0 and the sentinel).
struct method_table {
  std::vector<PyMethodDef> defs;
  std::vector<vectorcallfunc> fast;
};

const method_table &methods() {
  static method_table m;
  if (m.defs.empty()) {
    m.defs.push_back({"SWIG_PyInstanceMethod_New", instance_method_new, METH_O, nullptr});
    m.fast.push_back(nullptr);
    for (const auto *t : zrv::rows::all_tables())
      for (const auto &e : t->entries()) {
        m.defs.push_back(e.def);
        m.fast.push_back(e.fast);
      }
    m.defs.push_back({nullptr, nullptr, 0, nullptr});
    m.fast.push_back(nullptr);
  }
  return m;
}

}  // namespace

PyMethodDef *SwigMethods() { return const_cast<PyMethodDef *>(methods().defs.data()); }

// The interpreter gives a function object of METH_VARARGS no vectorcall
// entry of its own, so every call would build a tuple (and a dict) first;
// the row's entry reads the interpreter's array instead.  The object stays
// what the interpreter made from the table (flags, name, no signature).
// Where the interpreter's function objects cannot be given an entry that it
// is then proven to call (pycompat.h), none is given: every call goes
// through the table's functions.
void install_fast_calls(PyObject *module) {
  const method_table &m = methods();
  PyObject *dict = PyModule_GetDict(module);
  for (std::size_t i = 0; i < m.defs.size(); ++i) {
    if (!m.fast[i]) continue;
    PyObject *f = PyDict_GetItemString(dict, m.defs[i].ml_name);
    if (!f || !PyCFunction_Check(f) || PyCFunction_GET_FUNCTION(f) != m.defs[i].ml_meth) continue;
    if (!zrv::compat::set_vectorcall(f, m.fast[i])) break;
  }
  PyErr_Clear();
}

// As the interpreter calls an object without a vectorcall entry.
PyObject *zrv::rows::call_through_table(PyObject *callable, PyObject *const *argv,
                                        size_t nargsf, PyObject *kwnames) {
  Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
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
  if (Py_EnterRecursiveCall(" while calling a Python object")) return nullptr;
  PyObject *result = Py_TYPE(callable)->tp_call(callable, args.get(), kwargs.get());
  Py_LeaveRecursiveCall();
  return result;
}
