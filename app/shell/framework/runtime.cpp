#include "framework/runtime.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace tessellor::framework {
namespace {

// Workers wait a while for more work before they end, so a burst of calls
// reuses threads, and a task never waits for a busy worker: when none is
// idle, a new one starts.
class Runtime {
 public:
  void spawn(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    queue_.push_back(std::move(task));
    if (idle_ > queue_.size() - 1) {
      wake_.notify_one();
      return;
    }
    lock.unlock();
    try {
      std::thread([this] { work(); }).detach();
    } catch (const std::system_error&) {
      // The task stays queued: the next worker to finish takes it.
    }
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (queue_.empty()) {
        ++idle_;
        const bool woke = wake_.wait_for(lock, idle_timeout, [this] { return !queue_.empty(); });
        --idle_;
        if (!woke) return;
      }
      auto task = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      task();
      task = nullptr;  // the task's captures go before the worker waits again
      lock.lock();
    }
  }

  static constexpr auto idle_timeout = std::chrono::seconds(10);
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::size_t idle_ = 0;
};

Runtime& runtime() {
  static auto* instance = new Runtime;  // workers may outlive main
  return *instance;
}

}  // namespace

void spawn_task(std::function<void()> task) { runtime().spawn(std::move(task)); }

}  // namespace tessellor::framework
