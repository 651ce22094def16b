// A table of rows: the entries of one domain's wrappers, which the module
// joins into its method table.
#ifndef ZRV_CONVERT_TABLE_H
#define ZRV_CONVERT_TABLE_H

#include <initializer_list>
#include <vector>

#include "row.h"

namespace zrv::rows {

// A domain's wrappers.  Each table enters itself in the module's method
// table when the module is loaded, so no list of tables is kept by hand.
class table {
 public:
  table(std::initializer_list<entry> entries);
  table(const table &) = delete;
  const std::vector<entry> &entries() const { return entries_; }

 private:
  std::vector<entry> entries_;
};

// Every table, in the order in which the module's objects were loaded.
const std::vector<const table *> &all_tables();

}  // namespace zrv::rows

#endif
