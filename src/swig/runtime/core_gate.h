// One thread in the core at a time.  The core makes no promise for threads,
// yet a Python callback lets the interpreter switch threads while the core
// is suspended inside the call that ran it, and another thread may then
// call the core.  A core_gate, made around every core call, lets that
// thread wait without the interpreter's lock, so that the thread inside can
// finish; the thread inside passes again at once, as its callbacks call the
// module.
//
// The gate is made and ended with the interpreter's lock held, which every
// interpreter that can load the module shares: the owner and the count of
// waiters are read and written under that lock alone, so that passing an
// open gate costs a few plain loads and stores.  Only the sleep of a waiter
// happens without it, on a mutex and condition of its own.
#ifndef ZRV_RUNTIME_CORE_GATE_H
#define ZRV_RUNTIME_CORE_GATE_H

#include <Python.h>
#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>

namespace zrv {

// The running thread, as the address of its control block: distinct among
// live threads, and read in one instruction.
[[gnu::always_inline]] inline std::uintptr_t this_thread() {
  return reinterpret_cast<std::uintptr_t>(__builtin_thread_pointer());
}

struct core_gate_state {
  // Under the interpreter's lock: the thread inside the core (0 for none),
  // and the threads waiting for it to leave.
  std::uintptr_t owner = 0;
  unsigned waiting = 0;
  // Under `lock`: how many times the gate opened with threads waiting;
  // they sleep on `opened` until it changes.
  std::mutex lock;
  std::condition_variable opened;
  unsigned long openings = 0;
};

inline core_gate_state gate_state;

[[gnu::cold, gnu::noinline]] inline void core_gate_wait(std::uintptr_t self) {
  core_gate_state &g = gate_state;
  ++g.waiting;
  while (g.owner != 0) {
    unsigned long seen;
    {
      std::lock_guard held(g.lock);
      seen = g.openings;
    }
    // The mutex is let go before the interpreter's lock is taken back: a
    // thread holding that lock may be about to take the mutex.
    Py_BEGIN_ALLOW_THREADS
    {
      std::unique_lock held(g.lock);
      g.opened.wait(held, [&] { return g.openings != seen; });
    }
    Py_END_ALLOW_THREADS
  }
  --g.waiting;
  g.owner = self;
}

[[gnu::cold, gnu::noinline]] inline void core_gate_open_to_waiters() {
  {
    std::lock_guard held(gate_state.lock);
    ++gate_state.openings;
  }
  gate_state.opened.notify_all();
}

// A child forked while another thread was inside (or waiting) has none of
// those threads: the gate is open there, unless the forking thread itself
// is inside, as when a callback forks.
inline void core_gate_after_fork() {
  core_gate_state &g = gate_state;
  if (g.owner != this_thread()) g.owner = 0;
  g.waiting = 0;
  new (&g.lock) std::mutex;
  new (&g.opened) std::condition_variable;
}
inline const int core_gate_fork_handler = pthread_atfork(nullptr, nullptr, core_gate_after_fork);

// Holds the gate while it lives.
class core_gate {
 public:
  [[gnu::always_inline]] core_gate() {
    std::uintptr_t self = this_thread();
    std::uintptr_t owner = gate_state.owner;
    if (owner == 0) [[likely]] {
      gate_state.owner = self;
    } else if (owner == self) {
      nested_ = true;  // a callback of this thread's core call
    } else {
      core_gate_wait(self);
    }
  }
  [[gnu::always_inline]] ~core_gate() {
    if (nested_) return;
    gate_state.owner = 0;
    if (gate_state.waiting) [[unlikely]]
      core_gate_open_to_waiters();
  }
  core_gate(const core_gate &) = delete;
  core_gate &operator=(const core_gate &) = delete;

 private:
  bool nested_ = false;
};

}  // namespace zrv

#endif
