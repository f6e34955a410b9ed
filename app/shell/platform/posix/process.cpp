#include "platform/process.hpp"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/os_error.hpp"
#include "platform/posix/program_lookup.hpp"

extern char** environ;

namespace tessellor::platform {
namespace {

// A process let go without a wait must still be collected, or it stays a
// zombie for the shell's lifetime. One background thread polls the let-go
// children and ends once none is left.
class Reaper {
 public:
  void adopt(pid_t pid) {
    std::lock_guard lock(mutex_);
    pending_.push_back(pid);
    if (!running_) {
      running_ = true;
      std::thread([this] { run(); }).detach();
    }
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    while (!pending_.empty()) {
      for (std::size_t i = 0; i < pending_.size();) {
        int status;
        const pid_t done = ::waitpid(pending_[i], &status, WNOHANG);
        if (done == 0) {
          ++i;
        } else {
          pending_[i] = pending_.back();
          pending_.pop_back();
        }
      }
      if (!pending_.empty()) {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        lock.lock();
      }
    }
    running_ = false;
  }

  std::mutex mutex_;
  std::vector<pid_t> pending_;
  bool running_ = false;
};

Reaper& reaper() {
  static auto* instance = new Reaper;  // never destroyed: threads may outlive main
  return *instance;
}

// Writing to a pipe whose reader has gone must fail as a value, not end
// the shell.
void ignore_broken_pipes() {
  static std::once_flag once;
  std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

struct PipePair {
  OwnedHandle read, write;
};

Result<PipePair> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(os_error_text(errno));
  return PipePair{OwnedHandle(fds[0]), OwnedHandle(fds[1])};
}

Result<OwnedHandle> open_null() {
  const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno));
  return OwnedHandle(fd);
}

bool holds_nul(const std::string& s) { return s.find('\0') != std::string::npos; }

}  // namespace

Result<void> ProcessHandle::terminate() {
  // An empty handle's pid 0 would be the shell's own process group, and a
  // collected pid may already belong to another process: never signal either.
  if (!valid() || exited_) return fail(os_error_text(ESRCH));
  if (::kill(static_cast<pid_t>(native_), SIGKILL) != 0) return fail(os_error_text(errno));
  return {};
}

Result<int> ProcessHandle::wait() {
  if (exited_) return exit_code_;
  // waitpid(0, …) would collect any child of the process group.
  if (!valid()) return fail(os_error_text(ECHILD));
  int status;
  for (;;) {
    const pid_t done = ::waitpid(static_cast<pid_t>(native_), &status, 0);
    if (done >= 0) break;
    if (errno != EINTR) return fail(os_error_text(errno));
  }
  exited_ = true;
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return exit_code_;
}

void ProcessHandle::close() {
  if (valid() && !exited_) reaper().adopt(static_cast<pid_t>(native_));
  native_ = 0;
}

Result<Child> spawn(const Command& command) {
  ignore_broken_pipes();
  if (holds_nul(command.program)) return fail("nul byte found in provided data");
  for (const auto& arg : command.args)
    if (holds_nul(arg)) return fail("nul byte found in provided data");

  const auto path = find_program(command.program);
  if (!path) return fail("program not found");

  Child child;
  // The child's ends; they close in the shell once the child has its copies.
  OwnedHandle child_ends[3];
  const Stdio modes[3] = {command.in, command.out, command.err};
  for (int fd = 0; fd < 3; ++fd) {
    if (modes[fd] == Stdio::null) {
      auto null = open_null();
      if (!null) return null.failure();
      child_ends[fd] = std::move(*null);
    } else if (modes[fd] == Stdio::piped) {
      auto pipe = make_pipe();
      if (!pipe) return pipe.failure();
      if (fd == 0) {
        child_ends[fd] = std::move(pipe->read);
        child.stdin_pipe.emplace(std::move(pipe->write));
      } else {
        child_ends[fd] = std::move(pipe->write);
        (fd == 1 ? child.stdout_pipe : child.stderr_pipe).emplace(std::move(pipe->read));
      }
    }
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd < 3; ++fd)
    if (child_ends[fd].valid()) posix_spawn_file_actions_adddup2(&actions, child_ends[fd].get(), fd);
  // Our own descriptors are close-on-exec, but the ones the shell inherited
  // from whoever started it may not be: the child gets its three and no more.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  // The child starts with default signal handling and no blocked signals,
  // whatever the calling thread had.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults, empty;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &empty);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(command.program.c_str()));
  for (const auto& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid;
  const int error = ::posix_spawn(&pid, path->c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return fail(os_error_text(error));

  child.process = ProcessHandle(pid);
  return child;
}

}  // namespace tessellor::platform
