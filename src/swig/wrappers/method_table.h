// The wrapper tables of every domain, joined into the module's method table.
#ifndef ZRV_WRAPPERS_METHOD_TABLE_H
#define ZRV_WRAPPERS_METHOD_TABLE_H

#include <vector>

#include "../convert/row.h"

namespace zrv::wrappers {

using table = std::vector<rows::entry>;

extern const table startup;      // start-up, environment and utilities
extern const table alignments;   // alignments and sequences
extern const table models;       // models
extern const table restraints;   // restraints and energy
extern const table profiles;     // profiles and sequence databases
extern const table density;      // density maps, SAXS and assessment
extern const table top;          // top-level functions and table hooks
extern const table coordinates;  // coordinates, residues and atoms
extern const table aligners;     // alignment algorithms
extern const table selections;   // selections, superposition and optimisers
extern const table arrays;       // array views

// Every table in method-table order.
const std::vector<const table *> &all_tables();

}  // namespace zrv::wrappers

// Entry 0 and every wrapper, with the null sentinel: built once, at import.
PyMethodDef *SwigMethods();

#endif
