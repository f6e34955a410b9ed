#include <gtest/gtest.h>

#include <filesystem>
#include <future>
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
  // The end of tsd's output can reach the reader before the system has
  // released tsd's end of the input pipe; once tsd has ended, it has.
#ifndef _WIN32
  testing_support::wait_until_ended(held_pid());
#endif
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto sent = daemon_send(daemon, "hello");
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), "couldn't reach tsd: Broken pipe (os error 32)");
  }
}

TEST_F(DaemonSend, ASendWaitsForAStartUnderWay) {
  // The installed copy is a FIFO that a writer holds: the start's install
  // check blocks in it, holding the lock, until the test lets the writer
  // go. Then the copy is found wrong, tsd is installed and started, and the
  // send that was made meanwhile reaches it.
  testing_support::ScopedEnvironment tsd("TSD", std::nullopt);
  std::filesystem::create_directories(std::filesystem::path(std::getenv("HOME")) / ".local/bin");
  platform::Command holder;
  holder.program = "wsl.exe";
  holder.args = {"-e", "sh", "-c",
                 "f=\"$HOME/.local/bin/tsd\"; mkfifo \"$f\"; echo made; exec 3>\"$f\"; echo opened; exec cat >&3"};
  holder.in = holder.out = platform::Stdio::piped;
  holder.err = platform::Stdio::inherit;
  auto writer = platform::spawn(holder);
  ASSERT_TRUE(writer) << writer.error();
  std::string said;
  const auto wait_for_word = [&](const std::string& word) {
    char buffer[64];
    while (said.find(word) == std::string::npos) {
      auto got = writer->stdout_pipe->read(buffer);
      if (!got || *got == 0) return false;
      said.append(buffer, *got);
    }
    return true;
  };
  ASSERT_TRUE(wait_for_word("made"));

  std::thread start([&] { EXPECT_TRUE(daemon_start(recorder.app, daemon)); });
  // The writer's open returns once the check has opened the FIFO to read:
  // the start now holds the lock.
  EXPECT_TRUE(wait_for_word("opened"));
  std::promise<void> sending;
  Result<void> sent = fail("not sent");
  std::thread send([&] {
    sending.set_value();
    sent = daemon_send(daemon, R"({"id":1,"jsonrpc":"2.0","method":"health"})");
  });
  sending.get_future().wait();
  writer->stdin_pipe.reset();  // cat ends, the check reads an empty copy
  start.join();
  send.join();
  (void)writer->process.wait();
  ASSERT_TRUE(sent) << sent.error();
  ASSERT_TRUE(recorder.sink->wait_for([](const auto& events) {
    for (const auto& e : events)
      if (e.payload.find("\\\"kind\\\":\\\"health\\\"") != std::string::npos) return true;
    return false;
  }));
}

}  // namespace
}  // namespace tessellor::daemon
