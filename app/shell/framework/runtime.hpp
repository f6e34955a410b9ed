#pragma once
// The shared multi-threaded runtime on which command tasks run. A task may
// block its worker for as long as it likes: a new worker is started
// whenever none is idle, so one blocked command never delays another.

#include <functional>

namespace tessellor::framework {

// Detached: nothing waits for the task, cancels it or reads its outcome.
// When the system refuses the thread it needs, the task is destroyed
// unrun, before this returns.
void spawn_task(std::function<void()> task);

}  // namespace tessellor::framework
