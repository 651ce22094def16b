// What the pybind11 and nanobind references bind: the same core functions
// as the module's rows, with the records as opaque, non-owning classes.
// BIND_ALL(ns, m) expands to the same definitions for either library.
#ifndef ZRVBENCH_BINDINGS_H
#define ZRVBENCH_BINDINGS_H

#include <cstdint>
#include <vector>

extern "C" {
#include "zrv_restraints.h"
#include "zrv_selection.h"
#include "zrv_startup.h"
#include "zrv_types.h"
}

// A record the benchmark already holds, by address.
template <class T>
T *at(std::uintptr_t address) {
  return reinterpret_cast<T *>(address);
}

#define BIND_ALL(ns, m, ref, none)                                                           \
  ns::class_<zrv_libraries>(m, "libraries");                                                 \
  ns::class_<zrv_model>(m, "model");                                                         \
  m.def("libraries_at", &at<zrv_libraries>, ref);                                            \
  m.def("model_at", &at<zrv_model>, ref);                                                    \
  m.def("seed", [](const zrv_libraries *libs) { return zrv_libraries_rand_seed_get(libs); }, \
        ns::arg("libs"));                                                                    \
  m.def("perturb", [](zrv_libraries *libs, int n) { zrv_random_perturb(libs, n); },          \
        ns::arg("libs"), ns::arg("n"));                                                      \
  m.def(                                                                                     \
      "int_array",                                                                           \
      [](zrv_model *mdl, const std::vector<int> &sel1) {                                     \
        zrv_selection_unbuild(mdl, sel1.data(), int(sel1.size()));                           \
      },                                                                                     \
      ns::arg("mdl") none, ns::arg("sel1"));                                                 \
  m.def(                                                                                     \
      "float_array",                                                                         \
      [](const std::vector<float> &state) {                                                  \
        int ierr;                                                                            \
        zrv_restraints_top_add(nullptr, state.data(), int(state.size()), " ", 1, 0, &ierr);   \
      },                                                                                     \
      ns::arg("state"));

#endif
