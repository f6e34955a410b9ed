// Nothing lost between tsd and the page: a seeded stream that tsd writes
// arrives line for line, and lines sent to tsd come back the same way.
// TESSELLOR_STREAM_SEED, _RUNS, _LINES and _MAX_LINE make it larger.
#include <gtest/gtest.h>

#include "daemon/daemon_send.hpp"
#include "daemon/daemon_start.hpp"
#include "peers/random_stream.hpp"
#include "platform/pipe.hpp"
#include "support/recording_sink.hpp"
#include "support/scratch.hpp"
#include "support/stress_settings.hpp"

namespace tessellor::daemon {
namespace {

using namespace std::chrono_literals;
using testing_support::RandomStream;
using testing_support::StreamLine;
using testing_support::StreamSettings;
using testing_support::stress_setting;
using testing_support::tally;

StreamSettings settings_for_run(std::uint64_t run) {
  StreamSettings settings;
  settings.seed = stress_setting("TESSELLOR_STREAM_SEED", 1) + run;
  settings.lines = stress_setting("TESSELLOR_STREAM_LINES", 300);
  settings.max_line = stress_setting("TESSELLOR_STREAM_MAX_LINE", 200000);
  return settings;
}

// Starts the stream peer with these arguments as tsd.
Result<void> start_peer(Daemon& daemon, const framework::AppHandle& app, const std::string& arguments) {
  const auto script = testing_support::write_script(testing_support::scratch_folder("stream") / "tsd",
                                                    "exec '" STREAM_PEER_PATH "' " + arguments);
  testing_support::ScopedEnvironment tsd("TSD", script.string());
  return daemon_start(app, daemon);
}

// Closes tsd's input as the end of the page's lines: the echoing peer reads
// to the end, writes back the rest and ends, and its run reports tsd-exit
// after its last line, so a test can read everything the run sent.
void close_input(Daemon& daemon) {
  auto slot = daemon.slot.lock();
  ASSERT_FALSE(slot.poisoned());
  ASSERT_TRUE(slot->has_value());
  (*slot)->input = platform::PipeWriter(platform::OwnedHandle());
}

// Lines of up to 200 kB make gtest's own diff useless: name the first
// difference instead.
void expect_same_lines(const std::vector<std::string>& got, const std::vector<std::string>& expected,
                       std::uint64_t seed) {
  for (std::size_t i = 0; i < std::min(got.size(), expected.size()); ++i) {
    if (got[i] == expected[i]) continue;
    std::size_t at = 0;
    while (at < got[i].size() && at < expected[i].size() && got[i][at] == expected[i][at]) ++at;
    ADD_FAILURE() << "seed " << seed << ": line " << i << " differs at byte " << at << " (got "
                  << got[i].size() << " bytes, expected " << expected[i].size() << "): "
                  << ::testing::PrintToString(got[i].substr(at > 40 ? at - 40 : 0, 120));
    return;
  }
  EXPECT_EQ(got.size(), expected.size()) << "seed " << seed << ": lines received";
}

TEST(NothingLost, EveryLineTsdWritesArrivesWholeAndInOrder) {
  const auto runs = stress_setting("TESSELLOR_STREAM_RUNS", 1);
  for (std::uint64_t run = 0; run < runs; ++run) {
    const auto settings = settings_for_run(run);
    std::vector<std::string> expected;
    std::uint64_t bytes = 0;
    RandomStream stream(settings);
    for (StreamLine line; stream.next(line);) {
      bytes += line.raw.size();
      expected.push_back(std::move(line.expected));
    }

    testing_support::RecordingApp recorder;
    Daemon daemon;
    ASSERT_TRUE(start_peer(daemon, recorder.app,
                           "write " + std::to_string(settings.seed) + " " + std::to_string(settings.lines) +
                               " " + std::to_string(settings.max_line)));
    ASSERT_TRUE(recorder.sink->wait_for_count("tsd-exit", 1, 300s)) << "seed " << settings.seed;
    expect_same_lines(recorder.sink->payloads("tsd-line"), expected, settings.seed);
    EXPECT_EQ(recorder.sink->payloads("tsd-exit"), std::vector<std::string>{"tsd stopped"});
    EXPECT_EQ(recorder.sink->events().back().name, "tsd-exit");
    tally("lines", expected.size());
    tally("bytes", bytes);
    tally("starts", 1);
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(NothingLost, EverySentLineComesBackWholeAndInOrder) {
  const auto runs = stress_setting("TESSELLOR_STREAM_RUNS", 1);
  for (std::uint64_t run = 0; run < runs; ++run) {
    auto settings = settings_for_run(run);
    settings.sendable = true;

    testing_support::RecordingApp recorder;
    Daemon daemon;
    ASSERT_TRUE(start_peer(daemon, recorder.app, "echo"));
    std::vector<std::string> expected;
    std::uint64_t bytes = 0;
    RandomStream stream(settings);
    for (StreamLine line; stream.next(line);) {
      // The send adds the line feed that ends each raw line.
      const auto sent = daemon_send(daemon, std::string_view(line.raw).substr(0, line.raw.size() - 1));
      ASSERT_TRUE(sent) << sent.error();
      bytes += line.raw.size();
      expected.push_back(std::move(line.expected));
    }
    // Read to the run's end, so that a line too many fails as surely as one
    // too few.
    close_input(daemon);
    ASSERT_TRUE(recorder.sink->wait_for_count("tsd-exit", 1, 300s)) << "seed " << settings.seed;
    expect_same_lines(recorder.sink->payloads("tsd-line"), expected, settings.seed);
    EXPECT_EQ(recorder.sink->payloads("tsd-exit"), std::vector<std::string>{"tsd stopped"});
    EXPECT_EQ(recorder.sink->events().back().name, "tsd-exit");
    tally("lines", expected.size());
    tally("bytes", bytes);
    tally("starts", 1);
    if (::testing::Test::HasFailure()) return;
  }
}

// The stream itself: every boundary of the reader's buffer size falls
// inside a multi-byte character, and the line ends mix as intended.
TEST(NothingLost, TheStreamCrossesEveryBoundaryWithACharacter) {
  StreamSettings settings = settings_for_run(0);
  RandomStream stream(settings);
  std::string all;
  std::size_t crlf = 0, crcrlf = 0, empty = 0, lone_cr = 0;
  for (StreamLine line; stream.next(line);) {
    all += line.raw;
    crcrlf += line.raw.ends_with("\r\r\n");
    crlf += line.raw.ends_with("\r\n");
    empty += line.expected.empty();
    lone_cr += line.expected.find('\r') != std::string::npos;
  }
  for (std::size_t at = RandomStream::boundary; at < all.size(); at += RandomStream::boundary) {
    const auto byte = static_cast<unsigned char>(all[at]);
    ASSERT_EQ(byte & 0xC0, 0x80) << "no character crosses offset " << at;
  }
  EXPECT_GT(all.size(), 10 * RandomStream::boundary);
  EXPECT_GT(crcrlf, 0u);
  EXPECT_GT(crlf, crcrlf);
  EXPECT_GT(empty, 0u);
  EXPECT_GT(lone_cr, 0u);
}

}  // namespace
}  // namespace tessellor::daemon
