#include <gtest/gtest.h>

#include <thread>

#include "support/daemon_fixture.hpp"

namespace tessellor::daemon {
namespace {

using testing_support::DaemonFixture;

class DaemonSend : public DaemonFixture {};

TEST_F(DaemonSend, WithoutATsdTheSlotIsEmpty) {
  auto sent = daemon_send(daemon, "{}");
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), "tsd isn't running");
}

TEST_F(DaemonSend, LinesReachTsdAsWrittenWithOneLineFeed) {
  ASSERT_TRUE(start_script("exec cat"));  // echoes every line back
  ASSERT_TRUE(daemon_send(daemon, ""));
  ASSERT_TRUE(daemon_send(daemon, "two\nlines"));
  ASSERT_TRUE(daemon_send(daemon, "cr\rinside"));
  ASSERT_TRUE(recorder.sink->wait_for_count("tsd-line", 4));
  EXPECT_EQ(lines(), (std::vector<std::string>{"", "two", "lines", "cr\rinside"}));
}

TEST_F(DaemonSend, ConcurrentSendsArriveWhole) {
  ASSERT_TRUE(start_script("exec cat"));
  // Each line is far larger than a pipe's buffer, so the writes of the two
  // would interleave without the lock.
  const std::string a(1 << 20, 'a'), b(1 << 20, 'b');
  std::thread first([&] { EXPECT_TRUE(daemon_send(daemon, a)); });
  std::thread second([&] { EXPECT_TRUE(daemon_send(daemon, b)); });
  first.join();
  second.join();
  ASSERT_TRUE(recorder.sink->wait_for_count("tsd-line", 2));
  const auto all = lines();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_TRUE((all[0] == a && all[1] == b) || (all[0] == b && all[1] == a));
}

TEST_F(DaemonSend, AfterTsdEndedTheWriteFailsAndKeepsFailing) {
#ifdef _WIN32
  // Windows names the closed pipe in words of its own, and Wine keeps a hidden
  // child's input open a moment longer; the Windows tests wait and compare codes.
  GTEST_SKIP();
#endif
  ASSERT_TRUE(start_script("exit 0"));
  ASSERT_TRUE(recorder.sink->wait_for_count("tsd-exit", 1));
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto sent = daemon_send(daemon, "hello");
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), "couldn't reach tsd: Broken pipe (os error 32)");
  }
}

TEST_F(DaemonSend, ASendWaitsForAStartUnderWay) {
  // The start installs tsd (a few megabytes through wsl.exe) while the send
  // waits for the lock, then reaches the tsd that the start launched.
  testing_support::ScopedEnvironment tsd("TSD", std::nullopt);
  std::thread start([&] { EXPECT_TRUE(daemon_start(recorder.app, daemon)); });
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Result<void> sent = fail("not sent");
  std::thread send([&] { sent = daemon_send(daemon, R"({"id":1,"jsonrpc":"2.0","method":"health"})"); });
  start.join();
  send.join();
  EXPECT_TRUE(sent) << sent.error();
  ASSERT_TRUE(recorder.sink->wait_for([](const auto& events) {
    for (const auto& e : events)
      if (e.payload.find("\\\"kind\\\":\\\"health\\\"") != std::string::npos) return true;
    return false;
  }));
}

}  // namespace
}  // namespace tessellor::daemon
