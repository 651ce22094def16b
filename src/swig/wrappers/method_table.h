// The module's method table, joined from the tables of every domain.
#ifndef ZRV_WRAPPERS_METHOD_TABLE_H
#define ZRV_WRAPPERS_METHOD_TABLE_H

#include "../convert/table.h"

// Entry 0 and every wrapper, with the null sentinel: built once, at import.
PyMethodDef *SwigMethods();

// Replaces each wrapper's function object in the module made from
// SwigMethods() by one made from the wrapper's private entry.
void install_fast_calls(PyObject *module);

#endif
