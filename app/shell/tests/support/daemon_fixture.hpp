#pragma once
// A Daemon with a recording application, and ways to start scripts as tsd
// through the real wsl.exe stand-in.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#ifndef _WIN32
#include <sys/wait.h>

#include <filesystem>
#endif

#include "daemon/daemon.hpp"
#include "daemon/daemon_send.hpp"
#include "daemon/daemon_start.hpp"
#include "support/recording_sink.hpp"
#include "support/scratch.hpp"

namespace tessellor::testing_support {

class DaemonFixture : public ::testing::Test {
 protected:
  // Starts the script body as tsd (through TSD). Scripts that wait should
  // `exec` their last program, so that killing tsd leaves no child holding
  // its output open.
  Result<void> start_script(const std::string& body) {
    const auto script = write_script(scratch_folder("tsd-script") / "tsd", body);
    ScopedEnvironment tsd("TSD", script.string());
    return daemon::daemon_start(recorder.app, daemon);
  }

  Result<void> start_real_tsd() {
    ScopedEnvironment tsd("TSD", std::string(std::getenv("TESSELLOR_TEST_TSD")));
    return daemon::daemon_start(recorder.app, daemon);
  }

  std::vector<std::string> lines() const { return recorder.sink->payloads("tsd-line"); }
  std::vector<std::string> exits() const { return recorder.sink->payloads("tsd-exit"); }

#ifndef _WIN32
  // The process id of the held tsd (the stand-in execs it), 0 for none.
  long held_pid() {
    auto slot = daemon.slot.lock();
    return *slot ? static_cast<long>((*slot)->child.process.native()) : 0;
  }
#endif

  // A HOME of each test's own: what one test installs, no other sees.
  ScopedEnvironment home{"HOME", scratch_folder("home").string()};
  RecordingApp recorder;
  daemon::Daemon daemon;
};

#ifndef _WIN32
// Blocks until the child has ended, without collecting it: by then the
// system has released everything it held, its end of every pipe included.
inline void wait_until_ended(long pid) {
  siginfo_t info{};
  (void)waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
}

// Gone altogether: ended and collected, not even a zombie.
inline bool process_gone(long pid) { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }
#endif

}  // namespace tessellor::testing_support
