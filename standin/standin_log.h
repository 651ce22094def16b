// The core's log and its random state.
#pragma once

#include "zrv_types.h"

namespace standin {

// Restarts the random state from a seed.
void seed_random(zrv_randstate &rs, int seed);

// The log levels the core writes at; zrv_log_set(level, value) with a
// positive value turns a level on, and all are off until then. Output holds
// results (energy reports, an optimisation's outcome), notes the progress
// of a run (each optimiser step), warnings what went wrong without failing.
enum log_level : int { log_output = 0, log_notes = 1, log_warnings = 2 };

// Whether text at `level` is written.
bool log_on(log_level level);

// Writes a line at `level` (when it is on) with zrv_log_write: to the log
// function, or else to standard output; a newline is added.  False when
// the log function failed: the operation that logs ends there.
bool log(log_level level, const char *fmt, ...) G_GNUC_PRINTF(2, 3);

// Writes text as it is with zrv_log_write; false when the log function
// failed.
bool write_log(const char *text);

}  // namespace standin
