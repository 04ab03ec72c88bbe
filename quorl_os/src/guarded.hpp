#pragma once
// A value that is only touched with its own mutex held, and the process-wide
// form of it. Not for signal context (it locks).
#include <mutex>
#include <type_traits>
#include <utility>

namespace quorl_os {

template <class T>
class Guarded {
 public:
  // The value while the accessor lives; the lock goes with it.
  template <class V>
  class Locked {
   public:
    Locked(std::mutex& mutex, V& value) : lock_(mutex), value_(&value) {}
    V& operator*() const { return *value_; }
    V* operator->() const { return value_; }

   private:
    std::unique_lock<std::mutex> lock_;
    V* value_;
  };

  Guarded() = default;
  template <class... Args>
  explicit Guarded(std::in_place_t, Args&&... args) : value_(std::forward<Args>(args)...) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // fn(value) with the lock held; its result.
  template <class Fn>
  decltype(auto) with(Fn&& fn) {
    std::lock_guard hold(mutex_);
    return std::forward<Fn>(fn)(value_);
  }
  template <class Fn>
  decltype(auto) with(Fn&& fn) const {
    std::lock_guard hold(mutex_);
    return std::forward<Fn>(fn)(std::as_const(value_));
  }

  Locked<T> lock() { return Locked<T>(mutex_, value_); }
  Locked<const T> lock() const { return Locked<const T>(mutex_, value_); }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

// The process's one Guarded<T> for `Tag`, created on first use and never
// destroyed: threads may still reach it while the process exits. The tag (a
// type of the caller's own) keeps two users of the same payload type apart.
template <class Tag, class T = Tag>
Guarded<T>& process_guarded() {
  static Guarded<T>* const guarded = new Guarded<T>;
  return *guarded;
}

}  // namespace quorl_os
