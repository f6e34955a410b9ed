#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "support/daemon_fixture.hpp"

namespace tessellor::daemon {
namespace {

using testing_support::DaemonFixture;
using testing_support::read_file;
using testing_support::scratch_folder;

class Relays : public DaemonFixture {};

// Writes the bytes given as printf's format to tsd's standard output.
TEST_F(Relays, OutputLinesBecomeEventsByTheLineRules) {
  ASSERT_TRUE(start_script(R"(printf 'abc\r\nab\r\r\n\n\r\na\rb\nlast\r')"));
  ASSERT_TRUE(recorder.sink->wait_for_count("tsd-exit", 1));
  EXPECT_EQ(lines(), (std::vector<std::string>{"abc", "ab\r", "", "", "a\rb", "last\r"}));
  // tsd-exit comes after the last line.
  EXPECT_EQ(recorder.sink->events().back().name, "tsd-exit");
}

TEST_F(Relays, ALongLineAndMultiByteCharactersArriveWhole) {
  // 8191 bytes of 'a' put the euro sign's three bytes across the refill.
  ASSERT_TRUE(start_script(
      "head -c 100000 /dev/zero | tr '\\0' 'x'; echo; "
      "head -c 8191 /dev/zero | tr '\\0' 'a'; printf '\\342\\202\\254\\n'"));
  ASSERT_TRUE(recorder.sink->wait_for_count("tsd-exit", 1));
  const auto all = lines();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], std::string(100000, 'x'));
  EXPECT_EQ(all[1], std::string(8191, 'a') + "\xE2\x82\xAC");
}

TEST_F(Relays, InvalidUtf8OnOutputStopsTheRelayWhileTsdRuns) {
#ifdef _WIN32
  // The pid file named in the script and /proc lie on the Linux side of
  // the wsl.exe stand-in, out of a Windows test's reach.
  GTEST_SKIP();
#endif
  const auto marks = scratch_folder("marks");
  // Once the reader has stopped, writes fail with EPIPE instead of ending sh.
  ASSERT_TRUE(start_script("trap '' PIPE; echo fine; printf 'bad\\377\\n'; echo after; echo $$ > '" +
                           (marks / "pid").string() + "'; exec sleep 60"));
  ASSERT_TRUE(recorder.sink->wait_for_count("tsd-exit", 1));
  EXPECT_EQ(lines(), std::vector<std::string>{"fine"});
  EXPECT_EQ(exits(), std::vector<std::string>{"tsd stopped"});
  for (int i = 0; i < 500 && read_file(marks / "pid").empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(testing_support::process_alive(std::stol(read_file(marks / "pid"))));
}

// Descriptors are POSIX's: the Windows tests capture standard error through
// SetStdHandle.
#ifndef _WIN32
// Captures what the shell writes to its own standard error meanwhile.
class CapturedStandardError {
 public:
  CapturedStandardError() : path_(scratch_folder("stderr") / "captured") {
    saved_ = dup(STDERR_FILENO);
    const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~CapturedStandardError() { restore(); }
  std::string restore() {
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
      saved_ = -1;
    }
    return read_file(path_);
  }

 private:
  std::filesystem::path path_;
  int saved_;
};

TEST_F(Relays, ErrorLinesAreCopiedAndTheLastOneNamesTheExit) {
  struct Case {
    std::string script;
    std::string copied;
    std::string exit_text;
  };
  const Case cases[] = {
      {"echo 'first problem' >&2; printf 'panicked at main\\r\\n' >&2; sleep 0.2; exit 3",
       "tsd: first problem\ntsd: panicked at main\n", "tsd stopped: panicked at main"},
      {"echo oops >&2; echo >&2; sleep 0.2", "tsd: oops\ntsd: \n", "tsd stopped"},
      {"exit 0", "", "tsd stopped"},
  };
  for (const auto& c : cases) {
    testing_support::RecordingApp fresh;
    Daemon own;
    std::string copied;
    {
      CapturedStandardError capture;
      const auto script = testing_support::write_script(scratch_folder("tsd") / "tsd", c.script);
      testing_support::ScopedEnvironment tsd("TSD", script.string());
      ASSERT_TRUE(daemon_start(fresh.app, own));
      ASSERT_TRUE(fresh.sink->wait_for_count("tsd-exit", 1));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      copied = capture.restore();
    }
    EXPECT_EQ(copied, c.copied) << c.script;
    EXPECT_EQ(fresh.sink->payloads("tsd-exit"), std::vector<std::string>{c.exit_text}) << c.script;
  }
}
#endif

TEST_F(Relays, TheFirstLinesMayArriveBeforeTheStartReturns) {
  ASSERT_TRUE(start_real_tsd());
  ASSERT_TRUE(recorder.sink->wait_for_count("tsd-line", 1));
  EXPECT_EQ(lines().at(0), R"({"jsonrpc":"2.0","method":"event","params":{"event":"ready","version":"2.0.0-alpha.1"}})");
}

}  // namespace
}  // namespace tessellor::daemon
