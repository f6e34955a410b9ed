#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#if defined(__linux__) && defined(__x86_64__)
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#endif

#include "commands.hpp"
#include "daemon/daemon.hpp"
#include "platform/impossible.hpp"
#include "support/recording_sink.hpp"
#include "support/scratch.hpp"

namespace tessellor {
namespace {

using framework::Answer;
using framework::Arguments;
using framework::Invocation;
using framework::Outcome;
using nlohmann::json;

// One application with a Daemon under management, as start-up makes it.
struct Application {
  std::shared_ptr<testing_support::RecordingSink> sink = std::make_shared<testing_support::RecordingSink>();
  std::shared_ptr<framework::StateStore> state = [] {
    auto store = std::make_shared<framework::StateStore>();
    store->manage(daemon::Daemon());
    return store;
  }();
  framework::AppHandle app{sink, state};

  // Invokes the command; the future holds the answer, or nothing when the
  // invocation was dropped unanswered.
  std::pair<bool, std::future<std::optional<Outcome>>> invoke(std::string command, Arguments arguments) {
    auto promise = std::make_shared<std::promise<std::optional<Outcome>>>();
    auto future = promise->get_future();
    Invocation invocation{std::move(command), std::move(arguments),
                          Answer([promise](std::optional<Outcome> outcome) { promise->set_value(std::move(outcome)); }),
                          app};
    const bool taken = command_dispatcher(std::move(invocation));
    return {taken, std::move(future)};
  }

  // Nothing, with a failure, when no answer comes in time: a call that
  // hangs fails the test instead of the whole run.
  std::optional<Outcome> call(std::string command, Arguments arguments,
                              std::chrono::seconds patience = std::chrono::seconds(30)) {
    auto [taken, future] = invoke(std::move(command), std::move(arguments));
    EXPECT_TRUE(taken);
    if (future.wait_for(patience) != std::future_status::ready) {
      ADD_FAILURE() << "no answer within " << patience.count() << " s";
      return std::nullopt;
    }
    return future.get();
  }
};

TEST(CommandDispatcher, OnlyExactNamesAreTaken) {
  Application application;
  const char* names[] = {"Daemon_start", "daemon_start ", "daemon_startx", "daemon", "open_ur", "OPEN_URL", ""};
  for (const char* name : names) {
    // The name alone decides, whatever the body holds.
    for (const Arguments& arguments : {Arguments{json::object()}, Arguments{framework::JsonText{"{"}}}) {
      auto [taken, future] = application.invoke(name, arguments);
      EXPECT_FALSE(taken) << name;
      EXPECT_EQ(future.get(), std::nullopt) << name;  // released unanswered
    }
  }
}

TEST(CommandDispatcher, ArgumentsThatDoNotDecodeAreRejectedWithoutTakingTheSlot) {
  Application application;
  auto& daemon = *application.state->find<daemon::Daemon>();
  // While this test holds the slot, a command that took it before decoding
  // would never answer.
  auto guard = std::make_unique<PoisonMutex<std::optional<daemon::Running>>::Guard>(daemon.slot);
  const std::string line_text = framework::invalid_arguments_text("daemon_send", "line");
  const std::string url_text = framework::invalid_arguments_text("open_url", "url");
  struct Case {
    std::string command;
    Arguments arguments;
    std::string rejection;
  };
  const Case cases[] = {
      {"daemon_send", json::object(), line_text},
      {"daemon_send", json{{"line", nullptr}}, line_text},
      {"daemon_send", json{{"line", 5}}, line_text},
      {"daemon_send", json{{"line", json::array()}}, line_text},
      {"daemon_send", json{{"Line", "x"}}, line_text},
      {"daemon_send", json::array({"x"}), line_text},
      {"daemon_send", framework::RawBytes{'x'}, line_text},
      {"daemon_send", framework::JsonText{"{"}, line_text},
      {"daemon_send", framework::JsonText{""}, line_text},
      {"daemon_send", framework::JsonText{R"(["x"])"}, line_text},
      {"daemon_send", framework::JsonText{R"({"line":false})"}, line_text},
      {"open_url", framework::JsonText{"https://example.com"}, url_text},
      {"open_url", json{{"url", 5}}, url_text},
      {"open_url", json{{"url", ""}}, "only https links are opened"},  // decoded, then refused
  };
  for (const auto& c : cases) {
    auto outcome = application.call(c.command, c.arguments, std::chrono::seconds(10));
    ASSERT_TRUE(outcome) << c.command;
    EXPECT_FALSE(outcome->resolved);
    EXPECT_EQ(outcome->value, c.rejection);
  }
  guard.reset();
  EXPECT_EQ(daemon.run_counter->load(), 0u);
}

TEST(CommandDispatcher, AnswersSuccessAsNullAndFailureAsTheBareText) {
  Application application;
  auto sent = application.call("daemon_send", json{{"line", "x"}, {"other", 1}});
  ASSERT_TRUE(sent);
  EXPECT_FALSE(sent->resolved);
  EXPECT_EQ(sent->value, "tsd isn't running");

  testing_support::ScopedEnvironment tsd("TSD", testing_support::write_script(
                                                    testing_support::scratch_folder("tsd") / "tsd", "exec cat")
                                                    .string());
  // daemon_start reads no argument: any body at all, JSON or not, starts.
  for (const Arguments& arguments :
       {Arguments{json::object()}, Arguments{framework::RawBytes{1, 2}}, Arguments{json{{"anything", true}}},
        Arguments{framework::JsonText{""}}, Arguments{framework::JsonText{"not json {"}}}) {
    auto started = application.call("daemon_start", arguments);
    ASSERT_TRUE(started);
    EXPECT_TRUE(started->resolved);
    EXPECT_EQ(started->value, "null");
  }
  auto echoed = application.call("daemon_send", framework::JsonText{R"({"other":[1],"line":"hello"})"});
  ASSERT_TRUE(echoed);
  EXPECT_TRUE(echoed->resolved);
  EXPECT_EQ(echoed->value, "null");
  ASSERT_TRUE(application.sink->wait_for_count("tsd-line", 1));
  EXPECT_EQ(application.sink->payloads("tsd-line"), std::vector<std::string>{"hello"});
}

TEST(CommandDispatcher, OpenUrlRunsWhileASendWaitsForTheLock) {
  Application application;
  auto& daemon = *application.state->find<daemon::Daemon>();
  // Holding the slot's lock keeps every start and send waiting.
  auto guard = std::make_unique<PoisonMutex<std::optional<daemon::Running>>::Guard>(daemon.slot);
  auto [send_taken, send] = application.invoke("daemon_send", json{{"line", "x"}});
  auto opened = application.call("open_url", json{{"url", "http://not-https"}});
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->value, "only https links are opened");
  EXPECT_EQ(send.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  guard.reset();
  EXPECT_EQ(send.get()->value, "tsd isn't running");
}

TEST(CommandDispatcher, AnImpossibleStateEndsOnlyItsOwnTask) {
  Application application;
  auto& daemon = *application.state->find<daemon::Daemon>();
  run_guarded([&] {
    auto guard = daemon.slot.lock();
    impossible("test: poison");
  });
  EXPECT_EQ(application.call("daemon_send", json{{"line", "x"}}), std::nullopt);  // unanswered
  auto opened = application.call("open_url", json{{"url", "nope"}});
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->value, "only https links are opened");
}

#if defined(__linux__) && defined(__x86_64__)
// From here on the system refuses every new thread of this process, as it
// does at a thread limit: clone3 is "not there", so the C library falls back
// to clone, and clone with CLONE_THREAD fails with EAGAIN. Processes may
// still start.
bool refuse_new_threads() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),  // the flags' low half
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

// Runs in a process of its own and ends it: 0 when the call was answered.
[[noreturn]] void call_with_threads_refused() {
  Application application;
  if (!refuse_new_threads()) {
    std::fprintf(stderr, "couldn't install the thread filter\n");
    std::_Exit(2);
  }
  std::thread probe;
  try {
    probe = std::thread([] {});
    std::fprintf(stderr, "the system still gives threads\n");
    std::_Exit(3);
  } catch (const std::system_error&) {
  }
  auto [taken, future] = application.invoke("open_url", json{{"url", "https://example.com"}});
  if (!taken || future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    std::fprintf(stderr, "the call was left waiting\n");
    std::_Exit(1);
  }
  // Unanswered by the command: the framework answers with its failure text.
  std::fprintf(stderr, future.get() ? "answered by the command\n" : "released for the framework's answer\n");
  std::_Exit(0);
}

TEST(CommandDispatcherDeathTest, ARefusedWorkerThreadLeavesNoCallWaiting) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: no worker from earlier tests
  EXPECT_EXIT(call_with_threads_refused(), ::testing::ExitedWithCode(0), "released for the framework's answer");
}
#endif

}  // namespace
}  // namespace tessellor
