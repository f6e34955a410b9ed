#pragma once
// What this test process holds right now, read from /proc: descriptors,
// threads and child processes. Taken before and after a round, it shows a
// descriptor left open, a thread left behind or a child never collected.

#include <string>
#include <vector>

namespace tessellor::testing_support {

struct ChildProcess {
  long pid;
  char state;  // as in /proc/<pid>/stat: 'Z' for a zombie
};

struct Census {
  std::size_t descriptors = 0;
  std::size_t threads = 0;
  std::vector<ChildProcess> children;
  std::string thread_names;        // for failure messages
  std::string descriptor_targets;  // likewise

  std::size_t zombies() const;
  std::string describe() const;
};

Census take_census();

std::vector<ChildProcess> children_of_this_process();

// Sends SIGKILL to the process only while it is still a child of this one,
// so a reused process id never hits a stranger. True when a signal went.
bool kill_child(long pid);

}  // namespace tessellor::testing_support
