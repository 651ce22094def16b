/* Preloaded into an interpreter, fails the n-th allocation made for a
 * call of the module under test, so that every allocation of a call can be
 * made to fail in turn.  The allocations counted: the module's own
 * (malloc, calloc, realloc and GLib's, whose caller lies in the module's
 * mapping) and every allocation of the interpreter's object and memory
 * allocators (hooked with PyMem_SetAllocator) while the call runs, which
 * the module's objects come from.  GLib's aborting allocators abort when
 * their turn comes, as GLib does when memory runs out, so that any of them
 * left in the module shows as a crash.
 *
 * Driven through ctypes.PyDLL: failalloc_call(path, n, fn, args) calls
 * fn(*args) with the n-th allocation failing for the module loaded from
 * path, and returns its result or raises its exception; failalloc_seen()
 * is how many allocations the call made, failalloc_failed() whether the
 * n-th came. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <execinfo.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAX_RANGES 16
#define MAX_DEPTH 16

static uintptr_t range_lo[MAX_RANGES], range_hi[MAX_RANGES];
static int n_ranges;
static int armed;
static long target, seen, hit;
static __thread int busy;

static int in_module(const void *address) {
  uintptr_t a = (uintptr_t)address;
  for (int i = 0; i < n_ranges; ++i)
    if (a >= range_lo[i] && a < range_hi[i]) return 1;
  return 0;
}

/* Whether this allocation, the module's, is the one to fail.  With
 * FAILALLOC_TRACE set, the stack of the failing allocation goes to stderr. */
static int turn_comes(void) {
  if (++seen != target) return 0;
  ++hit;
  if (getenv("FAILALLOC_TRACE")) {
    void *frames[MAX_DEPTH];
    busy = 1;
    int n = backtrace(frames, MAX_DEPTH);
    fprintf(stderr, "failalloc: allocation %ld fails:\n", seen);
    backtrace_symbols_fd(frames, n, 2);
    busy = 0;
  }
  return 1;
}

static int fails(const void *caller) { return armed && !busy && in_module(caller) && turn_comes(); }

static void *next(const char *name) {
  void *f = dlsym(RTLD_NEXT, name);
  /* GLib comes with the module, loaded where RTLD_NEXT may not look. */
  if (!f) {
    void *glib = dlopen("libglib-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (glib) f = dlsym(glib, name);
  }
  if (!f) {
    fprintf(stderr, "failalloc: no %s\n", name);
    abort();
  }
  return f;
}

/* dlsym may itself call calloc: a small static pool serves it meanwhile. */
static char bootstrap[4096];
static size_t bootstrap_used;
static int resolving;

static void *bootstrap_alloc(size_t n) {
  n = (n + 15) & ~(size_t)15;
  if (bootstrap_used + n > sizeof bootstrap) return NULL;
  void *p = bootstrap + bootstrap_used;
  bootstrap_used += n;
  return p;
}

static void *(*real_malloc)(size_t);
static void *(*real_calloc)(size_t, size_t);
static void *(*real_realloc)(void *, size_t);
static void (*real_free)(void *);

static void resolve(void) {
  if (real_malloc || resolving) return;
  resolving = 1;
  real_calloc = next("calloc");
  real_realloc = next("realloc");
  real_free = next("free");
  real_malloc = next("malloc");
  resolving = 0;
}

void *malloc(size_t n) {
  if (!real_malloc) {
    if (resolving) return bootstrap_alloc(n);
    resolve();
  }
  if (fails(__builtin_return_address(0))) return NULL;
  return real_malloc(n);
}

void *calloc(size_t n, size_t size) {
  if (!real_calloc) {
    if (resolving) return bootstrap_alloc(n * size); /* zeroed: static */
    resolve();
  }
  if (fails(__builtin_return_address(0))) return NULL;
  return real_calloc(n, size);
}

void *realloc(void *p, size_t n) {
  resolve();
  if (fails(__builtin_return_address(0))) return NULL;
  return real_realloc(p, n);
}

void free(void *p) {
  if ((char *)p >= bootstrap && (char *)p < bootstrap + sizeof bootstrap) return;
  resolve();
  real_free(p);
}

/* GLib's allocators that may fail: NULL on the module's turn. */
#define TRY_ALLOCATOR(name, params, args)                       \
  void *name params {                                           \
    static void *(*real) params;                                \
    if (!real) real = (void *(*) params)next(#name);            \
    if (fails(__builtin_return_address(0))) return NULL;        \
    return real args;                                           \
  }
TRY_ALLOCATOR(g_try_malloc, (size_t n), (n))
TRY_ALLOCATOR(g_try_malloc0, (size_t n), (n))
TRY_ALLOCATOR(g_try_malloc_n, (size_t n, size_t size), (n, size))
TRY_ALLOCATOR(g_try_malloc0_n, (size_t n, size_t size), (n, size))
TRY_ALLOCATOR(g_try_realloc, (void *p, size_t n), (p, n))
TRY_ALLOCATOR(g_try_realloc_n, (void *p, size_t n, size_t size), (p, n, size))

/* GLib's calls that allocate and abort when they cannot: abort on the
 * module's turn, as GLib would. */
#define ABORTING(ret, name, params, args)                                          \
  ret name params {                                                                \
    static ret (*real) params;                                                     \
    if (!real) real = (ret (*) params)next(#name);                                 \
    if (fails(__builtin_return_address(0))) {                                      \
      fprintf(stderr, "failalloc: the module's " #name " could not allocate\n");   \
      abort();                                                                     \
    }                                                                              \
    return real args;                                                              \
  }
ABORTING(void *, g_malloc, (size_t n), (n))
ABORTING(void *, g_malloc0, (size_t n), (n))
ABORTING(void *, g_malloc_n, (size_t n, size_t size), (n, size))
ABORTING(void *, g_malloc0_n, (size_t n, size_t size), (n, size))
ABORTING(void *, g_realloc, (void *p, size_t n), (p, n))
ABORTING(void *, g_realloc_n, (void *p, size_t n, size_t size), (p, n, size))
ABORTING(char *, g_strdup, (const char *s), (s))
ABORTING(char *, g_strndup, (const char *s, size_t n), (s, n))
ABORTING(void *, g_memdup2, (const void *p, size_t n), (p, n))
ABORTING(void *, g_string_new, (const char *s), (s))
ABORTING(void *, g_string_new_len, (const char *s, long n), (s, n))
ABORTING(void *, g_string_sized_new, (size_t n), (n))
ABORTING(void *, g_string_assign, (void *str, const char *s), (str, s))
ABORTING(void *, g_string_append_len, (void *str, const char *s, long n), (str, s, n))
ABORTING(void *, g_string_insert_len, (void *str, long pos, const char *s, long n),
         (str, pos, s, n))
ABORTING(void *, g_array_new, (int zero, int clear, unsigned size), (zero, clear, size))
ABORTING(void *, g_array_set_size, (void *a, unsigned n), (a, n))

/* The interpreter's allocators, as PyMem_SetAllocator takes them. */
typedef struct {
  void *ctx;
  void *(*malloc)(void *ctx, size_t size);
  void *(*calloc)(void *ctx, size_t nelem, size_t elsize);
  void *(*realloc)(void *ctx, void *ptr, size_t new_size);
  void (*free)(void *ctx, void *ptr);
} allocator;

static allocator original[3];

/* Every allocation of the interpreter counts while the call runs: the
 * module's own calls into it are often tail calls, which leave no frame of
 * the module to find. */
static int py_fails(void) { return armed && !busy && turn_comes(); }

static void *hook_malloc(void *ctx, size_t n) {
  allocator *a = ctx;
  return py_fails() ? NULL : a->malloc(a->ctx, n);
}
static void *hook_calloc(void *ctx, size_t n, size_t size) {
  allocator *a = ctx;
  return py_fails() ? NULL : a->calloc(a->ctx, n, size);
}
static void *hook_realloc(void *ctx, void *p, size_t n) {
  allocator *a = ctx;
  return py_fails() ? NULL : a->realloc(a->ctx, p, n);
}
static void hook_free(void *ctx, void *p) {
  allocator *a = ctx;
  a->free(a->ctx, p);
}

/* Hooks the interpreter's object and memory domains (not the raw one,
 * which runs without the interpreter's lock).  Once, after start-up. */
int failalloc_hook_python(void) {
  void (*get)(int, allocator *) = (void (*)(int, allocator *))dlsym(RTLD_DEFAULT, "PyMem_GetAllocator");
  void (*set)(int, allocator *) = (void (*)(int, allocator *))dlsym(RTLD_DEFAULT, "PyMem_SetAllocator");
  if (!get || !set) return 0;
  void *frames[2];
  backtrace(frames, 2); /* loads the unwinder now, not inside a hook */
  for (int domain = 1; domain <= 2; ++domain) {
    get(domain, &original[domain]);
    allocator hook = {&original[domain], hook_malloc, hook_calloc, hook_realloc, hook_free};
    set(domain, &hook);
  }
  return 1;
}

/* Finds the executable mappings of the module loaded from path. */
static int find_module(const char *path) {
  busy = 1;
  n_ranges = 0;
  FILE *maps = fopen("/proc/self/maps", "r");
  char line[4096];
  while (maps && fgets(line, sizeof line, maps)) {
    unsigned long lo, hi;
    char perms[8];
    if (sscanf(line, "%lx-%lx %7s", &lo, &hi, perms) != 3 || perms[2] != 'x') continue;
    char *name = strchr(line, '/');
    if (!name) continue;
    name[strcspn(name, "\n")] = '\0';
    if (strcmp(name, path) == 0 && n_ranges < MAX_RANGES) {
      range_lo[n_ranges] = lo;
      range_hi[n_ranges] = hi;
      ++n_ranges;
    }
  }
  if (maps) fclose(maps);
  busy = 0;
  return n_ranges;
}

typedef struct _object PyObject;

PyObject *failalloc_call(const char *path, long n, PyObject *fn, PyObject *args) {
  static PyObject *(*call)(PyObject *, PyObject *, PyObject *);
  static void (*set_string)(PyObject *, const char *);
  static PyObject **runtime_error;
  if (!call) {
    call = (PyObject * (*)(PyObject *, PyObject *, PyObject *)) dlsym(RTLD_DEFAULT, "PyObject_Call");
    set_string = (void (*)(PyObject *, const char *))dlsym(RTLD_DEFAULT, "PyErr_SetString");
    runtime_error = (PyObject **)dlsym(RTLD_DEFAULT, "PyExc_RuntimeError");
  }
  if (!find_module(path)) {
    set_string(*runtime_error, "failalloc: the module's mapping was not found");
    return NULL;
  }
  target = n;
  seen = hit = 0;
  armed = 1;
  PyObject *result = call(fn, args, NULL);
  armed = 0;
  return result;
}

long failalloc_seen(void) { return seen; }

int failalloc_failed(void) { return hit > 0; }
