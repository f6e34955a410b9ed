#include <gtest/gtest.h>

#include <filesystem>

#include "open_url.hpp"
#include "support/scratch.hpp"
#include "windows/argument_record.hpp"
#include "windows/windows_support.hpp"

namespace tessellor {
namespace {

using testing_support::eventually;
using testing_support::read_argument_record;
using testing_support::read_file;
using testing_support::scratch_folder;
using testing_support::ScopedEnvironment;

// The explorer.exe stand-in records its arguments in a file. Windows keeps
// an explorer.exe of its own in its system folder, which the search for a
// bare name reaches before PATH: a copy of the stand-in sits beside the test
// programs, where the search begins.
class WindowsOpenUrl : public ::testing::Test {
 protected:
  std::filesystem::path folder = scratch_folder("opener");
  std::filesystem::path record = folder / "opened";
  std::filesystem::path console_record = folder / "console";
  ScopedEnvironment record_variable{"TESSELLOR_EXPLORER_RECORD", record.string()};
  ScopedEnvironment console_variable{"TESSELLOR_CONSOLE_RECORD", console_record.string()};

  // What explorer.exe recorded, once the record is there and readable.
  std::optional<std::vector<std::string>> opened() {
    std::optional<std::vector<std::string>> args;
    eventually([&] {
      args = read_argument_record(read_file(record));
      return args && !args->empty();
    });
    return args;
  }
};

TEST_F(WindowsOpenUrl, TheAddressReachesExplorerAsOneArgument) {
  const std::string urls[] = {"https://",
                              "https://example.com/a b",
                              "https://example.com/\"quoted\"",
                              "https://example.com/dir\\\"x\\",
                              "https://example.com/tab\there/",
                              "https://example.com/\xC3\xBC\xE6\x97\xA5",
                              "https://--help"};
  for (const auto& url : urls) {
    std::filesystem::remove(record);
    const auto started = open_url(url);
    ASSERT_TRUE(started) << url << ": " << started.error();
    EXPECT_EQ(opened(), std::vector<std::string>{url});
  }
}

// explorer.exe starts with the process creation's defaults: no
// CREATE_NO_WINDOW, so it has the shell's console, or none when the shell
// has none, never a hidden one of its own.
TEST_F(WindowsOpenUrl, ExplorerStartsWithTheShellsConsoleNotAHiddenOne) {
  DWORD own[4];
  const std::string expected = GetConsoleProcessList(own, 4) == 0 ? "none" : "shared";
  ASSERT_TRUE(open_url("https://example.com/"));
  EXPECT_EQ(opened(), std::vector<std::string>{"https://example.com/"});
  EXPECT_EQ(read_file(console_record), expected + " explorer\n");
}

// A windowed program started from the desktop has no standard handles: the
// start must not depend on them.
TEST_F(WindowsOpenUrl, LinksOpenWhenTheShellHasNoStandardHandles) {
  const DWORD streams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (const HANDLE missing : {HANDLE(nullptr), INVALID_HANDLE_VALUE}) {
    SCOPED_TRACE(missing == nullptr ? "null handles" : "invalid handles");
    std::filesystem::remove(record);
    HANDLE saved[3];
    for (int i = 0; i < 3; ++i) {
      saved[i] = GetStdHandle(streams[i]);
      SetStdHandle(streams[i], missing);
    }
    const auto started = open_url("https://example.com/no-handles");
    for (int i = 0; i < 3; ++i) SetStdHandle(streams[i], saved[i]);
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(opened(), std::vector<std::string>{"https://example.com/no-handles"});
  }
}

}  // namespace
}  // namespace tessellor
