// The wrapper tables of every domain, joined into the module's method table.
#ifndef ZRV_WRAPPERS_METHOD_TABLE_H
#define ZRV_WRAPPERS_METHOD_TABLE_H

#include <initializer_list>
#include <vector>

#include "../convert/row.h"

namespace zrv::wrappers {

// A domain's wrappers.  Each table enters itself in the module's method
// table when the module is loaded, so no list of tables is kept by hand.
class table {
 public:
  table(std::initializer_list<rows::entry> entries);
  table(const table &) = delete;
  const std::vector<rows::entry> &entries() const { return entries_; }

 private:
  std::vector<rows::entry> entries_;
};

// Every table, in the order in which the module's objects were loaded.
const std::vector<const table *> &all_tables();

}  // namespace zrv::wrappers

// Entry 0 and every wrapper, with the null sentinel: built once, at import.
PyMethodDef *SwigMethods();

// Gives each wrapper's function object in the module made from SwigMethods()
// its row's vectorcall entry.
void install_fast_calls(PyObject *module);

#endif
