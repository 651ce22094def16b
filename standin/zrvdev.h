/* Test control of the stand-in core library.
 *
 * Exported from libzorvane.so.11 so that tests can script failures and
 * result shapes (usually through ctypes on the already loaded library).
 * Functions are named by their C name, e.g. "zrv_model_read"; a name that
 * is no core function's is ignored. Every scripted effect is consumed by
 * the call it applies to, unless said otherwise, and everything is
 * forgotten by zrvdev_reset. */

#ifndef ZRVDEV_H
#define ZRVDEV_H

#if defined(__GNUC__)
#define ZRVDEV_API __attribute__((visibility("default")))
#else
#define ZRVDEV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Forget scripted failures and outputs and recorded arguments, clear the
 * pending error and zero the call counters. */
ZRVDEV_API void zrvdev_reset(void);

/* How many strings the stand-in handed out as its own (and keeps) its
 * callers have freed since the process started. Such a string is neither
 * freed again nor handed out again. */
ZRVDEV_API long zrvdev_kept_copies_freed(void);

/* The next call of `function` fails: in place of its own behaviour it
 * stores 1 in its status, zeros (or filled values) in its outputs and
 * returns 0 or NULL (zrv_file_open and zrv_file_open_stream, whose failure
 * is a NULL result, return NULL) and, when `message` is not NULL, leaves a
 * pending error of the core's own domain with `code` and `message`; with
 * `message` NULL no error is left pending. Functions without a status
 * still leave the error pending but otherwise behave as usual. Scripting
 * the same function several times fails that many successive calls. */
ZRVDEV_API void zrvdev_fail_next(const char *function, int code,
                                 const char *message);

/* As zrvdev_fail_next, with the pending error in a foreign GLib domain
 * (code 1). */
ZRVDEV_API void zrvdev_fail_next_foreign(const char *function,
                                         const char *message);

/* How often `function` ran since the last reset. */
ZRVDEV_API long zrvdev_call_count(const char *function);

/* What the last call of a core function passed in its C parameter
   `position` (from 1): copies up to bufsize bytes into buf and returns the
   full length, or -1 for a NULL pointer or nothing recorded (an output
   slot). Scalars as their raw bytes; a string up to its NUL; an input array
   or a fixed-width block as its bytes; a NULL-terminated list as its
   strings, each followed by a NUL; any other pointer as its value. */
ZRVDEV_API long zrvdev_last_arg(const char *function, int position, void *buf, long bufsize);

/* The next call of `function` fails as with zrvdev_fail_next but with no
   error record of the core's own, while a Python RuntimeError with that
   message is left pending in the calling interpreter, as a Python callback
   that raised would. */
ZRVDEV_API void zrvdev_raise_python_next(const char *function, const char *message);

/* The next call of `function` stores copies of `first` and `second` in its
 * first and second string output slots (NULL leaves the slot NULL). Slots
 * of type char ** get malloc'd copies the caller frees; slots of type
 * const char ** get copies kept alive until reset. A function with a
 * string result and no string slots returns `first` instead (a malloc'd
 * copy when the caller frees its result, a kept copy otherwise), in place
 * of the function's own behaviour. The strings take effect even when the
 * same call is scripted to fail. */
ZRVDEV_API void zrvdev_set_out_strings(const char *function,
                                       const char *first, const char *second);

/* While on, every call of `function` that has numeric outputs or a numeric
 * result fills them, in place of its own behaviour, with values that show
 * their C order: the k-th scalar output (0-based) gets k+1, or k+1.5 for
 * floating types; the k-th array output gets a malloc'd array of k+1
 * elements 10*(k+1)+j with count k+1 (a caller-supplied buffer is filled to
 * its length with the same values); a numeric result is 100, a gboolean
 * result TRUE. */
ZRVDEV_API void zrvdev_fill_outputs(const char *function, int on);

/* User restraint forms, as the energy would call them; they must be called
 * with the interpreter lock held (ctypes.PyDLL). zrvdev_user_form_call
 * calls form `iform`'s evaluation (`which` 0, with `deriv`, filling fderv
 * and *val) or its measure `which` 1 to 6 (vmin, vheavy, rvmin, rvheavy,
 * rsrmin, rsrheavy, filling val); zrvdev_user_form_range calls its range
 * function. Each returns the callback's result, or -1 when the form or the
 * function does not exist. */
ZRVDEV_API int zrvdev_user_form_call(int iform, int which, const float *feat,
                                     const int *iftyp, const int *modal,
                                     int n_feat, const float *pcsr, int n_pcsr,
                                     int deriv, float *fderv, float *val);
ZRVDEV_API int zrvdev_user_form_range(int iform, int iftyp, int modal,
                                      const float *pcsr, int n_pcsr,
                                      float spline_range, float *minfeat,
                                      float *maxfeat);

/* Drops the registered log function, calling its release function (with
 * the interpreter lock held), so that log output goes to standard output
 * again. */
ZRVDEV_API void zrvdev_log_function_clear(void);

/* Gives `mdl` natm atoms at the coordinates xyz (x, y, z for each atom in
 * turn; NULL puts them all at the origin), each the CA atom of a residue of
 * its own numbered from 1, replacing the atoms it had. */
struct zrv_model;
ZRVDEV_API void zrvdev_model_set_atoms(struct zrv_model *mdl, int natm,
                                       const float *xyz);

/* Bytes of the slots that live records take: the stand-in keeps records in
 * arenas of its own, beside the C heap, and a measure of the heap in use
 * adds these. */
ZRVDEV_API size_t zrvdev_records_bytes(void);

#ifdef __cplusplus
}
#endif

#endif /* ZRVDEV_H */
