// Empty and moved-from process handles: nothing that no longer names a
// process may end, wait for or close one. On POSIX an empty handle's pid is
// 0, and kill(0, …) is the caller's whole process group, waitpid(0, …) any
// child in it; so there each test runs again in a process that leads a group
// of its own, beside a finished child that only a stray waitpid can collect.

#include <gtest/gtest.h>

#include <memory>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "daemon/daemon.hpp"
#include "platform/process.hpp"

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/pipe.hpp"

extern char** environ;
#endif

namespace tessellor::platform {
namespace {

#ifdef _WIN32
constexpr int normal_exit = 7;  // test_child wait, once its input ends

Child start_live_child() {
  Command command;
  command.program = "test_child.exe";
  command.args = {"wait"};
  command.in = Stdio::piped;
  command.hidden = true;
  auto child = spawn(command);
  EXPECT_TRUE(child) << child.error();
  return std::move(*child);
}

// No process groups here: the test runs where it stands, and what would go
// wrong shows in the results and in the live child's fate.
bool run_in_own_group() { return false; }

class GroupWitness {
 public:
  std::string disturbed() const { return {}; }
};
#else
constexpr int normal_exit = 0;  // cat, once its input ends

Child start_live_child() {
  Command command;
  command.program = "cat";
  command.in = Stdio::piped;
  auto child = spawn(command);
  EXPECT_TRUE(child) << child.error();
  return std::move(*child);
}

constexpr const char* in_own_group_variable = "TESSELLOR_IN_OWN_PROCESS_GROUP";

// In the test program as started: runs the current test again in a new
// process that leads its own group and reports its verdict; true then, and
// the caller returns. False inside that process, where the test goes on.
bool run_in_own_group() {
  if (std::getenv(in_own_group_variable) != nullptr) {
    EXPECT_EQ(getpgrp(), getpid()) << "not the leader of a group of its own";
    return false;
  }
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  const std::string self = "/proc/self/exe";
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
  variables.push_back(std::string(in_own_group_variable) + "=1");
  std::vector<char*> argv = {const_cast<char*>(self.c_str()), const_cast<char*>(filter.c_str()), nullptr};
  std::vector<char*> envp;
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  int out[2];
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  pid_t pid = 0;
  const int error = ::posix_spawn(&pid, self.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(out[1]);
  PipeReader output{OwnedHandle(out[0])};
  EXPECT_EQ(error, 0);
  if (error != 0) return true;

  const std::string report = output.read_to_end().value();
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  if (WIFSIGNALED(status)) {
    ADD_FAILURE() << "the test's process was ended by signal " << WTERMSIG(status)
                  << (WTERMSIG(status) == SIGKILL ? ": a handle signalled its whole process group" : "") << "\n"
                  << report;
  } else {
    EXPECT_EQ(WEXITSTATUS(status), 0) << report;
  }
  return true;
}

// A finished child that nobody has collected: a waitpid(0, …) or
// waitpid(-1, …) would take it.
class GroupWitness {
 public:
  GroupWitness() {
    sibling_ = ::fork();
    if (sibling_ == 0) ::_exit(7);
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(sibling_), &info, WEXITED | WNOWAIT);
  }
  ~GroupWitness() { ::waitpid(sibling_, nullptr, 0); }
  GroupWitness(const GroupWitness&) = delete;
  GroupWitness& operator=(const GroupWitness&) = delete;

  std::string disturbed() const {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(sibling_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid != sibling_)
      return "a wait collected another child of the group";
    return {};
  }

 private:
  pid_t sibling_;
};
#endif

// A live child ends by itself, with its usual code, once its input closes;
// a code of 1 or a kill signal means something ended it.
void expect_ends_normally(ProcessHandle& process, std::optional<PipeWriter>& input, const std::string& row) {
  input.reset();
  auto code = process.wait();
  ASSERT_TRUE(code) << row << ": " << code.error();
  EXPECT_EQ(*code, normal_exit) << row << ": the process was ended by someone";
}

// Stops at the first stray wait: the next one would block on a live child.
void expect_inert(ProcessHandle& handle, const GroupWitness& witness, const std::string& row) {
  EXPECT_FALSE(handle.valid()) << row;
  EXPECT_EQ(handle.native(), 0) << row;
  EXPECT_FALSE(handle.terminate()) << row << ": ending an empty handle succeeded";
  ASSERT_EQ(witness.disturbed(), "") << row << ", after terminate";
  EXPECT_FALSE(handle.wait()) << row << ": waiting for an empty handle succeeded";
  ASSERT_EQ(witness.disturbed(), "") << row << ", after wait";
  handle.close();
  EXPECT_FALSE(handle.wait()) << row << ": waiting after close succeeded";
  ASSERT_EQ(witness.disturbed(), "") << row << ", after close";
}

TEST(ProcessHandles, EmptyAndMovedFromOnesNeitherEndNorWaitForAnything) {
  if (run_in_own_group()) return;
  GroupWitness witness;

  // Each row hands its empty handle to the checks, then shows that the
  // process it was moved to (if any) was left alone.
  using Check = std::function<void(ProcessHandle&)>;
  struct Row {
    std::string name;
    std::function<void(const Check&)> with_handle;
  };
  const Row rows[] = {
      {"made empty", [](const Check& check) {
         ProcessHandle empty;
         check(empty);
       }},
      {"moved from into a new handle", [](const Check& check) {
         Child live = start_live_child();
         ProcessHandle taken(std::move(live.process));
         check(live.process);
         expect_ends_normally(taken, live.stdin_pipe, "the handle it went to");
       }},
      {"moved from by assignment", [](const Check& check) {
         Child live = start_live_child();
         ProcessHandle taken;
         taken = std::move(live.process);
         check(live.process);
         expect_ends_normally(taken, live.stdin_pipe, "the handle it went to");
       }},
      {"moved from after its exit was collected", [](const Check& check) {
         Child live = start_live_child();
         expect_ends_normally(live.process, live.stdin_pipe, "before the move");
         ProcessHandle taken(std::move(live.process));
         check(live.process);
         EXPECT_EQ(taken.wait().value(), normal_exit) << "the handle it went to keeps the exit code";
       }},
      {"a live one with an empty one assigned over it", [](const Check& check) {
         Child live = start_live_child();
         live.process = ProcessHandle();
         check(live.process);
         live.stdin_pipe.reset();  // let go, not ended: it ends by itself
       }},
      {"a moved-from one assigned over a live one", [](const Check& check) {
         Child first = start_live_child(), second = start_live_child();
         ProcessHandle taken(std::move(first.process));
         second.process = std::move(first.process);
         check(second.process);
         check(first.process);
         expect_ends_normally(taken, first.stdin_pipe, "the handle it went to");
         second.stdin_pipe.reset();
       }},
  };
  for (const auto& row : rows) {
    row.with_handle([&](ProcessHandle& handle) {
      if (!HasFatalFailure()) expect_inert(handle, witness, row.name);
    });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(witness.disturbed(), "") << row.name << ", once its handles were gone";
  }
}

// On POSIX -1 names every process and on Windows the shell itself, so such
// a handle is never even tried: a broken constructor is leaked, not used.
TEST(ProcessHandles, AnythingButAPositiveValueIsTakenAsEmpty) {
  for (const std::intptr_t native : {std::intptr_t{0}, std::intptr_t{-1}, std::intptr_t{-2}}) {
    auto handle = std::make_unique<ProcessHandle>(native);
    if (handle->valid()) {
      ADD_FAILURE() << native << " was taken as a process";
      (void)handle.release();
      continue;
    }
    EXPECT_EQ(handle->native(), 0) << native;
  }
}

TEST(ProcessHandles, ALiveOneMovedOntoItselfStaysLive) {
  if (run_in_own_group()) return;
  Child live = start_live_child();
  ProcessHandle& same = live.process;
  live.process = std::move(same);
  ASSERT_TRUE(live.process.valid());
  expect_ends_normally(live.process, live.stdin_pipe, "moved onto itself");

  ProcessHandle empty;
  ProcessHandle& also_empty = empty;
  empty = std::move(also_empty);
  EXPECT_FALSE(empty.valid());
}

// The tsd slot moves with Daemon: its source must not stop anything when it
// goes, nor may a moved-from Running.
TEST(ProcessHandles, MovedFromRunningAndDaemonLeaveTheTsdAlone) {
  if (run_in_own_group()) return;
  GroupWitness witness;

  {
    Child live = start_live_child();
    PipeWriter input = std::move(*std::exchange(live.stdin_pipe, std::nullopt));
    daemon::Running running(std::move(live), std::move(input));
    daemon::Running taken(std::move(running));
    daemon::stop_daemon(std::move(running));
    EXPECT_EQ(witness.disturbed(), "") << "stopping a moved-from Running";
    std::optional<PipeWriter> held(std::move(taken.input));
    expect_ends_normally(taken.child.process, held, "the Running it went to");
  }

  {
    std::optional<daemon::Daemon> source(std::in_place);
    Child live = start_live_child();
    PipeWriter input = std::move(*std::exchange(live.stdin_pipe, std::nullopt));
    *source->slot.lock() = daemon::Running(std::move(live), std::move(input));
    daemon::Daemon moved(std::move(*source));
    EXPECT_FALSE(source->slot.lock()->has_value()) << "the moved-from Daemon still holds a tsd";
    source.reset();
    EXPECT_EQ(witness.disturbed(), "") << "destroying a moved-from Daemon";

    auto slot = moved.slot.lock();
    ASSERT_TRUE(slot->has_value()) << "the tsd did not move with the Daemon";
    std::optional<PipeWriter> held(std::move((*slot)->input));
    expect_ends_normally((*slot)->child.process, held, "the Daemon it went to");
  }
}

}  // namespace
}  // namespace tessellor::platform
