// What the pybind11 and nanobind references bind: the same core functions
// as the module's rows, with the records as opaque, non-owning classes.
// BIND_ALL(ns, m) expands to the same definitions for either library.
#ifndef ZRVBENCH_BINDINGS_H
#define ZRVBENCH_BINDINGS_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include "zrv_restraints.h"
#include "zrv_selection.h"
#include "zrv_startup.h"
#include "zrv_types.h"
}

// Strings as one blank-padded block as wide as the longest, each cut at its
// first NUL; one blank for no strings.
inline std::string padded_block(const std::vector<std::string> &strings) {
  // Starting at 1 keeps the width nonzero for an empty list or for strings that are all empty.
  // {"CA", "N"} gives width 2 and the block "CAN ", and no strings give a single blank.
  std::size_t width = 1;
  // size() also counts bytes after an embedded NUL, so the width can exceed the longest text
  // copied but is never less than it. A lone four-byte "A\0BC" gives width 4 and is stored as A
  // and three blanks.
  for (const auto &s : strings) width = std::max(width, s.size());
  std::string block(width * std::max<std::size_t>(strings.size(), 1), ' ');
  // Slot i starts at i * width and gets no terminator; the blanks already in the block are its
  // padding.
  for (std::size_t i = 0; i < strings.size(); ++i)
    std::memcpy(block.data() + i * width, strings[i].c_str(), std::strlen(strings[i].c_str()));
  return block;
}

// A record the benchmark already holds, by address.
template <class T>
T *at(std::uintptr_t address) {
  // An integer carries no type, so the caller must pass the address of a live T. The result owns
  // nothing, and the record must outlive every use of it.
  return reinterpret_cast<T *>(address);
}

// ref is passed to def as the return policy of the two lookups, while none is pasted directly
// after ns::arg("mdl") without a comma, so it must be empty or a suffix such as a member call.
// float_array recovers the string width by dividing the block size by the count, 4 / 2 = 2 for
// {"CA", "N"}, with the divisor held at 1 when there are no strings. A nonzero ierr becomes a C++
// exception, which either library turns into a Python RuntimeError.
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
      [](zrv_model *mdl, const std::vector<float> &params,                                   \
         const std::vector<std::string> &atom_ids) {                                         \
        std::string block = padded_block(atom_ids);                                          \
        int ierr;                                                                            \
        zrv_restraints_top_add(mdl, params.data(), int(params.size()), block.data(),         \
                               int(block.size() / std::max<std::size_t>(atom_ids.size(), 1)), \
                               int(atom_ids.size()), &ierr);                                 \
        if (ierr) throw std::runtime_error("zrv_restraints_top_add failed");                 \
      },                                                                                     \
      ns::arg("mdl") none, ns::arg("restraint_parameters"), ns::arg("atom_ids"));

#endif
