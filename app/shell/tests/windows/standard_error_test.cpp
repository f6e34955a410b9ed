/*
 * Tests standard-error writing by swapping the process's standard error handle for a pipe,
 * restoring it and collecting what arrived, and tests the daemon fixture's relay, which copies
 * tsd's error lines prefixed "tsd: " and names the last line as the reason it stopped.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/standard_error.hpp"
#include "support/daemon_fixture.hpp"
#include "windows/windows_support.hpp"

namespace tessellor {
namespace {


// Points the process's standard error at a pipe for the length of a test.
class CapturedStandardError {
 public:
  CapturedStandardError() {
    HANDLE read, write;
    // The 1 MiB buffer lets a test's writes finish without a reader, since the pipe is only read
    // in restore.
    CreatePipe(&read, &write, nullptr, 1 << 20);
    reader_.emplace(platform::OwnedHandle(read));
    write_ = write;
    saved_ = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_ERROR_HANDLE, write_);
  }
  ~CapturedStandardError() { restore(); }
  std::string restore() {
    // A second call, including the one from the destructor, only returns the text already
    // collected.
    if (write_ == nullptr) return captured_;
    SetStdHandle(STD_ERROR_HANDLE, saved_);
    // The write end is closed before reading, otherwise read_to_end would never see the pipe end.
    CloseHandle(std::exchange(write_, nullptr));
    captured_ = reader_->read_to_end().value();
    return captured_;
  }

 private:
  std::optional<platform::PipeReader> reader_;
  HANDLE write_ = nullptr;
  HANDLE saved_ = nullptr;
  std::string captured_;
};

TEST(WindowsStandardError, TextGoesOutAsItsBytes) {
  CapturedStandardError capture;
  ASSERT_TRUE(platform::write_standard_error("one line\n"));
  ASSERT_TRUE(platform::write_standard_error("\xC3\xBC\r\n"));
  EXPECT_EQ(capture.restore(), "one line\n\xC3\xBC\r\n");  // no line feed becomes CR LF
}

TEST(WindowsStandardError, WithoutAStandardErrorWritesVanish) {
  const HANDLE saved = GetStdHandle(STD_ERROR_HANDLE);
  SetStdHandle(STD_ERROR_HANDLE, nullptr);
  const auto written = platform::write_standard_error("nobody hears this\n");
  SetStdHandle(STD_ERROR_HANDLE, saved);
  // With no standard error handle a write must still count as done.
  EXPECT_TRUE(written);
}

class WindowsErrorRelay : public testing_support::DaemonFixture {};

TEST_F(WindowsErrorRelay, TsdsErrorLinesAreCopiedAndTheLastNamesTheExit) {
  std::string copied;
  {
    CapturedStandardError capture;
    ASSERT_TRUE(start_script("echo 'first problem' >&2; printf 'panicked at main\\r\\n' >&2; sleep 0.2; exit 3"));
    ASSERT_TRUE(recorder.sink->wait_for_count("tsd-exit", 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    copied = capture.restore();
  }
  // The script's "\r\n" line ending comes through as "\n".
  EXPECT_EQ(copied, "tsd: first problem\ntsd: panicked at main\n");
  EXPECT_EQ(exits(), std::vector<std::string>{"tsd stopped: panicked at main"});
}

}  // namespace
}  // namespace tessellor
