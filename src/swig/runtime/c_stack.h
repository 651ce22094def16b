// The C stack left to the thread, checked wherever the core calls into
// Python.  A callback that calls the module, which calls the core, which
// calls back, nests C frames without end; the interpreter's own depth
// counter cannot stop that in time, since it follows sys.setrecursionlimit
// on some versions and not on others, and knows nothing of the stack's
// size.  So each entry into Python refuses, with RecursionError, once less
// than kCStackHeadroom is left below it.
#ifndef ZRV_RUNTIME_C_STACK_H
#define ZRV_RUNTIME_C_STACK_H

#include <Python.h>
#include <pthread.h>

#include <cstddef>
#include <cstdint>

namespace zrv {

// What the frames between two entries may take (interpreter, module and
// core), and the refusal's own, with a wide margin: a term calling
// zrv_energy takes 3.7 KiB a round in a release build, 7.3 KiB on the debug
// interpreter and 12.6 KiB under AddressSanitizer (3.11).  A thread whose
// whole stack is smaller runs no callback.
inline constexpr std::uintptr_t kCStackHeadroom = 128 * 1024;

// The lowest address of this thread's stack, read once per thread; 0 until
// read, UINTPTR_MAX when it cannot be known (nothing is then refused).
inline thread_local std::uintptr_t c_stack_low = 0;

[[gnu::cold, gnu::noinline]] inline std::uintptr_t read_c_stack_low() {
  std::uintptr_t low = UINTPTR_MAX;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void *addr = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr) low = std::uintptr_t(addr);
    pthread_attr_destroy(&attr);
  }
  return c_stack_low = low;
}

// Whether Python code may be entered from here: false with RecursionError
// set when the stack is nearly used up.  A frame outside the thread's
// stack (a coroutine library's own stack) is never refused.
inline bool enough_c_stack() {
  std::uintptr_t low = c_stack_low;
  if (!low) [[unlikely]]
    low = read_c_stack_low();
  std::uintptr_t here = std::uintptr_t(__builtin_frame_address(0));
  if (here - low >= kCStackHeadroom) [[likely]]
    return true;
  PyErr_SetString(PyExc_RecursionError,
                  "too little C stack left to call into Python: calls through the core are "
                  "nested too deeply");
  return false;
}

}  // namespace zrv

#endif
