#pragma once

#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace tsd {

// Requests running side by side, one thread each. Threads that finished are
// joined as new ones start, so a long session does not pile them up.
struct TaskGroup {
  std::mutex mutex;
  std::list<std::thread> threads;  // changed only by the thread that starts tasks
  std::vector<std::list<std::thread>::iterator> finished;
};

// Runs `work` on a thread of its own, or right here when no thread can be had.
void start_task(TaskGroup& group, std::function<void()> work);

// Waits for every task to finish.
void wait_all(TaskGroup& group);

}  // namespace tsd
