// Test control: each core function's site, its scripted failures and strings, and what its last call passed.
#pragma once

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <span>
#include <vector>

#include "standin_errors.h"

namespace standin {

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

}  // namespace standin
