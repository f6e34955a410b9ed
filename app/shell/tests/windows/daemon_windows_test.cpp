#include <gtest/gtest.h>

#include <filesystem>

#include "support/daemon_fixture.hpp"
#include "tsd_bytes.hpp"
#include "windows/windows_support.hpp"
#include "wsl/ensure_installed.hpp"

namespace tessellor::daemon {
namespace {

using testing_support::DaemonFixture;
using testing_support::eventually;
using testing_support::names_a_closed_pipe;
using testing_support::read_file;
using testing_support::scratch_folder;
using testing_support::ScopedEnvironment;
using testing_support::ScopedWideEnvironment;
using testing_support::write_file;

const std::filesystem::path installed_tsd() {
  return std::filesystem::path(std::getenv("HOME")) / ".local/bin/tsd";
}

class WindowsDaemonStart : public DaemonFixture {};

// Windows keeps the environment in UTF-16, where a value can hold an
// unpaired surrogate: such a TSD counts as absent.
TEST_F(WindowsDaemonStart, ATsdThatIsNotUnicodeCountsAsAbsent) {
  ScopedWideEnvironment tsd(L"TSD", L"/nonexistent/\xD800");
  ASSERT_TRUE(daemon_start(recorder.app, daemon));
  ASSERT_TRUE(recorder.sink->wait_for_count("tsd-line", 1));
  EXPECT_NE(lines().at(0).find("\"ready\""), std::string::npos) << lines().at(0);
  EXPECT_TRUE(std::filesystem::exists(installed_tsd()));
}

// Only the wide call sets an empty value; the C runtime's removes it.
TEST_F(WindowsDaemonStart, AnEmptyTsdIsStillAnOverride) {
  ScopedEnvironment home("HOME", scratch_folder("home").string());
  ScopedWideEnvironment tsd(L"TSD", L"");
  ASSERT_TRUE(daemon_start(recorder.app, daemon));
  // sh refuses to run "" and ends: only the override form ends by itself.
  // (Whether sh's complaint makes it into the text is a race between the
  // two readers.)
  ASSERT_TRUE(recorder.sink->wait_for_count("tsd-exit", 1));
  EXPECT_TRUE(exits().at(0).starts_with("tsd stopped")) << exits().at(0);
  EXPECT_FALSE(std::filesystem::exists(installed_tsd()));
}

TEST_F(WindowsDaemonStart, ASendAfterTsdEndedFailsWithThePipesError) {
  ASSERT_TRUE(start_script("exit 0"));
  ASSERT_TRUE(recorder.sink->wait_for_count("tsd-exit", 1));
  // Wine's console keeps a hidden child's input open for a moment longer.
  Result<void> sent;
  ASSERT_TRUE(eventually([&] {
    sent = daemon_send(daemon, "hello");
    return !sent.ok();
  }));
  EXPECT_TRUE(sent.error().starts_with("couldn't reach tsd: ")) << sent.error();
  EXPECT_TRUE(names_a_closed_pipe(sent.error())) << sent.error();
  const auto again = daemon_send(daemon, "hello");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), sent.error());
}

// Every wsl.exe run (the check, the install, the start) is hidden: with
// CREATE_NO_WINDOW it gets a console of its own without a window, where a
// plain start would share the shell's or, from a windowed shell, flash one
// up.
TEST_F(WindowsDaemonStart, EveryWslRunIsHidden) {
  const auto folder = scratch_folder("hidden");
  ScopedEnvironment home("HOME", (folder / "home").string());  // nothing installed: check and install
  ScopedEnvironment console("TESSELLOR_CONSOLE_RECORD", (folder / "console").string());
  ScopedEnvironment tsd("TSD", std::nullopt);
  ASSERT_TRUE(daemon_start(recorder.app, daemon));
  ASSERT_TRUE(recorder.sink->wait_for_count("tsd-line", 1));  // the start's wsl.exe has recorded by now
  EXPECT_EQ(read_file(folder / "console"), "own -c\nown -c\nown -lc\n");
}

// A wsl.exe in the folder the shell was started from receives nothing: the
// planted one here would record its arguments.
TEST_F(WindowsDaemonStart, AWslExeInTheCurrentFolderIsNotRun) {
  const auto planted = scratch_folder("planted");
  std::filesystem::copy_file(std::filesystem::path(std::getenv("TESSELLOR_WINDOWS_BIN")) / "explorer.exe",
                             planted / "wsl.exe");
  ScopedEnvironment record("TESSELLOR_EXPLORER_RECORD", (planted / "ran").string());
  ScopedEnvironment home("HOME", (planted / "home").string());
  ScopedEnvironment tsd("TSD", std::nullopt);
  const auto previous_folder = std::filesystem::current_path();
  std::filesystem::current_path(planted);
  const auto started = daemon_start(recorder.app, daemon);
  std::filesystem::current_path(previous_folder);
  ASSERT_TRUE(started) << started.error();
  ASSERT_TRUE(recorder.sink->wait_for_count("tsd-line", 1));
  EXPECT_NE(lines().at(0).find("\"ready\""), std::string::npos) << lines().at(0);
  EXPECT_FALSE(std::filesystem::exists(planted / "ran"));
}

class WindowsInstall : public ::testing::Test {
 protected:
  std::filesystem::path home = scratch_folder("home");
  ScopedEnvironment home_variable{"HOME", home.string()};
  std::filesystem::path installed = home / ".local/bin/tsd";
};

TEST_F(WindowsInstall, ACurrentCopyIsLeftAlone) {
  ASSERT_TRUE(wsl::ensure_installed());
  const auto written = std::filesystem::last_write_time(installed);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(wsl::ensure_installed());
  EXPECT_EQ(std::filesystem::last_write_time(installed), written);
  EXPECT_EQ(read_file(installed),
            std::string(reinterpret_cast<const char*>(TSD_BYTES.data()), TSD_BYTES.size()));
}

TEST_F(WindowsInstall, AScriptThatEndsBeforeReadingGivesTheWriteFailure) {
  write_file(home / ".local", "a file where the folder should be");
  const auto result = wsl::ensure_installed();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("couldn't install tsd in WSL: ")) << result.error();
  EXPECT_TRUE(names_a_closed_pipe(result.error())) << result.error();
}

}  // namespace
}  // namespace tessellor::daemon
