// Internals shared by the stand-in's sources; never installed.
#pragma once

#include <glib.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>
#include <span>
#include <type_traits>
#include <utility>

#include "bodies.h"
#include "zrv_types.h"
#include "zrvdev.h"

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

// A failure scripted for one call.
struct Failure {
  int code;
  std::optional<std::string> message;  // none: no error is left pending
  bool foreign = false;                // the error is of a foreign domain
  bool python = false;                 // raised in the calling interpreter instead
};

// Strings scripted for the next call of a function, consumed by the call.
struct StringScript {
  std::optional<std::string> first, second;
};

// What test control keeps for one core function. Its entry holds it, so a
// call reaches its bookkeeping without looking up its name.
struct Site {
  explicit Site(const char *function) : name(function) {}

  const char *name;
  long calls = 0;
  std::vector<Failure> failures;  // oldest first
  bool filled = false;            // fill_outputs is on
  std::optional<StringScript> strings;
  // What the last call passed: its first `kept` bytes hold, for one kept
  // parameter after the other, its C position (from 1), its length (-1 for
  // NULL) and that many bytes. The storage stays from call to call.
  std::vector<char> args;
  std::size_t kept = 0;
  bool default_told = false;  // its default has been reported in the log
};

// The sites of every core function, sorted by name.
std::span<Site> sites();

// The site of a core function, or NULL.
Site *site_of(const char *fn);

// Plays the oldest scripted failure of a site: the scripted pending error
// (if any) is set.
void fail(Site &site);

// Call prologue of every entry: counts the call, forgets what the last
// call passed and reports whether a scripted failure fires.
inline bool enter(Site &site) {
  ++site.calls;
  site.kept = 0;
  if (site.failures.empty()) return false;
  fail(site);
  return true;
}

// Whether warnings are logged: kept by zrv_log_set, so that a defaulted
// call with warnings off costs one test.
inline bool warnings_on = false;

// Reports in the log, at warning level, that the stand-in returns a default
// for a function it has no body for: once per function, and only once
// warnings are on.
void report_default(Site &site);
inline void defaulted(Site &site) {
  if (warnings_on && !site.default_told) report_default(site);
}

// Counts a call that never fails by script (the error functions).
inline void count(Site &site) { ++site.calls; }

// The strings scripted for a call, consumed by it.
inline std::optional<StringScript> take_strings(Site &site) {
  return std::exchange(site.strings, std::nullopt);
}

// Keeps what a call passed in C parameter `pos` for zrvdev_last_arg: raw
// bytes of a scalar or of an input array, a string up to its NUL, a
// NULL-terminated list as its strings each with its NUL, a pointer's value.
// Inlined, so that the copies of fixed size are plain moves; once a call
// has passed as much before, keeping allocates nothing.
[[gnu::always_inline]] inline void record_block(Site &site, int pos, const void *data, long n) {
  const long len = data ? std::max(n, 0L) : -1;
  const std::size_t need = site.kept + sizeof pos + sizeof len + std::size_t(std::max(len, 0L));
  if (site.args.size() < need) site.args.resize(std::max(need, 2 * site.args.size()));
  char *at = site.args.data() + site.kept;
  std::memcpy(at, &pos, sizeof pos);
  std::memcpy(at + sizeof pos, &len, sizeof len);
  if (len > 0) std::memcpy(at + sizeof pos + sizeof len, data, std::size_t(len));
  site.kept = need;
}
[[gnu::always_inline]] inline void record(Site &site, int pos, const void *data,
                                          std::size_t n) {
  record_block(site, pos, data, long(n));
}
inline void record_string(Site &site, int pos, const char *s) {
  record_block(site, pos, s, s ? long(std::strlen(s)) : 0);
}
[[gnu::always_inline]] inline void record_pointer(Site &site, int pos, const void *p) {
  record_block(site, pos, &p, sizeof p);
}
void record_list(Site &site, int pos, char *const *list);

// What the last call of a site passed in C parameter `pos`; none for a
// NULL pointer or nothing kept.
std::optional<std::string_view> last_arg(const Site &site, int pos);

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

// Text without the white space at either end.
inline std::string_view stripped(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Option words compare without regard to case.
inline bool same_word(const char *a, const char *b) {
  if (!a) return false;
  for (; *a && *b; ++a, ++b)
    if (std::toupper(static_cast<unsigned char>(*a)) !=
        std::toupper(static_cast<unsigned char>(*b)))
      return false;
  return *a == *b;
}

// The index of word among names, or -1.
template <std::size_t N> int choice(const char *word, const std::array<const char *, N> &names) {
  for (std::size_t i = 0; i < N; ++i)
    if (same_word(word, names[i])) return static_cast<int>(i);
  return -1;
}

// Whether `format` names the one format of its kind that fn knows; fn's
// value error otherwise.
inline bool only_format(const char *fn, const char *kind, const char *format, const char *known) {
  if (same_word(format, known)) return true;
  set_error(value_error, "%s: unknown %s format '%s' (only %s is known)", fn, kind,
            format ? format : "(none)", known);
  return false;
}

// printf into a string.
std::string format(const char *fmt, ...) G_GNUC_PRINTF(1, 2);

// A malloc'd copy the caller frees (NULL for none).
char *dup(std::string_view s);
inline char *dup(const std::string &s) { return dup(std::string_view(s)); }
char *dup(const std::optional<std::string> &s);
inline char *dup(const char *s) { return s ? dup(std::string_view(s)) : nullptr; }

// A copy the stand-in keeps alive until reset (NULL for none).
const char *keep(const std::optional<std::string> &s);

// A copy the stand-in keeps for the rest of the process: for strings it
// hands out as its own, whose earlier values may still be in use.
const char *intern(std::string_view s);

// Stores a malloc'd array of k+1 elements 10*(k+1)+j and its count.
template <class T> void fill_array(T **arr, int *len, int k) {
  const int n = k + 1;
  if (arr) {
    auto *p = static_cast<T *>(std::malloc(sizeof(T) * n));
    for (int j = 0; j < n; ++j) p[j] = static_cast<T>(10 * n + j);
    *arr = p;
  }
  if (len) *len = arr ? n : 0;
}

// A malloc'd copy of v for an output array; NULL and 0 when empty.
template <class T> void hand_over(const std::vector<T> &v, T **arr, int *len) {
  if (arr) *arr = nullptr;
  if (len) *len = 0;
  if (!arr || v.empty()) return;
  auto *p = static_cast<T *>(std::malloc(sizeof(T) * v.size()));
  if (!p) return;
  std::copy(v.begin(), v.end(), p);
  *arr = p;
  if (len) *len = int(v.size());
}

// Fills a caller-supplied buffer: zeros, or 10*(k+1)+j when filling.
template <class T> void fill_buffer(T *buf, long n, int k, bool fill) {
  if (!buf) return;
  for (long j = 0; j < n; ++j) buf[j] = fill ? static_cast<T>(10 * (k + 1) + j) : T{};
}

// A fit that moves nothing, into caller buffers of 9 and 3 floats (either
// may be NULL): the identity rotation and a zero translation.
inline void no_motion(float *rotation, float *translation) {
  fill_buffer(rotation, 9, 0, false);
  fill_buffer(translation, 3, 0, false);
  if (rotation) rotation[0] = rotation[4] = rotation[8] = 1.0f;
}

// The records the _new functions made and no _free has freed yet, and
// those the running calls hold.  A record is held by every call it is
// given to while that call runs (its callbacks may run the caller's code),
// and cannot be freed before the call returns, whichever thread frees it;
// nor can a record be freed twice, or as another kind.  Either attempt is
// refused with the free function's value error, so that a caller's
// lifetime mistake shows as an error, not as memory corruption.
//
// Records live in page-aligned slots of arenas, one per kind, and no slot
// is ever used twice: a stale handle can only ever name its own record.  A
// freed record's slot stays a tombstone whose pages go back to the system:
// it reads as zeros (counts 0, pointers NULL, empty strings and
// descriptors) and costs address space, not memory.
namespace records {

// What kind of record a slot holds; one per record type.
struct kind_info {
  std::size_t size;
  const kind_info *member_at_0;  // a record type embedded at offset 0, or NULL
};

template <class T> const kind_info &kind_of();

// The record embedded at offset 0 of a T: the optimisers' zrv_optimizer.
template <class T> const kind_info *member_at_0() {
  if constexpr (requires(T t) { t.opt; }) {
    static_assert(std::is_same_v<decltype(T::opt), zrv_optimizer> && offsetof(T, opt) == 0);
    return &kind_of<zrv_optimizer>();
  } else {
    return nullptr;
  }
}

template <class T> const kind_info &kind_of() {
  static const kind_info kind{sizeof(T), member_at_0<T>()};
  return kind;
}

// A zeroed record of `kind` in a slot of its own, known as made from now
// on; NULL when no address space is left.
void *make(const kind_info &kind);
template <class T> T *make() { return static_cast<T *>(make(kind_of<T>())); }

// Whether fn may free rec (NULL may always be "freed") as a record of
// `kind`; otherwise fn's value error is pending.  A record that may be
// freed is dead from now on: calls given it are refused.
bool may_free(const char *fn, const void *rec, const kind_info &kind);
template <class T> bool may_free(const char *fn, const T *rec) {
  return may_free(fn, rec, kind_of<std::remove_const_t<T>>());
}

// A record a call is given: of a kind, or (kind NULL) a record reached
// through another, which is held as the record it lies in when it lies in
// one.
struct given {
  const void *rec;
  const kind_info *kind;
};
template <class T> given record(const T *rec) {
  return {rec, &kind_of<std::remove_const_t<T>>()};
}
inline given within(const void *rec) { return {rec, nullptr}; }

// Side data that sources keep by a record's address is forgotten when the
// record is freed: no address is used twice, so what is not forgotten
// would stay for good.  Table is a function returning the map; the result
// is for a namespace-scope constant, which registers it once.
void forget_with(void (*forget)(const void *rec));
template <auto &Table> bool side_table() {
  forget_with([](const void *rec) {
    auto &t = Table();
    t.erase(static_cast<typename std::remove_reference_t<decltype(t)>::key_type>(rec));
  });
  return true;
}

}  // namespace records

// Holds a call's records while it lives.  ok is false when one of them is
// no live record (freed already, or one that was never made); then, where
// the call can report it, fn's value error is pending.  The holds are the
// call's own, on its thread's stack: a call returning lets go of nothing
// another call holds.
class holding {
 public:
  // The most records a core function is given (each entry checks).
  static constexpr std::size_t most = 8;

  holding(const char *fn, bool report, std::initializer_list<records::given> recs);
  ~holding();
  holding(const holding &) = delete;
  holding &operator=(const holding &) = delete;

  bool ok = true;

 private:
  std::array<void *, most> held_;
  std::size_t n_ = 0;
};

// Releases the storage behind the array descriptors embedded anywhere in
// a record of `size` bytes. The one place where descriptor storage is
// freed, so that records need not know which descriptors hold any.
void release_arrays(void *record, std::size_t size);

// Frees a record, after its owner has released its strings: descriptor
// storage first, then the record itself (a record a _new function made
// becomes a tombstone).
void release_record(void *record, std::size_t size);

// Frees the strings a sequence record owns (malloc'd), leaving them NULL.
void release_strings(zrv_sequence &seq);

// Frees the records an alignment holds for its sequences.
void release_sequences(zrv_alignment &aln);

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

// Fails a call the stand-in does not model: a not-implemented error of the
// text given, and a failed status.
void refuse(int *ierr, const char *fmt, ...) G_GNUC_PRINTF(2, 3);

}  // namespace standin
