#pragma once
// A mutex with a poisoned flag: a holder that unwinds from an impossible
// state while holding the lock marks the guarded value as untrustworthy for
// good. Later holders still get the lock and decide what that means.

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

namespace tessellor {

template <class T>
class PoisonMutex {
 public:
  class Guard {
   public:
    explicit Guard(PoisonMutex& owner)
        : owner_(&owner), lock_(owner.mutex_), unwinding_at_lock_(std::uncaught_exceptions()) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() {
      if (std::uncaught_exceptions() > unwinding_at_lock_) owner_->poisoned_.store(true);
    }

    bool poisoned() const { return owner_->poisoned_.load(); }
    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }

   private:
    PoisonMutex* owner_;
    std::unique_lock<std::mutex> lock_;
    int unwinding_at_lock_;
  };

  PoisonMutex() = default;
  explicit PoisonMutex(T value) : value_(std::move(value)) {}
  // Moving is for handing a fresh, unlocked value over before anyone uses it.
  // The source keeps a default value, not a moved-from one: a destructor
  // that looks at it must find nothing to act on.
  PoisonMutex(PoisonMutex&& other) noexcept
      : poisoned_(other.poisoned_.load()), value_(std::exchange(other.value_, T{})) {}

  Guard lock() { return Guard(*this); }

  // For destruction, which has sole access and takes no lock.
  bool is_poisoned() const { return poisoned_.load(); }
  T& unguarded() { return value_; }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_;
};

}  // namespace tessellor
