#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <thread>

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

  std::optional<Outcome> call(std::string command, Arguments arguments) {
    auto [taken, future] = invoke(std::move(command), std::move(arguments));
    EXPECT_TRUE(taken);
    EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    return future.get();
  }
};

TEST(CommandDispatcher, OnlyExactNamesAreTaken) {
  Application application;
  const char* names[] = {"Daemon_start", "daemon_start ", "daemon_startx", "daemon", "open_ur", "OPEN_URL", ""};
  for (const char* name : names) {
    auto [taken, future] = application.invoke(name, json::object());
    EXPECT_FALSE(taken) << name;
    EXPECT_EQ(future.get(), std::nullopt) << name;  // released unanswered
  }
}

TEST(CommandDispatcher, ArgumentsThatDoNotDecodeAreRejectedUnrun) {
  Application application;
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
      {"open_url", json{{"url", 5}}, url_text},
      {"open_url", json{{"url", ""}}, "only https links are opened"},  // decoded, then refused
  };
  for (const auto& c : cases) {
    auto outcome = application.call(c.command, c.arguments);
    ASSERT_TRUE(outcome) << c.command;
    EXPECT_FALSE(outcome->resolved);
    EXPECT_EQ(outcome->value, c.rejection);
  }
  EXPECT_EQ(application.state->find<daemon::Daemon>()->run_counter->load(), 0u);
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
  for (const Arguments& arguments : {Arguments{json::object()}, Arguments{framework::RawBytes{1, 2}},
                                     Arguments{json{{"anything", true}}}}) {
    auto started = application.call("daemon_start", arguments);
    ASSERT_TRUE(started);
    EXPECT_TRUE(started->resolved);
    EXPECT_EQ(started->value, "null");
  }
  auto echoed = application.call("daemon_send", json{{"line", "hello"}, {"other", 1}});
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

}  // namespace
}  // namespace tessellor
