// The module's entry point.
#include "bridges/file_bridge.h"
#include "runtime/errors.h"
#include "runtime/type_table.h"
#include "wrappers/method_table.h"

// Read by the file bridge to tell text streams from binary ones.
PyObject *text_io_base = nullptr;
PyInterpreterState *text_io_interpreter = nullptr;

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
  // Cached for the main interpreter only, which lives as long as the
  // process; the others find theirs when they need it.
  if (PyInterpreterState *here = PyInterpreterState_Get(); here == PyInterpreterState_Main()) {
    Py_XSETREF(text_io_base, import_text_io_base());
    text_io_interpreter = here;
  }
  create_exception_classes(module);
  return module;
}
