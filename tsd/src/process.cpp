/*
 * Runs a program under the event loop and reports the first line of its standard output without
 * blocking. run_for_first_line spawns the child in a process group of its own, with a pipe as its
 * standard output. Three callbacks then share one Running record: output reads gather the line, a
 * timer kills the group past the limit, and the exit watch drains the pipe and calls done.
 * Failures before the spawn are posted to the loop, so done never runs inside run_for_first_line.
 */
#include "process.hpp"

#include "fd.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <memory>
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

// Returns 0 or the first posix_spawn error number; each step runs only while every earlier one
// succeeded.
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
  // A group id of 0 with POSIX_SPAWN_SETPGROUP makes the child lead a new group whose id is its
  // pid, which the timer's kill of -pid relies on.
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

// any_output is noted even after the line is complete, so output after the first line feed still
// counts as printed.
void take(FirstLine& line, const char* data, std::size_t size) {
  if (size > 0) line.any_output = true;
  if (line.complete) return;
  std::string_view chunk(data, size);
  const auto feed = chunk.find('\n');
  if (feed != std::string_view::npos) {
    chunk = chunk.substr(0, feed);
    line.complete = true;
  }
  // Bytes past the cap are dropped: with 65530 kept and a 10-byte chunk, room is 6 and six bytes
  // are appended.
  const std::size_t room = first_line_cap - std::min(first_line_cap, line.bytes.size());
  line.bytes.append(chunk.substr(0, std::min(room, chunk.size())));
}

enum class ReadResult { data, end, nothing };

// end covers end of file and every error but EINTR or EAGAIN, which only mean nothing was read
// this time.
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

// A zero timeout means no waiting, so a pipe held open by a grandchild but empty ends the drain.
bool readable_now(int fd) {
  pollfd ready{fd, POLLIN, 0};
  return ::poll(&ready, 1, 0) > 0;
}

// One program run in flight, shared by the loop's callbacks for it.
struct Running {
  EventLoop* loop = nullptr;
  pid_t pid = -1;
  UniqueFd output;
  FirstLine line;
  bool output_open = true;
  bool timed_out = false;
  EventLoop::Key output_watch = 0;
  EventLoop::Key limit = 0;
  std::string program;
  std::function<void(ProgramOutcome)> done;
};

void on_output(Running& run) {
  if (read_some(run.output.fd, run.line) != ReadResult::end) return;
  run.output_open = false;
  run.loop->cancel(run.output_watch);
  run.output.reset();
}

// The timer and the output watch are cancelled first so neither fires after the answer, and done
// is moved out of the record before it runs.
void on_exit(Running& run, int status) {
  run.loop->cancel(run.limit);
  run.loop->cancel(run.output_watch);
  auto done = std::move(run.done);
  // A timed-out run reports failure even if it printed a line.
  if (run.timed_out) {
    done(ProgramFailure{run.program + ": timed out"});
    return;
  }
  // The child is gone; take what it left in the pipe without waiting on
  // anything it may have started.
  while (run.output_open && !run.line.complete && run.line.bytes.size() < first_line_cap &&
         readable_now(run.output.fd)) {
    run.output_open = read_some(run.output.fd, run.line) != ReadResult::end;
  }
  ProgramOutput output;
  output.wait_status = status;
  // first_line stays empty only when nothing was printed; a lone line feed gives an empty string.
  if (run.line.any_output) output.first_line = std::move(run.line.bytes);
  done(std::move(output));
}

}  // namespace

void run_for_first_line(EventLoop& loop, const ProgramRun& run, std::function<void(ProgramOutcome)> done) {
  // done is captured by reference and then moved into the posted task, so at most one failure path
  // can use it.
  const auto fail = [&](ProgramFailure failure) {
    loop.post([done = std::move(done), failure = std::move(failure)] { done(failure); });
  };

  int ends[2];
  // Both ends are close-on-exec; the child's standard output is a dup2 copy, which does not keep
  // the flag.
  if (::pipe2(ends, O_CLOEXEC) != 0) return fail(ProgramFailure{describe("pipe", errno)});
  UniqueFd read_end(ends[0]);
  UniqueFd write_end(ends[1]);
  UniqueFd null_fd(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!null_fd.valid()) return fail(ProgramFailure{describe("/dev/null", errno)});

  std::vector<char*> argv;
  // The program name doubles as argv[0]; the const_casts fit posix_spawnp's signature, and the
  // list ends with the null it needs.
  argv.push_back(const_cast<char*>(run.program.c_str()));
  for (const auto& argument : run.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  {
    SpawnSettings settings;
    int error = configure(settings, null_fd.fd, write_end.fd);
    // posix_spawnp returns its error number instead of setting errno, so it goes to describe
    // directly.
    if (!error) error = ::posix_spawnp(&pid, run.program.c_str(), &settings.actions, &settings.attributes, argv.data(), environ);
    if (error) return fail(ProgramFailure{describe(run.program.c_str(), error)});
  }

  auto running = std::make_shared<Running>();
  running->loop = &loop;
  running->pid = pid;
  running->output = std::move(read_end);
  running->program = run.program;
  running->done = std::move(done);
  running->output_watch = loop.watch(running->output.fd, [running] { on_output(*running); });
  // Kills the whole group first, reaching anything the child started, then the child itself.
  running->limit = loop.at(EventLoop::Clock::now() + run.limit, [running] {
    running->timed_out = true;
    ::kill(-running->pid, SIGKILL);
    ::kill(running->pid, SIGKILL);
  });
  loop.watch_exit(pid, [running](int status) { on_exit(*running, status); });
}

}  // namespace tsd
