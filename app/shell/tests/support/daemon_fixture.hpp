#pragma once
// A Daemon with a recording application, and ways to start scripts as tsd
// through the real wsl.exe stand-in.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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

  RecordingApp recorder;
  daemon::Daemon daemon;
};

}  // namespace tessellor::testing_support
