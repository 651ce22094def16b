// Test control: call counters, scripted failures and scripted outputs.
#include <dlfcn.h>

#include <cstring>
#include <deque>
#include <map>
#include <set>

#include "standin.h"

namespace {

// Plays a Python callback that raised during the call: the calling
// interpreter's PyErr_SetString, found at run time, leaves a RuntimeError
// pending. The stand-in is not linked with Python; outside an interpreter
// this does nothing.
void raise_in_interpreter(const std::string &message) {
  using set_string_t = void (*)(void *, const char *);
  // RTLD_DEFAULT searches what the process has loaded. PyExc_RuntimeError is itself a pointer
  // variable, so the lookup gives its address and the call below dereferences it once.
  auto set_string = reinterpret_cast<set_string_t>(dlsym(RTLD_DEFAULT, "PyErr_SetString"));
  auto *runtime_error = static_cast<void **>(dlsym(RTLD_DEFAULT, "PyExc_RuntimeError"));
  if (set_string && runtime_error) set_string(*runtime_error, message.c_str());
}

// Copies handed out as the core's own, each a malloc'd block of its own.
// A caller that frees one by mistake changes its bytes (the allocator links
// the block into its lists there) or sees its address come back from
// malloc. Such a copy is counted and never freed nor handed out again, so
// the mistake shows as a count rather than as a double free.
struct KeptCopy {
  char *at;
  std::string text;
};

// Copies kept until reset, and those kept for the rest of the process.
std::deque<KeptCopy> &until_reset() {
  static std::deque<KeptCopy> k;
  return k;
}
std::map<std::string, char *, std::less<>> &for_process() {
  static std::map<std::string, char *, std::less<>> k;
  return k;
}
std::set<const char *> &held() {
  static std::set<const char *> k;
  return k;
}
long freed_by_caller = 0;

bool intact(const char *at, std::string_view text) {
  return std::memcmp(at, text.data(), text.size()) == 0 && at[text.size()] == '\0';
}

// Forgets a copy its caller freed, counting it.
void forget_freed(const char *at) {
  held().erase(at);
  ++freed_by_caller;
}

// Lets go of a copy without freeing it; false when its caller freed it.
bool let_go(const char *at, std::string_view text) {
  if (!intact(at, text)) {
    forget_freed(at);
    return false;
  }
  held().erase(at);
  return true;
}

// A new copy for keeping. The address of a copy still held coming back
// from malloc means the copy was freed: its holder forgets it.
char *new_kept_copy(std::string_view s) {
  char *at = standin::dup(s);
  if (held().count(at)) {
    forget_freed(at);
    for (KeptCopy &k : until_reset())
      if (k.at == at) k.at = nullptr;
    for (auto &[text, p] : for_process())
      if (p == at) p = nullptr;
  }
  held().insert(at);
  return at;
}

std::optional<std::string> opt(const char *s) {
  return s ? std::optional<std::string>(s) : std::nullopt;
}

// Queues the failure behind those already scripted for fn, so two calls script two failures in
// turn; a name with no site is ignored.
void script_failure(const char *fn, standin::Failure f) {
  if (standin::Site *site = standin::site_of(fn)) site->failures.push_back(std::move(f));
}

}  // namespace

namespace standin {

// Binary search, so sites() must stay sorted by name in strcmp order. lower_bound gives the first
// name not less than fn, which may be a different one, hence the final comparison.
Site *site_of(const char *fn) {
  if (!fn) return nullptr;
  auto all = sites();
  auto it = std::lower_bound(all.begin(), all.end(), fn, [](const Site &s, const char *name) {
    return std::strcmp(s.name, name) < 0;
  });
  return it != all.end() && std::strcmp(it->name, fn) == 0 ? &*it : nullptr;
}

// Uses up the oldest scripted failure; site.failures must not be empty. Without a message, and
// unless it is a Python one, the failure leaves no error pending.
void fail(Site &site) {
  Failure f = std::move(site.failures.front());
  site.failures.erase(site.failures.begin());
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
}

void record_list(Site &site, int pos, char *const *list) {
  // A null list is recorded as a null block, an empty one as a non-null block of length 0. {"A",
  // "BC"} becomes 5 bytes: A, NUL, B, C, NUL.
  if (!list) return record_block(site, pos, nullptr, 0);
  std::string joined;
  for (; *list; ++list) {
    joined += *list;
    joined += '\0';
  }
  record_block(site, pos, joined.data(), long(joined.size()));
}

// Walks records packed as int position, long length, then the bytes. With a 4-byte int and an
// 8-byte long, a 3-byte argument takes 15 bytes. A negative length carries no bytes and answers
// nullopt. The view points into site.args.
std::optional<std::string_view> last_arg(const Site &site, int pos) {
  const char *args = site.args.data();
  constexpr std::size_t head = sizeof(int) + sizeof(long);
  for (std::size_t at = 0; at + head <= site.kept;) {
    int p;
    long len;
    std::memcpy(&p, args + at, sizeof p);
    std::memcpy(&len, args + at + sizeof p, sizeof len);
    at += head;
    if (p == pos) {
      if (len < 0) return std::nullopt;
      return std::string_view(args + at, std::size_t(len));
    }
    at += std::size_t(std::max(len, 0L));
  }
  return std::nullopt;
}

char *dup(std::string_view s) {
  auto *p = static_cast<char *>(std::malloc(s.size() + 1));
  std::memcpy(p, s.data(), s.size());
  p[s.size()] = '\0';
  return p;
}

// The explicit string_view picks the overload above; a plain std::string converts to either
// parameter type and the call would be ambiguous.
char *dup(const std::optional<std::string> &s) { return s ? dup(std::string_view(*s)) : nullptr; }

const char *keep(const std::optional<std::string> &s) {
  if (!s) return nullptr;
  char *at = new_kept_copy(*s);
  until_reset().push_back({at, *s});
  return at;
}

const char *intern(std::string_view s) {
  auto &pool = for_process();
  auto it = pool.find(s);
  if (it != pool.end() && it->second) {
    // The text asked for lying in the copy's own block means the block
    // was freed and taken again, by whoever made that text.
    if (it->second != s.data() && intact(it->second, it->first)) return it->second;
    forget_freed(it->second);
  }
  char *at = new_kept_copy(s);
  pool.insert_or_assign(std::string(s), at);
  return at;
}

}  // namespace standin

ZRVDEV_API void zrvdev_reset(void) {
  for (standin::Site &site : standin::sites()) {
    site.calls = 0;
    site.failures.clear();
    site.filled = false;
    site.strings.reset();
    site.kept = 0;
  }
  for (const KeptCopy &k : until_reset())
    if (k.at && let_go(k.at, k.text)) std::free(k.at);
  until_reset().clear();
  standin::set_pending(nullptr);
}

ZRVDEV_API void zrvdev_fail_next(const char *function, int code, const char *message) {
  script_failure(function, {code, opt(message)});
}

ZRVDEV_API void zrvdev_fail_next_foreign(const char *function, const char *message) {
  script_failure(function, {1, opt(message), true});
}

ZRVDEV_API void zrvdev_raise_python_next(const char *function, const char *message) {
  script_failure(function, {1, opt(message), false, true});
}

// Returns the full length even when fewer bytes are copied: a 10-byte argument with bufsize 4
// copies 4 and returns 10, so a null buf asks for the size. No NUL is added. An unknown function,
// an unrecorded position and a null argument all give -1.
ZRVDEV_API long zrvdev_last_arg(const char *function, int position, void *buf, long bufsize) {
  const standin::Site *site = standin::site_of(function);
  if (!site) return -1;
  auto arg = standin::last_arg(*site, position);
  if (!arg) return -1;
  if (buf && bufsize > 0)
    std::memcpy(buf, arg->data(), std::min<size_t>(arg->size(), size_t(bufsize)));
  return long(arg->size());
}

ZRVDEV_API long zrvdev_call_count(const char *function) {
  const standin::Site *site = standin::site_of(function);
  return site ? site->calls : 0;
}

ZRVDEV_API void zrvdev_set_out_strings(const char *function, const char *first,
                                       const char *second) {
  if (standin::Site *site = standin::site_of(function))
    site->strings = standin::StringScript{opt(first), opt(second)};
}

ZRVDEV_API void zrvdev_fill_outputs(const char *function, int on) {
  if (standin::Site *site = standin::site_of(function)) site->filled = on != 0;
}

ZRVDEV_API long zrvdev_kept_copies_freed(void) { return freed_by_caller; }
