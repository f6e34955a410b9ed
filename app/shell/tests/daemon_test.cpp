#include <gtest/gtest.h>

#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#endif

#include "platform/impossible.hpp"
#include "support/daemon_fixture.hpp"

namespace tessellor::daemon {
namespace {

using namespace std::chrono_literals;
using testing_support::DaemonFixture;
using testing_support::process_alive;
using testing_support::read_file;
using testing_support::scratch_folder;
using testing_support::ScopedEnvironment;
using testing_support::write_script;

class DaemonStart : public DaemonFixture {};

TEST_F(DaemonStart, TheOverridePathRunsWholeWithSpacesAndNoInstall) {
  const auto folder = scratch_folder("with space");
  const auto script = write_script(folder / "my tsd", "echo \"args:$#\"");
  ScopedEnvironment tsd("TSD", script.string());
  ASSERT_TRUE(daemon_start(recorder.app, daemon));
  ASSERT_TRUE(recorder.sink->wait_for_count("tsd-exit", 1));
  EXPECT_EQ(lines(), std::vector<std::string>{"args:0"});
  EXPECT_EQ(exits(), std::vector<std::string>{"tsd stopped"});
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(std::getenv("HOME")) / ".local/bin/tsd"));
}

TEST_F(DaemonStart, AnEmptyOverrideStillStartsAndReportsThroughTheExit) {
#ifdef _WIN32
  // The C runtime removes a variable that it is asked to set empty; the
  // Windows tests set one through SetEnvironmentVariableW.
  GTEST_SKIP();
#endif
  ScopedEnvironment tsd("TSD", "");
  ASSERT_TRUE(daemon_start(recorder.app, daemon));
  ASSERT_TRUE(recorder.sink->wait_for_count("tsd-exit", 1));
  // sh complains about exec "" on standard error; the readers don't wait
  // for each other, so the complaint may or may not make it into the text.
  const auto text = exits().at(0);
  EXPECT_TRUE(text == "tsd stopped" || text.starts_with("tsd stopped: ")) << text;
  EXPECT_TRUE(lines().empty());
  // An override, however empty, means no check and no install.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(std::getenv("HOME")) / ".local/bin/tsd"));
}

TEST_F(DaemonStart, AnOverrideThatIsNotUtf8CountsAsAbsent) {
#ifdef _WIN32
  // The C runtime turns these bytes into valid UTF-16: there, a value is not
  // Unicode when it holds an unpaired surrogate, which the Windows tests set.
  GTEST_SKIP();
#endif
  ScopedEnvironment tsd("TSD", "/nonexistent/\xff\xfe");
  ASSERT_TRUE(daemon_start(recorder.app, daemon));
  // The installed tsd runs: its ready event is the first line.
  ASSERT_TRUE(recorder.sink->wait_for_count("tsd-line", 1));
  EXPECT_NE(lines().at(0).find("\"ready\""), std::string::npos) << lines().at(0);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(std::getenv("HOME")) / ".local/bin/tsd"));
}

TEST_F(DaemonStart, RunNumbersCountFailedStartsToo) {
  {
    ScopedEnvironment path("PATH", "/usr/bin:/bin");  // no wsl.exe anywhere
    ScopedEnvironment tsd("TSD", "/bin/true");
    auto started = daemon_start(recorder.app, daemon);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "couldn't start tsd: program not found");
  }
  EXPECT_EQ(daemon.run_counter->load(), 1u);
  EXPECT_FALSE(daemon_send(daemon, "x"));  // nothing held after a failed start

  ASSERT_TRUE(start_script("echo started; exec sleep 60"));
  EXPECT_EQ(daemon.run_counter->load(), 2u);
  ASSERT_TRUE(recorder.sink->wait_for_count("tsd-line", 1));
}

TEST_F(DaemonStart, AFailedInstallLeavesNothingRunning) {
  ASSERT_TRUE(start_script("exec sleep 60"));
  const auto home = scratch_folder("home-is-a-file") / "file";
  testing_support::write_file(home, "not a folder");
  ScopedEnvironment override_home("HOME", home.string());
  ScopedEnvironment no_override("TSD", std::nullopt);
  auto started = daemon_start(recorder.app, daemon);
  ASSERT_FALSE(started);
  EXPECT_TRUE(started.error().starts_with("couldn't install tsd in WSL: ")) << started.error();
  EXPECT_EQ(daemon_send(daemon, "x").error(), "tsd isn't running");
  EXPECT_EQ(daemon.run_counter->load(), 2u);
  EXPECT_TRUE(exits().empty());  // the replaced run reports nothing
}

TEST_F(DaemonStart, AReplacedRunSendsNoExitButItsRemainingLines) {
  // The first tsd writes many lines at once and then waits; the recorder
  // holds its reader back after the first line, so most lines are still in
  // the pipe when the second start kills it.
  ASSERT_TRUE(start_script("i=0; while [ $i -lt 500 ]; do echo old-$i; i=$((i+1)); done; exec sleep 60"));
  ASSERT_TRUE(recorder.sink->wait_for_count("tsd-line", 1));
  recorder.sink->close_gate();
  std::this_thread::sleep_for(100ms);  // let the old tsd fill its pipe

  std::thread release([&] {
    std::this_thread::sleep_for(300ms);
    recorder.sink->open_gate();
  });
  ASSERT_TRUE(start_script("echo new; exit 0"));
  release.join();

  ASSERT_TRUE(recorder.sink->wait_for_count("tsd-exit", 1));
  std::this_thread::sleep_for(200ms);  // a stray exit of the old run would show by now
  const auto all = lines();
  EXPECT_EQ(std::count_if(all.begin(), all.end(), [](auto& l) { return l.starts_with("old-"); }), 500);
  EXPECT_EQ(std::count(all.begin(), all.end(), "new"), 1);
  EXPECT_EQ(exits(), std::vector<std::string>{"tsd stopped"});
  EXPECT_EQ(daemon.run_counter->load(), 2u);
}

TEST_F(DaemonStart, TheOldTsdIsKilledAndCollectedBeforeTheNewStarts) {
#ifdef _WIN32
  // /proc lies on the Linux side of the wsl.exe stand-in, out of a Windows
  // test's reach.
  GTEST_SKIP();
#else
  // Each new tsd looks for the one it replaces as it starts, and the test
  // looks once the start has returned; a zombie counts as still there. A
  // few rounds, since a process let go is collected in the background.
  constexpr int rounds = 5;
  ASSERT_TRUE(start_script("exec sleep 60"));
  for (int round = 1; round <= rounds; ++round) {
    const long old_pid = held_pid();
    ASSERT_TRUE(process_alive(old_pid));
    const auto proc = "/proc/" + std::to_string(old_pid);
    ASSERT_TRUE(start_script("if [ -e " + proc + " ]; then echo old-still-there; else echo old-gone; fi; exec sleep 60"));
    EXPECT_TRUE(testing_support::process_gone(old_pid)) << "round " << round;
    ASSERT_TRUE(recorder.sink->wait_for_count("tsd-line", round));
  }
  EXPECT_EQ(lines(), std::vector<std::string>(rounds, "old-gone"));
#endif
}

// A start advances the run counter before it stops the tsd it replaces:
// the replaced run's reader, idle in its read, wakes at the kill to find
// its run no longer current and reports nothing. Each round is one more
// chance for a reader to look before the advance.
TEST_F(DaemonStart, AReplacedRunWhoseReaderIsIdleReportsNoEnd) {
  constexpr int rounds = 8;
  for (int round = 0; round < rounds; ++round) {
    // The last tsd ends on its own: the one end to report.
    ASSERT_TRUE(start_script(round + 1 < rounds ? "echo up; exec cat" : "echo up"));
    ASSERT_TRUE(recorder.sink->wait_for_count("tsd-line", round + 1));  // nothing left unread
  }
  // Every reader holds the application while it runs: once only the
  // recorder's own two holds are left, every reader has made its choice.
  for (int i = 0; i < 20000 && recorder.sink.use_count() > 2; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(recorder.sink.use_count(), 2);
  EXPECT_EQ(exits(), std::vector<std::string>{"tsd stopped"});
  EXPECT_EQ(daemon.run_counter->load(), static_cast<std::uint64_t>(rounds));
}

class DaemonLifetime : public ::testing::Test {};

TEST_F(DaemonLifetime, DestroyingDaemonStopsTheHeldTsd) {
#ifdef _WIN32
  // The pid file named in the script and /proc lie on the Linux side of
  // the wsl.exe stand-in, out of a Windows test's reach.
  GTEST_SKIP();
#endif
  testing_support::RecordingApp recorder;
  const auto marks = scratch_folder("marks");
  {
    Daemon daemon;
    const auto script = write_script(marks / "tsd", "echo $$ > '" + (marks / "pid").string() +
                                                        "'; exec cat");
    ScopedEnvironment tsd("TSD", script.string());
    ASSERT_TRUE(daemon_start(recorder.app, daemon));
    for (int i = 0; i < 200 && read_file(marks / "pid").empty(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(process_alive(std::stol(read_file(marks / "pid"))));
  }
  EXPECT_FALSE(process_alive(std::stol(read_file(marks / "pid"))));
}

TEST_F(DaemonLifetime, APoisonedDaemonOnlyClosesTheHeldTsdsHandles) {
  testing_support::RecordingApp recorder;
  const auto marks = scratch_folder("marks");
  {
    Daemon daemon;
    // Says goodbye only when its input ends; a kill would silence it.
    const auto script = write_script(marks / "tsd", "while read line; do :; done; echo input-ended");
    ScopedEnvironment tsd("TSD", script.string());
    ASSERT_TRUE(daemon_start(recorder.app, daemon));
    run_guarded([&] {
      auto guard = daemon.slot.lock();
      impossible("test: unwinding while holding the slot");
    });
    EXPECT_TRUE(daemon.slot.is_poisoned());
  }
  ASSERT_TRUE(recorder.sink->wait_for_count("tsd-line", 1));
  EXPECT_EQ(recorder.sink->payloads("tsd-line"), std::vector<std::string>{"input-ended"});
}

// The message with which a body ends on an impossible state, or "returned".
template <class Body>
std::string ending_of(Body body) {
  try {
    body();
  } catch (const ImpossibleState& state) {
    return state.message;
  }
  return "returned";
}

TEST_F(DaemonLifetime, PoisonedSlotEndsStartsAndSendsWithTheFixedMessage) {
  testing_support::RecordingApp recorder;
  Daemon daemon;
  run_guarded([&] {
    auto guard = daemon.slot.lock();
    impossible("test: poison");
  });
  EXPECT_EQ(ending_of([&] { (void)daemon_start(recorder.app, daemon); }), "not poisoned");
  EXPECT_EQ(ending_of([&] { (void)daemon_send(daemon, "x"); }), "not poisoned");
  EXPECT_EQ(daemon.run_counter->load(), 0u);
}

TEST_F(DaemonLifetime, StoppingATsdThatHasEndedCollectsItAndClosesItsHandles) {
#ifdef _WIN32
  // /proc and descriptor numbers are POSIX's; the Windows tests look at
  // handles.
  GTEST_SKIP();
#else
  platform::Command command;
  command.program = "wsl.exe";
  command.args = {"-e", "true"};
  command.in = command.out = command.err = platform::Stdio::piped;
  auto child = platform::spawn(command);
  ASSERT_TRUE(child);
  const long pid = static_cast<long>(child->process.native());
  auto input = std::move(*std::exchange(child->stdin_pipe, std::nullopt));
  const int descriptors[] = {input.native(), child->stdout_pipe->native(), child->stderr_pipe->native()};
  testing_support::wait_until_ended(pid);  // ended before the stop

  stop_daemon(Running(std::move(*child), std::move(input)));
  EXPECT_TRUE(testing_support::process_gone(pid));
  for (const int descriptor : descriptors) EXPECT_EQ(fcntl(descriptor, F_GETFD), -1) << descriptor;
#endif
}

}  // namespace
}  // namespace tessellor::daemon
