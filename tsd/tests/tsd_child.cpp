/*
 * Spawns tsd as a child process with its standard input, output and error on pipes, and gives
 * tests line-based input and output under a deadline, along with helpers for temporary folders and
 * shell scripts. start_tsd builds the argument list and environment, and can run the program under
 * the no-pidfd wrapper. start_serving does the same and also consumes the ready line. send and
 * read_line use the descriptors held in TsdChild, and read_line keeps unfinished output in pending
 * from one call to the next. wait_exit reaps the child and then requires its standard error to be
 * empty, and the destructor kills and reaps any child not yet reaped.
 */
#include "tsd_child.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace tsd_test {
namespace {

// Long enough for anything tsd does here (the slowest waits out a 5 s limit).
constexpr auto patience = std::chrono::seconds(30);

// Setting -1 after closing lets later calls and the destructor skip the descriptor, so a number
// reused by a later open is never closed by mistake.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Starts from this process's environment unless empty_environment is set, and drops the four
// variables tsd reads so the host's tools and distro name never leak in. Entries in
// launch.environment then set a variable, or remove it when empty. The map leaves one entry per
// name, sorted.
std::vector<std::string> environment_for(const Launch& launch) {
  std::map<std::string, std::string> variables;
  if (!launch.empty_environment) {
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text(*entry);
      const auto equals = text.find('=');
      if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const char* name : {"TS_PI", "TS_CLAUDE", "TS_VESK", "WSL_DISTRO_NAME"}) variables.erase(name);
  }
  for (const auto& [name, value] : launch.environment) {
    if (value) {
      variables[name] = *value;
    } else {
      variables.erase(name);
    }
  }
  std::vector<std::string> entries;
  for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
  return entries;
}

std::chrono::steady_clock::time_point give_up_at() { return std::chrono::steady_clock::now() + patience; }

// Clamps at 0, so that after the deadline poll returns at once instead of getting a negative
// timeout, which poll treats as waiting forever.
int ms_until(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

void expect_canonical(const std::string& line) {
  const auto parsed = nlohmann::json::parse(line, nullptr, false);
  ASSERT_FALSE(parsed.is_discarded()) << "not JSON: " << line;
  // dump(-1, ' ', false) is compact output with non-ASCII bytes left unescaped, and object keys
  // come out sorted, so a canonical line equals its own re-serialization.
  EXPECT_EQ(parsed.dump(-1, ' ', false), line) << "not canonical (sorted keys, no white space)";
}

}  // namespace

// exchange leaves -1 in the moved-from object, so its destructor neither closes these descriptors
// nor kills the process.
TsdChild::TsdChild(TsdChild&& other) noexcept
    : pid(std::exchange(other.pid, -1)),
      input(std::exchange(other.input, -1)),
      output(std::exchange(other.output, -1)),
      errors(std::exchange(other.errors, -1)),
      pending(std::move(other.pending)) {}

// Pipes are closed before the kill; SIGKILL then waitpid reaps the process so that no zombie is
// left. wait_exit sets pid to -1, so a tsd that has already exited is not signalled again.
TsdChild::~TsdChild() {
  close_fd(input);
  close_fd(output);
  close_fd(errors);
  if (pid > 0) {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
}

TsdChild start_tsd(const Launch& launch) {
  // A test writing to a tsd that already quit must see EPIPE, not die.
  std::signal(SIGPIPE, SIG_IGN);

  TsdChild child;
  int to_child[2], from_child[2], errors_from_child[2];
  // All ends are close-on-exec. The dup2 actions give tsd its copies as 0, 1 and 2 without that
  // flag, while every original end closes at exec. If any pipe fails, the child comes back
  // unspawned.
  if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0 ||
      ::pipe2(errors_from_child, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return child;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errors_from_child[1], 2);
  if (!launch.directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, launch.directory.c_str());

  std::string program = launch.program;
  std::vector<std::string> arguments = launch.arguments;
  // The wrapper runs the real program, which is passed as its first argument. For example, program
  // /x/tsd with arguments {a} becomes the wrapper with argv {wrapper, /x/tsd, a}.
  if (launch.without_pidfd) {
    arguments.insert(arguments.begin(), program);
    program = TSD_NO_PIDFD_PATH;
  }
  std::vector<char*> argv{program.data()};
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  auto entries = environment_for(launch);
  std::vector<char*> envp;
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  // posix_spawn takes program as a path and does not search PATH. argv[0] is that same path.
  const int error = ::posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(to_child[0]);
  ::close(from_child[1]);
  ::close(errors_from_child[1]);
  child.input = to_child[1];
  // Our end only: a tsd that stops reading fails the test instead of hanging it.
  ::fcntl(child.input, F_SETFL, O_NONBLOCK);
  child.output = from_child[0];
  child.errors = errors_from_child[0];
  // On spawn failure pid becomes -1, so neither wait_exit nor the destructor acts on a process;
  // the pipe ends are still kept and closed by the destructor.
  if (error != 0) {
    child.pid = -1;
    ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(error);
  }
  return child;
}

TsdChild start_serving(const Launch& launch) {
  TsdChild child = start_tsd(launch);
  EXPECT_EQ(read_line(child), std::optional<std::string>(ready_line));
  return child;
}

// Repeats writes until every byte is sent. EAGAIN means the pipe is full, so it polls for room
// until the shared deadline. Any other error, such as EPIPE after tsd quit, returns false without
// recording a failure.
bool send(TsdChild& child, std::string_view bytes) {
  const auto deadline = give_up_at();
  while (!bytes.empty()) {
    const ssize_t written = ::write(child.input, bytes.data(), bytes.size());
    if (written >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return false;
    pollfd ready{child.input, POLLOUT, 0};
    if (::poll(&ready, 1, ms_until(deadline)) == 0) {
      ADD_FAILURE() << "tsd took no input for " << patience.count() << " s";
      return false;
    }
  }
  return true;
}

void close_input(TsdChild& child) { close_fd(child.input); }
void close_output(TsdChild& child) { close_fd(child.output); }

// Serves a line from pending first, so several lines that arrived in one read come out one per
// call. Only complete lines are returned, each checked as canonical JSON. End of output with
// leftover bytes, or no line within 30 s, is a failure.
std::optional<std::string> read_line(TsdChild& child) {
  const auto deadline = give_up_at();
  for (;;) {
    const auto feed = child.pending.find('\n');
    if (feed != std::string::npos) {
      std::string line = child.pending.substr(0, feed);
      child.pending.erase(0, feed + 1);
      expect_canonical(line);
      return line;
    }
    pollfd ready{child.output, POLLIN, 0};
    const int waiting = ::poll(&ready, 1, ms_until(deadline));
    if (waiting < 0 && errno == EINTR) continue;
    if (waiting <= 0) {
      ADD_FAILURE() << "no output line from tsd in " << patience.count() << " s";
      return std::nullopt;
    }
    char buffer[4096];
    const ssize_t got = ::read(child.output, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      EXPECT_EQ(child.pending, "") << "output ended inside a line";
      return std::nullopt;
    }
    child.pending.append(buffer, static_cast<std::size_t>(got));
  }
}

int wait_exit(TsdChild& child) {
  if (child.pid <= 0) return -1;
  const auto deadline = give_up_at();
  int status = 0;
  for (;;) {
    // Polled with WNOHANG every 10 ms, so a tsd that never exits costs the 30 s patience instead
    // of blocking forever.
    const pid_t done = ::waitpid(child.pid, &status, WNOHANG);
    if (done == child.pid) break;
    if (ms_until(deadline) == 0) {
      ADD_FAILURE() << "tsd did not exit in " << patience.count() << " s";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  child.pid = -1;

  // Standard error is read only after reaping, until end of file. Any text at all fails the test.
  std::string errors;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::read(child.errors, buffer, sizeof buffer)) > 0) errors.append(buffer, static_cast<std::size_t>(got));
  EXPECT_EQ(errors, "") << "tsd wrote to standard error";

  // Death by a signal returns -1, which no test expects.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::filesystem::path make_folder() {
  const char* home = std::getenv("HOME");
  // Creates the folder under HOME, or under /tmp when HOME is unset. mkdtemp replaces the XXXXXX
  // in place, and the folder is never removed here.
  std::string pattern = std::string(home != nullptr ? home : "/tmp") + "/tsd-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
  return pattern;
}

std::filesystem::path write_script(const std::filesystem::path& path, std::string_view body) {
  {
    // The inner scope closes the file before its permissions change and before anything can
    // execute it. The mode is 0750.
    std::ofstream file(path, std::ios::binary);
    file << "#!/bin/sh\n" << body;
  }
  std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec);
  return path;
}

// 6000 rounds of 0.01 s sleeps limit the wait to roughly a minute, plus the time the commands
// themselves take.
std::string script_waiting_for(const std::filesystem::path& path) {
  // $PPID is the parent the script started under: once tsd is reaped, kill
  // finds no such process. The count bounds the wait even if it is not.
  return "waited=0\nwhile [ ! -e '" + path.string() +
         "' ]; do\n"
         "  kill -0 $PPID 2>/dev/null || exit 1\n"
         "  waited=$((waited + 1))\n"
         "  [ $waited -le 6000 ] || exit 1\n"
         "  sleep 0.01\n"
         "done\n";
}

bool wait_for_file(const std::filesystem::path& path) {
  const auto deadline = give_up_at();
  // Only existence is checked, so an empty file created by touch is enough.
  while (!std::filesystem::exists(path)) {
    if (ms_until(deadline) == 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

int threads_of(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The prefix test finds the "Threads:" line; stoi skips the tab that follows the
    // eight-character label. Returns -1 when the file is unreadable or has no such line.
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  ADD_FAILURE() << "no thread count for process " << pid;
  return -1;
}

}  // namespace tsd_test
