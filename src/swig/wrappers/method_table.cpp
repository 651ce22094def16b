#include "method_table.h"

namespace zrv::wrappers {

namespace {

std::vector<const table *> &registry() {
  static std::vector<const table *> tables;
  return tables;
}

}  // namespace

table::table(std::initializer_list<rows::entry> entries) : entries_(entries) {
  registry().push_back(this);
}

const std::vector<const table *> &all_tables() { return registry(); }

}  // namespace zrv::wrappers

namespace {

PyObject *instance_method_new(PyObject *, PyObject *func) { return PyInstanceMethod_New(func); }

}  // namespace

PyMethodDef *SwigMethods() {
  static std::vector<PyMethodDef> methods;
  if (methods.empty()) {
    methods.push_back({"SWIG_PyInstanceMethod_New", instance_method_new, METH_O, nullptr});
    for (const auto *t : zrv::wrappers::all_tables())
      for (const auto &e : t->entries()) methods.push_back(e.def);
    methods.push_back({nullptr, nullptr, 0, nullptr});
  }
  return methods.data();
}
