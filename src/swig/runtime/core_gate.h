// One thread in the core at a time.  The core makes no promise for threads,
// yet a Python callback lets the interpreter switch threads while the core
// is suspended inside the call that ran it, and another thread may then
// call the core.  A core_gate, made around every core call, lets that
// thread wait without the interpreter's lock, so that the thread inside can
// finish; the thread inside passes again at once, as its callbacks call the
// module.  Uncontended, passing costs one compare-and-swap and one store.
#ifndef ZRV_RUNTIME_CORE_GATE_H
#define ZRV_RUNTIME_CORE_GATE_H

#include <Python.h>
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>

namespace zrv {

struct core_gate_state {
  // The thread inside the core, 0 for none.
  std::atomic<pthread_t> owner{0};
  // Threads waiting for it to leave; they sleep on `wake`, under `lock`.
  std::atomic<int> waiting{0};
  std::mutex lock;
  std::condition_variable wake;
};

inline core_gate_state gate_state;

[[gnu::cold, gnu::noinline]] inline void core_gate_wait(pthread_t self) {
  core_gate_state &g = gate_state;
  Py_BEGIN_ALLOW_THREADS
  {
    std::unique_lock held(g.lock);
    g.waiting.fetch_add(1);
    g.wake.wait(held, [&] {
      pthread_t free = 0;
      return g.owner.compare_exchange_strong(free, self);
    });
    g.waiting.fetch_sub(1);
  }
  Py_END_ALLOW_THREADS
}

[[gnu::cold, gnu::noinline]] inline void core_gate_leave_waited() {
  std::lock_guard held(gate_state.lock);
  gate_state.wake.notify_one();
}

// A child forked while another thread was inside (or waiting) has none of
// those threads: the gate is free there, unless the forking thread itself
// is inside, as when a callback forks.
inline void core_gate_after_fork() {
  core_gate_state &g = gate_state;
  if (g.owner.load() != pthread_self()) g.owner.store(0);
  g.waiting.store(0);
  new (&g.lock) std::mutex;
  new (&g.wake) std::condition_variable;
}
inline const int core_gate_fork_handler = pthread_atfork(nullptr, nullptr, core_gate_after_fork);

// Holds the gate while it lives; made with the interpreter's lock held.
class core_gate {
 public:
  core_gate() {
    pthread_t self = pthread_self();
    pthread_t free = 0;
    if (gate_state.owner.compare_exchange_strong(free, self)) [[likely]]
      return;
    if (free == self) {
      nested_ = true;  // a callback of this thread's core call
      return;
    }
    core_gate_wait(self);
  }
  ~core_gate() {
    if (nested_) return;
    gate_state.owner.store(0);
    if (gate_state.waiting.load()) [[unlikely]]
      core_gate_leave_waited();
  }
  core_gate(const core_gate &) = delete;
  core_gate &operator=(const core_gate &) = delete;

 private:
  bool nested_ = false;
};

}  // namespace zrv

#endif
