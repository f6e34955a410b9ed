/*
 * Runs tsd's one-thread loop: each turn runs the posted work, then the due timers, then polls
 * every watched descriptor, with a timeout taken from the nearest timer, and calls the callbacks
 * of the ready ones. A child's exit is reported through a watched pidfd when the kernel gives one.
 * Otherwise a process-wide self-pipe, written by a SIGCHLD handler, reports it, and all such
 * children share one watch on that pipe while any remain. Every registration draws a key from one
 * counter, so cancel can try all three maps with it.
 */
#include "event_loop.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tsd {
namespace {

// The self-pipe that SIGCHLD writes to: made once per process, when the
// first child must be watched without a pidfd.
int sigchld_pipe[2] = {-1, -1};

// Runs in signal context, so it only calls write and restores errno for the code it interrupted.
// If the non-blocking pipe is full the write fails harmlessly, since an unread byte already wakes
// the loop.
void on_sigchld(int) {
  const int saved = errno;
  const char byte = 0;
  [[maybe_unused]] auto ignored = ::write(sigchld_pipe[1], &byte, 1);
  errno = saved;
}

// Only the first call creates the pipe and installs the handler; later calls find the read end
// open. SA_NOCLDSTOP keeps stopped children from waking the loop.
bool sigchld_pipe_ready() {
  if (sigchld_pipe[0] >= 0) return true;
  if (::pipe2(sigchld_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = on_sigchld;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  ::sigaction(SIGCHLD, &action, nullptr);
  return true;
}

[[noreturn]] void runtime_failure(const char* what) {
  std::fprintf(stderr, "tsd runtime: %s: %s\n", what, std::strerror(errno));
  std::exit(1);
}

}  // namespace

EventLoop::~EventLoop() {
  for (auto& [key, exit] : exits_) {
    if (exit.pidfd >= 0) ::close(exit.pidfd);
  }
}

EventLoop::Key EventLoop::watch(int fd, std::function<void()> ready) {
  const Key key = next_key_++;
  watches_.emplace(key, Watch{fd, std::move(ready)});
  return key;
}

EventLoop::Key EventLoop::at(Clock::time_point when, std::function<void()> due) {
  const Key key = next_key_++;
  timers_.emplace(key, Timer{when, std::move(due)});
  return key;
}

EventLoop::Key EventLoop::watch_exit(pid_t pid, std::function<void(int status)> exited) {
  const Key key = next_key_++;
  // A result of -1, for a kernel without pidfd_open, falls back to the SIGCHLD path below.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);
    const Key fd_watch = watch(pidfd, [this, key] { check_exit(key); });
    exits_.emplace(key, ExitWatch{pid, pidfd, fd_watch, std::move(exited)});
    return key;
  }
  if (!sigchld_pipe_ready()) runtime_failure("pipe");
  exits_.emplace(key, ExitWatch{pid, -1, 0, std::move(exited)});
  // The first SIGCHLD child adds the pipe's watch, and cancel removes it when the count drops back
  // to zero.
  if (sigchld_children_++ == 0) {
    sigchld_watch_ = watch(sigchld_pipe[0], [this] { check_exits_after_sigchld(); });
  }
  // The child may have ended before the handler was in place: look once now.
  on_sigchld(SIGCHLD);
  return key;
}

void EventLoop::post(std::function<void()> work) { posted_.push_back(std::move(work)); }

void EventLoop::cancel(Key key) {
  watches_.erase(key);
  timers_.erase(key);
  const auto exit = exits_.find(key);
  if (exit == exits_.end()) return;
  if (exit->second.pidfd >= 0) {
    watches_.erase(exit->second.fd_watch);
    ::close(exit->second.pidfd);
  } else if (--sigchld_children_ == 0) {
    watches_.erase(sigchld_watch_);
  }
  exits_.erase(exit);
}

void EventLoop::check_exit(Key key) {
  const auto exit = exits_.find(key);
  if (exit == exits_.end()) return;
  int status = 0;
  pid_t result;
  do {
    // WNOHANG keeps a wake-up meant for another child from blocking the loop.
    result = ::waitpid(exit->second.pid, &status, WNOHANG);
  } while (result < 0 && errno == EINTR);
  // Zero: still running. ECHILD cannot happen to a child only we reap, but
  // would otherwise leave its watcher waiting for ever.
  if (result == 0 || (result < 0 && errno != ECHILD)) return;
  // The callback is moved out and the key cancelled before the call, so the callback may start new
  // watches, and a cancel of this key is ignored.
  auto exited = std::move(exit->second.exited);
  cancel(key);
  exited(status);
}

void EventLoop::check_exits_after_sigchld() {
  char drain[256];
  // Reads until the non-blocking pipe is empty so its read end stops being readable; several
  // signals fold into one pass over every SIGCHLD child.
  while (::read(sigchld_pipe[0], drain, sizeof drain) > 0) {
  }
  // The keys are gathered first because check_exit erases entries from exits_.
  std::vector<Key> keys;
  for (const auto& [key, exit] : exits_) {
    if (exit.pidfd < 0) keys.push_back(key);
  }
  for (const Key key : keys) check_exit(key);
}

bool EventLoop::busy() const { return !watches_.empty() || !timers_.empty() || !posted_.empty(); }

int EventLoop::poll_timeout() const {
  if (!posted_.empty()) return 0;
  if (timers_.empty()) return -1;
  auto first = Clock::time_point::max();
  for (const auto& [key, timer] : timers_) first = std::min(first, timer.when);
  // Rounding up keeps poll from waking just before the timer is due: 1.2 ms left waits 2 ms. The
  // wait is capped at 60000 ms.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(first - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

void EventLoop::run_due_timers() {
  const auto now = Clock::now();
  std::vector<Key> due;
  for (const auto& [key, timer] : timers_) {
    if (timer.when <= now) due.push_back(key);
  }
  // A timer run earlier in this batch may cancel a later one, hence the second lookup.
  for (const Key key : due) {
    const auto timer = timers_.find(key);
    if (timer == timers_.end()) continue;
    auto work = std::move(timer->second.due);
    timers_.erase(timer);
    work();
  }
}

void EventLoop::run() {
  std::vector<pollfd> fds;
  std::vector<Key> keys;
  while (busy()) {
    // Work posted by these callbacks waits for the next turn, whose poll then gets timeout 0.
    std::deque<std::function<void()>> work;
    work.swap(posted_);
    for (auto& item : work) item();
    run_due_timers();
    if (!busy()) break;

    fds.clear();
    keys.clear();
    for (const auto& [key, watch] : watches_) {
      fds.push_back(pollfd{watch.fd, POLLIN, 0});
      keys.push_back(key);
    }
    const int ready = ::poll(fds.data(), fds.size(), poll_timeout());
    if (ready < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      runtime_failure("poll");
    }
    // keys[index] belongs to fds[index]; a watch cancelled by an earlier callback in this turn is
    // no longer found and is skipped.
    for (std::size_t index = 0; index < fds.size() && ready > 0; ++index) {
      if (fds[index].revents == 0) continue;
      const auto watch = watches_.find(keys[index]);
      if (watch == watches_.end()) continue;
      // A copy: the callback may cancel its own watch.
      const auto callback = watch->second.ready;
      callback();
    }
  }
}

}  // namespace tsd
