#include "tasks.hpp"

#include <memory>
#include <system_error>

namespace tsd {
namespace {

void join_finished(TaskGroup& group) {
  std::lock_guard lock(group.mutex);
  for (const auto slot : group.finished) {
    // The thread only has its return left to do.
    slot->join();
    group.threads.erase(slot);
  }
  group.finished.clear();
}

}  // namespace

void start_task(TaskGroup& group, std::function<void()> work) {
  join_finished(group);
  auto shared = std::make_shared<std::function<void()>>(std::move(work));
  {
    std::lock_guard lock(group.mutex);
    const auto slot = group.threads.emplace(group.threads.end());
    try {
      // Holding the lock keeps the thread from reporting itself finished
      // before its std::thread is in its slot.
      *slot = std::thread([&group, slot, shared] {
        (*shared)();
        std::lock_guard done(group.mutex);
        group.finished.push_back(slot);
      });
      return;
    } catch (const std::system_error&) {
      group.threads.erase(slot);
    }
  }
  (*shared)();
}

void wait_all(TaskGroup& group) {
  // Only this thread changes the list, so it can walk it unlocked.
  for (auto& thread : group.threads) thread.join();
  std::lock_guard lock(group.mutex);
  group.threads.clear();
  group.finished.clear();
}

}  // namespace tsd
