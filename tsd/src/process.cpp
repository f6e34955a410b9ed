#include "process.hpp"

#include "fd.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tsd {
namespace {

// Past this much, the rest of a first line is dropped; a version line is short.
constexpr std::size_t first_line_cap = 64 * 1024;

std::string describe(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

// Spawn settings owned for the duration of one posix_spawnp call.
struct SpawnSettings {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSettings() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;
};

int configure(SpawnSettings& settings, int null_fd, int output_fd) {
  int error = 0;
  if (!error) error = posix_spawn_file_actions_adddup2(&settings.actions, null_fd, STDIN_FILENO);
  if (!error) error = posix_spawn_file_actions_adddup2(&settings.actions, output_fd, STDOUT_FILENO);
  if (!error) error = posix_spawn_file_actions_adddup2(&settings.actions, null_fd, STDERR_FILENO);
  // Everything of ours is close-on-exec already; this also covers
  // descriptors we inherited without that flag.
  if (!error) error = posix_spawn_file_actions_addclosefrom_np(&settings.actions, STDERR_FILENO + 1);

  // We ignore SIGPIPE and ignored signals survive exec: give the child the
  // defaults and an empty mask back.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigset_t empty;
  sigemptyset(&empty);
  if (!error) error = posix_spawnattr_setsigdefault(&settings.attributes, &defaults);
  if (!error) error = posix_spawnattr_setsigmask(&settings.attributes, &empty);
  if (!error) error = posix_spawnattr_setpgroup(&settings.attributes, 0);
  if (!error) {
    error = posix_spawnattr_setflags(&settings.attributes,
                                     POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  return error;
}

// Collects the first line from what the child writes.
struct FirstLine {
  std::string bytes;
  bool any_output = false;
  bool complete = false;
};

void take(FirstLine& line, const char* data, std::size_t size) {
  if (size > 0) line.any_output = true;
  if (line.complete) return;
  std::string_view chunk(data, size);
  const auto feed = chunk.find('\n');
  if (feed != std::string_view::npos) {
    chunk = chunk.substr(0, feed);
    line.complete = true;
  }
  const std::size_t room = first_line_cap - std::min(first_line_cap, line.bytes.size());
  line.bytes.append(chunk.substr(0, std::min(room, chunk.size())));
}

enum class ReadResult { data, end, nothing };

ReadResult read_some(int fd, FirstLine& line) {
  char buffer[4096];
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  if (got > 0) {
    take(line, buffer, static_cast<std::size_t>(got));
    return ReadResult::data;
  }
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return ReadResult::nothing;
  return ReadResult::end;
}

bool readable_now(int fd) {
  pollfd ready{fd, POLLIN, 0};
  return ::poll(&ready, 1, 0) > 0;
}

int remaining_ms(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reaps the child if it has exited; true when it has.
bool reaped(pid_t pid, int& status) {
  for (;;) {
    const pid_t result = ::waitpid(pid, &status, WNOHANG);
    if (result == pid) return true;
    if (result < 0 && errno == EINTR) continue;
    return false;
  }
}

void kill_and_reap(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::variant<ProgramOutput, ProgramFailure> run_for_first_line(const ProgramRun& run) {
  const auto deadline = std::chrono::steady_clock::now() + run.limit;

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return ProgramFailure{describe("pipe", errno)};
  UniqueFd read_end(ends[0]);
  UniqueFd write_end(ends[1]);
  UniqueFd null_fd(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!null_fd.valid()) return ProgramFailure{describe("/dev/null", errno)};

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(run.program.c_str()));
  for (const auto& argument : run.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  {
    SpawnSettings settings;
    int error = configure(settings, null_fd.fd, write_end.fd);
    if (!error) error = ::posix_spawnp(&pid, run.program.c_str(), &settings.actions, &settings.attributes, argv.data(), environ);
    if (error) return ProgramFailure{describe(run.program.c_str(), error)};
  }
  write_end.reset();
  null_fd.reset();

  // A pidfd tells us the moment the child exits, even while something it
  // started still holds its output open. Without one we look every 10 ms.
  UniqueFd exit_fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));

  FirstLine line;
  bool output_open = true;
  int status = 0;
  for (;;) {
    if (!exit_fd.valid() && reaped(pid, status)) break;
    const int left = remaining_ms(deadline);
    if (left == 0) {
      kill_and_reap(pid);
      return ProgramFailure{run.program + ": timed out"};
    }
    pollfd watched[2];
    nfds_t count = 0;
    if (output_open) watched[count++] = pollfd{read_end.fd, POLLIN, 0};
    if (exit_fd.valid()) watched[count++] = pollfd{exit_fd.fd, POLLIN, 0};
    const int wait_ms = exit_fd.valid() ? left : std::min(left, 10);
    const int ready = ::poll(watched, count, wait_ms);
    if (ready < 0 && errno != EINTR) {
      kill_and_reap(pid);
      return ProgramFailure{describe("poll", errno)};
    }
    if (ready <= 0) continue;
    if (output_open && watched[0].revents != 0) {
      output_open = read_some(read_end.fd, line) != ReadResult::end;
    }
    if (exit_fd.valid() && watched[count - 1].revents != 0 && reaped(pid, status)) break;
  }

  // The child is gone; take what it left in the pipe without waiting on
  // anything it may have started.
  while (output_open && !line.complete && line.bytes.size() < first_line_cap && readable_now(read_end.fd)) {
    output_open = read_some(read_end.fd, line) != ReadResult::end;
  }

  ProgramOutput output;
  output.wait_status = status;
  if (line.any_output) output.first_line = std::move(line.bytes);
  return output;
}

}  // namespace tsd
