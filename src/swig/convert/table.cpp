/*
 * Each table's constructor adds its address to one shared vector, which is built on first use.
 */
#include "table.h"

namespace zrv::rows {

namespace {

std::vector<const table *> &registry() {
  static std::vector<const table *> tables;
  return tables;
}

}  // namespace

table::table(std::initializer_list<entry> entries) : entries_(entries) {
  registry().push_back(this);
}

const std::vector<const table *> &all_tables() { return registry(); }

}  // namespace zrv::rows
