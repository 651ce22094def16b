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

// Adds a note to the pending exception of an argument that failed to
// convert: "<keyword> (Python argument <n>): got <type> <short repr>".  The
// class, message and args stay as they are.
[[gnu::cold]] void note_argument(const char *keyword, int py_position, PyObject *given);

// Adds a note to the pending exception of a callback's result that failed
// its check: "<kind> <callable>: result[ <item>]: got <type> <short repr>";
// item is "" for the result as a whole.
[[gnu::cold]] void note_callback_result(const char *kind, PyObject *callable, const char *item,
                                        PyObject *given);

// Turns the core library's pending error into a Python exception; always
// returns 1 with an exception set.
int check_for_error();

#endif
