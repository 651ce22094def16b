// Test control: call counters, scripted failures and scripted outputs.
#include <dlfcn.h>

#include <deque>
#include <map>
#include <set>
#include <unordered_map>

#include "standin.h"

namespace {

// One scripted outcome for a future call. Without a message the call fails with no error pending
// and code goes unused; otherwise foreign picks the error domain. python comes last with a default
// so that three-value initialisers still work.
struct Failure {
  int code;
  std::optional<std::string> message;
  bool foreign;
  bool python = false;  // raise in the calling interpreter instead of recording
};

// Plays a Python callback that raised during the call: the calling
// interpreter's PyErr_SetString, found at run time, leaves a RuntimeError
// pending. The stand-in is not linked with Python; outside an interpreter
// this does nothing.
void raise_in_interpreter(const std::string &message) {
  using set_string_t = void (*)(void *, const char *);
  auto set_string = reinterpret_cast<set_string_t>(dlsym(RTLD_DEFAULT, "PyErr_SetString"));
  // PyExc_RuntimeError is a variable that holds the exception object, so dlsym yields the
  // variable's address and it takes one dereference to reach the object.
  auto *runtime_error = static_cast<void **>(dlsym(RTLD_DEFAULT, "PyExc_RuntimeError"));
  if (set_string && runtime_error) set_string(*runtime_error, message.c_str());
}

using Name = std::string;
template <class V> using ByName = std::map<Name, V, std::less<>>;

// counter_of points into calls, which works because map nodes don't move when others are added.
// Clear calls and counter_of must be cleared with it.
struct State {
  ByName<long> calls;
  ByName<std::deque<Failure>> failures;
  ByName<standin::StringScript> strings;
  std::set<Name, std::less<>> filled;
  std::deque<std::string> kept;  // element addresses survive push_back
  // Arguments of the last call of each function; nullopt for a NULL pointer.
  ByName<std::map<int, std::optional<std::string>>> args;
  // Every call counts: its counter is found by the address of the name the
  // function passes, so the bookkeeping stays cheap beside what it measures.
  std::unordered_map<const char *, long *> counter_of;
  // Equals the summed queue lengths, so it must change with every push, pop and clear. enter
  // relies on it to skip the name lookup when nothing is scripted.
  std::size_t scripted = 0;  // failures waiting, in all queues
};

State &state() {
  static State s;
  return s;
}

std::optional<std::string> opt(const char *s) {
  return s ? std::optional<std::string>(s) : std::nullopt;
}

void script_failure(const char *fn, Failure f) {
  if (!fn) return;
  auto &q = state().failures[fn];
  q.push_back(std::move(f));
  ++state().scripted;
}

}  // namespace

namespace standin {

// The address is a key for speed only: if one name is passed from two addresses, both entries lead
// to the same counter in calls. An address must keep standing for one name, as a string literal's
// does.
void count(const char *fn) {
  State &s = state();
  auto [at, fresh] = s.counter_of.try_emplace(fn, nullptr);
  if (fresh) {
    auto it = s.calls.find(std::string_view(fn));
    if (it == s.calls.end()) it = s.calls.emplace(fn, 0).first;
    at->second = &it->second;
  }
  ++*at->second;
}

// True tells the caller to fail instead of doing its work. The call is counted first, so failed
// calls show in zrvdev_call_count, and each call uses up at most one failure, in scripted order.
bool enter(const char *fn) {
  count(fn);
  if (state().scripted == 0) return false;
  auto &failures = state().failures;
  auto it = failures.find(std::string_view(fn));
  if (it == failures.end() || it->second.empty()) return false;
  Failure f = std::move(it->second.front());
  it->second.pop_front();
  --state().scripted;
  if (f.python) {
    set_pending(nullptr);
    raise_in_interpreter(f.message.value_or(""));
  } else if (!f.message) {
    set_pending(nullptr);
  } else {
    GQuark domain = f.foreign ? g_quark_from_static_string("zorvane-standin-foreign-quark")
                              : own_domain();
    set_pending(g_error_new_literal(domain, f.code, f.message->c_str()));
  }
  return true;
}

// A script serves one call: it is removed as it is handed out, and the next call gets nullopt.
std::optional<StringScript> take_strings(const char *fn) {
  auto &strings = state().strings;
  auto it = strings.find(std::string_view(fn));
  if (it == strings.end()) return std::nullopt;
  StringScript s = std::move(it->second);
  strings.erase(it);
  return s;
}

namespace {

std::optional<std::string> &arg_slot(const char *fn, int pos) {
  auto &args = state().args;
  auto it = args.find(std::string_view(fn));
  if (it == args.end()) it = args.emplace(fn, std::map<int, std::optional<std::string>>{}).first;
  return it->second[pos];
}

}  // namespace

void record(const char *fn, int pos, const void *data, std::size_t n) {
  arg_slot(fn, pos) = std::string(static_cast<const char *>(data), n);
}

void record_block(const char *fn, int pos, const void *data, long n) {
  if (!data) {
    arg_slot(fn, pos) = std::nullopt;
    return;
  }
  // A negative n is recorded as an empty block, which zrvdev_last_arg reports as 0, while a NULL
  // pointer gives -1.
  arg_slot(fn, pos) = std::string(static_cast<const char *>(data), size_t(n > 0 ? n : 0));
}

void record_string(const char *fn, int pos, const char *s) {
  if (!s) {
    arg_slot(fn, pos) = std::nullopt;
    return;
  }
  arg_slot(fn, pos) = std::string(s);
}

// Each item keeps a closing NUL, so the list {"a", "bc"} is stored as 5 bytes and an empty list as
// 0 bytes, which differs from a NULL list.
void record_list(const char *fn, int pos, char *const *list) {
  if (!list) {
    arg_slot(fn, pos) = std::nullopt;
    return;
  }
  std::string joined;
  for (; *list; ++list) {
    joined += *list;
    joined += '\0';
  }
  arg_slot(fn, pos) = joined;
}

// Stores the pointer value itself, not what it points to, so identity can be compared later. NULL
// is recorded as a value here, not as nullopt.
void record_pointer(const char *fn, int pos, const void *p) {
  arg_slot(fn, pos) = std::string(reinterpret_cast<const char *>(&p), sizeof p);
}

bool filling(const char *fn) { return state().filled.contains(std::string_view(fn)); }

char *dup(std::string_view s) {
  auto *p = static_cast<char *>(std::malloc(s.size() + 1));
  std::memcpy(p, s.data(), s.size());
  p[s.size()] = '\0';
  return p;
}

char *dup(const std::optional<std::string> &s) { return s ? dup(std::string_view(*s)) : nullptr; }

// The text lives until zrvdev_reset, and each call adds another copy. intern differs on both
// points: its pool is never emptied and equal texts share one pointer.
const char *keep(const std::optional<std::string> &s) {
  if (!s) return nullptr;
  return state().kept.emplace_back(*s).c_str();
}

const char *intern(std::string_view s) {
  static std::set<std::string, std::less<>> pool;
  return pool.emplace(s).first->c_str();
}

}  // namespace standin

ZRVDEV_API void zrvdev_reset(void) {
  State &s = state();
  s.counter_of.clear();
  s.calls.clear();
  s.failures.clear();
  s.scripted = 0;
  s.strings.clear();
  s.filled.clear();
  s.kept.clear();
  s.args.clear();
  standin::set_pending(nullptr);
}

ZRVDEV_API void zrvdev_fail_next(const char *function, int code, const char *message) {
  script_failure(function, {code, opt(message), false});
}

ZRVDEV_API void zrvdev_fail_next_foreign(const char *function, const char *message) {
  script_failure(function, {1, opt(message), true});
}

ZRVDEV_API long zrvdev_last_arg(const char *function, int position, void *buf, long bufsize) {
  if (!function) return -1;
  auto &args = state().args;
  auto it = args.find(std::string_view(function));
  if (it == args.end()) return -1;
  auto a = it->second.find(position);
  if (a == it->second.end() || !a->second) return -1;
  const std::string &bytes = *a->second;
  // Copies at most bufsize bytes and adds no NUL, yet the full length is returned: 10 recorded
  // bytes with a bufsize of 4 give 4 bytes and the answer 10. A NULL buf just asks for the length.
  if (buf && bufsize > 0)
    std::memcpy(buf, bytes.data(), std::min<size_t>(bytes.size(), size_t(bufsize)));
  return long(bytes.size());
}

ZRVDEV_API void zrvdev_raise_python_next(const char *function, const char *message) {
  script_failure(function, {1, opt(message), false, true});
}

ZRVDEV_API long zrvdev_call_count(const char *function) {
  if (!function) return 0;
  const auto &calls = state().calls;
  auto it = calls.find(std::string_view(function));
  return it == calls.end() ? 0 : it->second;
}

ZRVDEV_API void zrvdev_set_out_strings(const char *function, const char *first,
                                       const char *second) {
  if (function) state().strings[function] = {opt(first), opt(second)};
}

ZRVDEV_API void zrvdev_fill_outputs(const char *function, int on) {
  if (!function) return;
  if (on)
    state().filled.emplace(function);
  else
    state().filled.erase(std::string(function));
}
