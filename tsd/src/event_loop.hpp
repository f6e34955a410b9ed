#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>

namespace tsd {

// tsd's one-thread runtime: every request, child process and time limit is
// served from one poll loop, so a burst of requests costs no threads.
// Callbacks run on the loop's thread, one at a time, and may add or cancel
// anything, themselves included.
class EventLoop {
 public:
  using Key = std::uint64_t;
  using Clock = std::chrono::steady_clock;

  EventLoop() = default;
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;
  ~EventLoop();

  // Calls `ready` each turn in which `fd` is readable, at its end or failed.
  Key watch(int fd, std::function<void()> ready);

  // Calls `due` once at `when`.
  Key at(Clock::time_point when, std::function<void()> due);

  // Calls `exited` once with the wait status after reaping child `pid`.
  // A pidfd tells us the moment the child ends; where the kernel has none
  // (WSL 1), SIGCHLD through a self-pipe does.
  Key watch_exit(pid_t pid, std::function<void(int status)> exited);

  // Calls `work` on the next turn.
  void post(std::function<void()> work);

  // Stops a watch, timer or exit watch; a key already spent is ignored.
  void cancel(Key key);

  // Serves until nothing is left to watch, wait for or do.
  void run();

 private:
  struct Watch {
    int fd;
    std::function<void()> ready;
  };
  struct Timer {
    Clock::time_point when;
    std::function<void()> due;
  };
  struct ExitWatch {
    pid_t pid;
    int pidfd;  // -1: told by SIGCHLD
    Key fd_watch;
    std::function<void(int)> exited;
  };

  bool busy() const;
  int poll_timeout() const;
  void run_due_timers();
  void check_exit(Key key);
  void check_exits_after_sigchld();

  Key next_key_ = 1;
  std::map<Key, Watch> watches_;
  std::map<Key, Timer> timers_;
  std::map<Key, ExitWatch> exits_;
  std::deque<std::function<void()>> posted_;
  Key sigchld_watch_ = 0;  // watches the self-pipe while a child is told by SIGCHLD
  std::size_t sigchld_children_ = 0;
};

}  // namespace tsd
