// The pybind11 reference.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "bindings.h"

namespace py = pybind11;

PYBIND11_MODULE(_zrvbench_pb11, m) {
  // Returned records stay owned by C++, and None is a valid argument.
  BIND_ALL(py, m, py::return_value_policy::reference, .none(true))
}
