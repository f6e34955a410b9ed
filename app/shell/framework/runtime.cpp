#include "framework/runtime.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace tessellor::framework {
namespace {

using Task = std::function<void()>;

// Workers wait a while for more work before they end, so a burst of calls
// reuses threads, and a task never waits for a busy worker: when none is
// idle, a new one starts with the task in hand. Only idle workers are
// handed tasks through the queue, so nothing queued ever lacks a worker.
class Runtime {
 public:
  void spawn(Task task) {
    std::unique_lock lock(mutex_);
    if (idle_ > queue_.size()) {
      queue_.push_back(std::move(task));
      wake_.notify_one();
      return;
    }
    lock.unlock();
    start_worker(std::move(task));
  }

 private:
  void start_worker(Task first) {
    auto held = std::make_unique<Task>(std::move(first));
    try {
      std::thread([this, task = held.get()] { work(std::unique_ptr<Task>(task)); }).detach();
      held.release();  // the worker owns it now
    } catch (const std::system_error&) {
      // The system refused a thread. Dropping the task here releases its
      // call unanswered, and the framework answers it with its failure text
      // rather than leaving it to wait for a worker that may never come.
      held.reset();
    }
  }

  void work(std::unique_ptr<Task> first) {
    (*first)();
    first.reset();  // the task's captures go before the worker waits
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
      task = nullptr;
      lock.lock();
    }
  }

  static constexpr auto idle_timeout = std::chrono::seconds(10);
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  std::size_t idle_ = 0;
};

Runtime& runtime() {
  static auto* instance = new Runtime;  // workers may outlive main
  return *instance;
}

}  // namespace

void spawn_task(std::function<void()> task) { runtime().spawn(std::move(task)); }

}  // namespace tessellor::framework
