// Python sequences to C arrays, fixed-width string blocks and string lists,
// and C arrays back to tuples.  A NULL result always comes with a Python
// exception pending; memory a converter allocated is then already released.
#ifndef ZRV_CONVERT_SEQUENCES_H
#define ZRV_CONVERT_SEQUENCES_H

#include <glib.h>

#include "../runtime/runtime.h"

int *python_to_int_array(PyObject *input, int size, int *sizevar, int *destlist,
                         const char *varname);
float *python_to_float_array(PyObject *input, int size, int *sizevar, float *destlist,
                             const char *varname);
gboolean *python_to_gboolean_array(PyObject *input, int size, int *sizevar,
                                   gboolean *destlist, const char *varname);
char *python_to_f_str_array(PyObject *input, int size, int *sizevar, int *strlenvar,
                            const char *varname);
char **python_to_c_str_array(PyObject *input, const char *varname);

PyObject *python_from_int_array(const int *inarr, int len);
PyObject *python_from_float_array(const float *inarr, int len);

#endif
