/* Counts the C library's allocations while counting is on: loaded with
 * LD_PRELOAD by bench/allocs.py, which switches it through ctypes. */
#include <stddef.h>

extern void *__libc_malloc(size_t);
extern void *__libc_calloc(size_t, size_t);
extern void *__libc_realloc(void *, size_t);

enum { kept = 64 };
static int counting;
static long count;
static size_t sizes[kept];

static void note(size_t n) {
  if (!counting) return;
  if (count < kept) sizes[count] = n;
  ++count;
}

void *malloc(size_t n) {
  note(n);
  return __libc_malloc(n);
}
void *calloc(size_t k, size_t n) {
  note(k * n);
  return __libc_calloc(k, n);
}
void *realloc(void *p, size_t n) {
  note(n);
  return __libc_realloc(p, n);
}

void zrvbench_count_start(void) {
  count = 0;
  counting = 1;
}
long zrvbench_count_stop(void) {
  counting = 0;
  return count;
}
/* The size of allocation i of the last count. */
size_t zrvbench_count_size(long i) { return i >= 0 && i < kept ? sizes[i] : 0; }
