// Internals shared by the stand-in's sources; never installed.
#pragma once

#include <glib.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>
#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>
#include <utility>

#include "zrv_types.h"
#include "zrvdev.h"

// Built with hidden visibility: every core function is defined with this.
#define ZRV_EXPORT extern "C" __attribute__((visibility("default")))

namespace standin {

// Call prologue of every core function: counts the call and reports
// whether a scripted failure fires. When it does, the scripted pending
// error (if any) is already set; the caller stores its failure status.
bool enter(const char *fn);

// Counts a call that never fails by script (the error functions).
void count(const char *fn);

// The core's own error domain.
GQuark own_domain();

// Leaves a pending error of the core's own domain, replacing any other.
void set_error(int code, const char *fmt, ...) G_GNUC_PRINTF(2, 3);

// Makes err (owned from now on; NULL for none) the pending error, freeing
// the one it replaces.
void set_pending(GError *err);

// Strings scripted for the next call of fn, consumed by the call.
struct StringScript {
  std::optional<std::string> first, second;
};
std::optional<StringScript> take_strings(const char *fn);

// What the last call of fn passed in C parameter `pos` (from 1), kept for
// zrvdev_last_arg: raw bytes of a scalar or of an input array, a string up
// to its NUL, a NULL-terminated list as its strings each with its NUL, a
// pointer's value.
void record(const char *fn, int pos, const void *data, std::size_t n);
void record_block(const char *fn, int pos, const void *data, long n);
void record_string(const char *fn, int pos, const char *s);
void record_list(const char *fn, int pos, char *const *list);
void record_pointer(const char *fn, int pos, const void *p);

// Keeps what a call passed, by C position from 1, as the generated defaults
// do for tests to look at: scalars and strings as such, arrays and blocks
// as their bytes, other pointers as their values; `skip` stands for an
// output slot.
struct skip {};
struct bytes {
  const void *p;
  long n;
};

template <class T> void keep_arg(const char *fn, int pos, T v) {
  if constexpr (std::is_same_v<T, skip>)
    return;
  else if constexpr (std::is_same_v<T, bytes>)
    standin::record_block(fn, pos, v.p, v.n);
  else if constexpr (std::is_arithmetic_v<T>)
    standin::record(fn, pos, &v, sizeof v);
  else if constexpr (std::is_same_v<T, const char *>)
    standin::record_string(fn, pos, v);
  else
    standin::record_pointer(fn, pos, v);
}

template <class... A> void keep_args(const char *fn, A... a) {
  int pos = 0;
  (keep_arg(fn, ++pos, a), ...);
}

// The status of a hand-written function: 0, or 1 when it failed.
inline void status(int *ierr, bool failed) {
  if (ierr) *ierr = failed ? 1 : 0;
}

// Reports the first missing record or argument of fn as a bad value (code
// 7); true when one is missing.
inline bool missing(const char *fn,
                    std::initializer_list<std::pair<const void *, const char *>> args) {
  for (const auto &[p, what] : args)
    if (!p) {
      set_error(7, "%s: no %s given", fn, what);
      return true;
    }
  return false;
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

// Whether fill_outputs is on for fn.
bool filling(const char *fn);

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

// Releases the storage behind the array descriptors embedded anywhere in
// a record of `size` bytes. The one place where descriptor storage is
// freed, so that records need not know which descriptors hold any.
void release_arrays(void *record, std::size_t size);

// Frees a record made by a _new function, after its owner has released
// its strings: descriptor storage first, then the record itself.
void release_record(void *record, std::size_t size);

// Frees the strings a sequence record owns (malloc'd), leaving them NULL.
void release_strings(zrv_sequence &seq);

// Frees the records an alignment holds for its sequences.
void release_sequences(zrv_alignment &aln);

// Restarts the random state from a seed.
void seed_random(zrv_randstate &rs, int seed);

}  // namespace standin
