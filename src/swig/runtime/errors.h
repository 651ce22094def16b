// Exceptions of the module and the translation of every failure into one.
#ifndef ZRV_SWIG_ERRORS_H
#define ZRV_SWIG_ERRORS_H

#include "runtime.h"

#include "c_stack.h"

// The core's error record, as GLib declares it.
typedef struct _GError GError;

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

// Whether a callback may call Python code: not with an exception pending,
// as when a core calls on after a callback failed; that exception then
// stands as this callback's failure too.  Nor with the C stack nearly used
// up: RecursionError is then pending.
inline bool python_may_run() { return !PyErr_Occurred() && zrv::enough_c_stack(); }

// Sets aside the pending exception, if any, while it lives, and puts it
// back when it ends: Python code can then run in between.
class error_set_aside {
 public:
#if PY_VERSION_HEX >= 0x030C0000
  error_set_aside() : exc_(PyErr_GetRaisedException()) {}
  ~error_set_aside() { PyErr_SetRaisedException(exc_); }
#else
  error_set_aside() { PyErr_Fetch(&type_, &exc_, &traceback_); }
  ~error_set_aside() { PyErr_Restore(type_, exc_, traceback_); }
#endif
  error_set_aside(const error_set_aside &) = delete;
  error_set_aside &operator=(const error_set_aside &) = delete;

 private:
#if PY_VERSION_HEX < 0x030C0000
  PyObject *type_ = nullptr, *traceback_ = nullptr;
#endif
  PyObject *exc_ = nullptr;
};

// Turns the core library's pending error into a Python exception; always
// returns 1 with an exception set.
int check_for_error();
// The same with the error already taken from the core (NULL for none),
// which it frees.
int check_for_error(GError *err);

#endif
