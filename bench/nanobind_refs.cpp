// The nanobind reference.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include "bindings.h"

namespace nb = nanobind;

NB_MODULE(_zrvbench_nb, m) {
  // The benchmark keeps its wrapped records to the end.
  nb::set_leak_warnings(false);
  BIND_ALL(nb, m, nb::rv_policy::reference, .none())
}
