// Exceptions of the module and the translation of every failure into one.
#ifndef ZRV_SWIG_ERRORS_H
#define ZRV_SWIG_ERRORS_H

#include "runtime.h"

// Conversion result codes.
inline constexpr int SWIG_ERROR = -1;
inline constexpr int SWIG_TypeError = -5;
inline constexpr int SWIG_OverflowError = -7;
inline constexpr int SWIG_NEWOBJ = 512;

extern PyObject *zorvane_error;
extern PyObject *file_format_error;
extern PyObject *statistics_error;
extern PyObject *sequence_mismatch_error;

// Creates the four classes and adds them to the module dictionary.
void create_exception_classes(PyObject *module);

// The exception class of a conversion result code.
PyObject *SWIG_Python_ErrorType(int code);

// "in method '<name>', argument <n> of type '<ctype>'", raised with the class
// of the conversion code.
void raise_argument_error(int code, const char *function, int argnum, const char *ctype);

// Turns the core library's pending error into a Python exception; always
// returns 1 with an exception set.
int check_for_error();

#endif
