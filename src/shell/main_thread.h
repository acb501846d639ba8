// Work handed to the GTK main loop, and engine objects that belong to it.
#pragma once

#include <functional>
#include <utility>

namespace rm::shell {

// Makes the calling thread the main thread (the one that runs the GTK main
// loop). Called once, before any other function of this file is used.
void bind_main_thread();

// True on the thread given to bind_main_thread().
bool on_main_thread();

// Runs `fn` on the main thread: at once when called there, otherwise queued
// to the main loop. It never runs on the calling worker thread, not even
// while the main loop is idle.
void on_main(std::function<void()> fn);

// One reference to an engine object (a script message reply, a scheme
// request, …), which may be used and released only on the main thread. The
// owner itself may be dropped on any thread: its release is then handed to
// the main thread, and happens exactly once.
template <class T, void (*Release)(T*)>
class MainThreadRef {
 public:
  // Takes over one reference (already added by the caller).
  explicit MainThreadRef(T* adopted) : p_(adopted) {}
  MainThreadRef(const MainThreadRef&) = delete;
  MainThreadRef& operator=(const MainThreadRef&) = delete;
  ~MainThreadRef() { drop(); }

  // The object, for use on the main thread only; null once released.
  T* get() const { return on_main_thread() ? p_ : nullptr; }

  // Releases the reference now (on the main thread) or hands it there.
  void drop() {
    T* p = std::exchange(p_, nullptr);
    if (p == nullptr) return;
    if (on_main_thread()) Release(p);
    else on_main([p] { Release(p); });
  }

 private:
  T* p_;
};

}  // namespace rm::shell
