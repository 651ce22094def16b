#include "method_table.h"

namespace zrv::wrappers {

const std::vector<const table *> &all_tables() {
  static const std::vector<const table *> tables = {
      &startup, &alignments, &models, &restraints, &profiles, &density,
      &top,     &coordinates, &aligners, &selections, &arrays};
  return tables;
}

}  // namespace zrv::wrappers

namespace {

PyObject *instance_method_new(PyObject *, PyObject *func) { return PyInstanceMethod_New(func); }

}  // namespace

PyMethodDef *SwigMethods() {
  static std::vector<PyMethodDef> methods;
  if (methods.empty()) {
    methods.push_back({"SWIG_PyInstanceMethod_New", instance_method_new, METH_O, nullptr});
    for (const auto *t : zrv::wrappers::all_tables())
      for (const auto &e : *t) methods.push_back(e.def);
    methods.push_back({nullptr, nullptr, 0, nullptr});
  }
  return methods.data();
}
