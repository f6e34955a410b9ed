// Programs named without a folder are never looked for in the current
// folder, whatever PATH says: whoever chose where the shell starts could
// plant a wsl.exe there. (The Windows build's own search has its tests under
// Wine.)
#ifndef _WIN32

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/process.hpp"
#include "support/scratch.hpp"

namespace tessellor::platform {
namespace {

using testing_support::read_file;
using testing_support::scratch_folder;
using testing_support::ScopedEnvironment;
using testing_support::write_script;

class ProgramLookup : public ::testing::Test {
 protected:
  std::filesystem::path planted = scratch_folder("planted");
  std::filesystem::path record = planted / "ran";
  std::filesystem::path previous_folder = std::filesystem::current_path();

  void SetUp() override {
    write_script(planted / "planted-program", "echo ran > '" + record.string() + "'");
    std::filesystem::current_path(planted);
  }
  void TearDown() override { std::filesystem::current_path(previous_folder); }

  Result<int> run_planted() {
    Command command;
    command.program = "planted-program";
    auto child = spawn(command);
    if (!child) return child.failure();
    return child->process.wait();
  }
};

TEST_F(ProgramLookup, EmptyAndRelativePathEntriesDoNotReachTheCurrentFolder) {
  for (const std::string path : {"", ":/usr/bin", "/usr/bin:", "/usr/bin::/bin", ".:/usr/bin", "./", "x/..:/bin"}) {
    ScopedEnvironment variable("PATH", path);
    auto ran = run_planted();
    ASSERT_FALSE(ran) << "PATH=" << path;
    EXPECT_EQ(ran.error(), "program not found") << "PATH=" << path;
    EXPECT_FALSE(std::filesystem::exists(record)) << "PATH=" << path;
  }
}

TEST_F(ProgramLookup, TheSameFolderNamedAbsolutelyIsSearched) {
  ScopedEnvironment variable("PATH", "/nonexistent:" + planted.string());
  auto ran = run_planted();
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(*ran, 0);
  EXPECT_EQ(read_file(record), "ran\n");
}

}  // namespace
}  // namespace tessellor::platform

#endif
