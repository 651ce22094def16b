// The module's entry point.
#include "runtime/errors.h"
#include "runtime/type_table.h"
#include "wrappers/method_table.h"

// Read by the file bridge to tell text streams from binary ones.
PyObject *text_io_base = nullptr;

namespace {

PyModuleDef module_def = {PyModuleDef_HEAD_INIT, "_zorvane", nullptr, -1, nullptr,
                          nullptr, nullptr, nullptr, nullptr};

}  // namespace

extern "C" PyMODINIT_FUNC PyInit__zorvane() {
  module_def.m_methods = SwigMethods();
  PyObject *module = PyModule_Create2(&module_def, 1013);
  if (!module) return nullptr;
  install_fast_calls(module);
  SWIG_InitializeModule();
  if (PyObject *io = PyImport_ImportModule("io")) {
    Py_XSETREF(text_io_base, PyObject_GetAttrString(io, "TextIOBase"));
    Py_DECREF(io);
  }
  PyErr_Clear();
  create_exception_classes(module);
  return module;
}
