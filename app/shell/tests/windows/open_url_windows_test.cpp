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
// bare name reaches before PATH; the current folder comes earlier still, so
// the tests run from the stand-in's folder.
class WindowsOpenUrl : public ::testing::Test {
 protected:
  std::filesystem::path record = scratch_folder("opener") / "opened";
  ScopedEnvironment record_variable{"TESSELLOR_EXPLORER_RECORD", record.string()};
  std::filesystem::path previous_folder = std::filesystem::current_path();

  void SetUp() override { std::filesystem::current_path(std::getenv("TESSELLOR_WINDOWS_BIN")); }
  void TearDown() override { std::filesystem::current_path(previous_folder); }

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

}  // namespace
}  // namespace tessellor
