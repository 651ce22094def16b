// The module's method table, joined from the tables of every domain.
#ifndef ZRV_WRAPPERS_METHOD_TABLE_H
#define ZRV_WRAPPERS_METHOD_TABLE_H

#include "../convert/table.h"

// Entry 0 and every wrapper, with the null sentinel: built once, at import.
PyMethodDef *SwigMethods();

// Gives each wrapper's function object in the module made from SwigMethods()
// its row's vectorcall entry.
void install_fast_calls(PyObject *module);

#endif
