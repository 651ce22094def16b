// The core's own error domain and the pending error: the codes, setting an error, a body's status and the argument checks that report through it.
#pragma once

#include <glib.h>

#include <initializer_list>
#include <span>
#include <utility>

namespace standin {

// The codes of the core's own error domain, named for what each one reports.
enum error_code : int {
  zero_division = 0,
  io_error = 1,
  memory_error = 2,
  eof_error = 3,
  type_error = 4,
  not_implemented = 5,
  index_error = 6,
  value_error = 7,
  format_error = 8,
  overflow_error = 9,
  statistics_error = 10,
  sequence_mismatch = 11,
  unicode_error = 12,
  zorvane_error = 13,
};

// The core's own error domain.
GQuark own_domain();

// Leaves a pending error of the core's own domain, replacing any other.
void set_error(error_code code, const char *fmt, ...) G_GNUC_PRINTF(2, 3);

// Makes err (owned from now on; NULL for none) the pending error, freeing
// the one it replaces.
void set_pending(GError *err);

// Stores a body's status: 0, or 1 when it failed. Entries store 0 before
// a body runs, so a body need only report its failures.
inline void status(int *ierr, bool failed) {
  if (ierr) *ierr = failed ? 1 : 0;
}

// Reports the first missing record or argument of fn as a bad value; true
// when one is missing.
inline bool missing(const char *fn,
                    std::initializer_list<std::pair<const void *, const char *>> args) {
  for (const auto &[p, what] : args)
    if (!p) {
      set_error(value_error, "%s: no %s given", fn, what);
      return true;
    }
  return false;
}

// Whether every atom index lies in a model of natm atoms; false, with an
// index error of fn naming the first that does not, otherwise.
inline bool atoms_within(const char *fn, std::span<const int> atoms, int natm) {
  for (int a : atoms)
    if (a < 0 || a >= natm) {
      set_error(index_error, "%s: atom index %d out of range for a model of %d atoms", fn, a,
                natm);
      return false;
    }
  return true;
}

// Fails a call the stand-in does not model: a not-implemented error of the
// text given, and a failed status.
void refuse(int *ierr, const char *fmt, ...) G_GNUC_PRINTF(2, 3);

}  // namespace standin
