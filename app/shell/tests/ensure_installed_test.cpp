#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/scratch.hpp"
#include "tsd_bytes.hpp"
#include "wsl/ensure_installed.hpp"
#include "wsl/install_script.hpp"

namespace tessellor::wsl {
namespace {

using testing_support::read_file;
using testing_support::scratch_folder;
using testing_support::ScopedEnvironment;
using testing_support::write_file;

const std::string embedded(reinterpret_cast<const char*>(TSD_BYTES.data()), TSD_BYTES.size());

// Each test installs into a HOME of its own.
class EnsureInstalled : public ::testing::Test {
 protected:
  std::filesystem::path home = scratch_folder("home");
  ScopedEnvironment home_variable{"HOME", home.string()};
  std::filesystem::path installed = home / ".local/bin/tsd";
};

TEST_F(EnsureInstalled, InstallsIntoAnEmptyHomeThenFindsTheCopyCurrent) {
  ASSERT_TRUE(ensure_installed());
  EXPECT_EQ(read_file(installed), embedded);
  EXPECT_FALSE(std::filesystem::exists(home / ".local/bin/.tsd.new"));
#ifndef _WIN32  // the execute bit, inodes and nanosecond times are POSIX's
  const auto permissions = std::filesystem::status(installed).permissions();
  EXPECT_NE(permissions & std::filesystem::perms::owner_exec, std::filesystem::perms::none);

  // A current copy is only checked: the file is not written again.
  struct stat before, after;
  ASSERT_EQ(stat(installed.c_str(), &before), 0);
  ASSERT_TRUE(ensure_installed());
  ASSERT_EQ(stat(installed.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
#endif
}

TEST_F(EnsureInstalled, ReplacesACopyThatDiffers) {
  std::string same_size = embedded;
  same_size[same_size.size() / 2] ^= 0x5A;
  const std::string cases[] = {same_size, embedded + "x", "short"};
  for (const auto& stale : cases) {
    std::filesystem::create_directories(installed.parent_path());
    write_file(installed, stale);
    ASSERT_TRUE(ensure_installed());
    EXPECT_EQ(read_file(installed), embedded) << "stale copy of " << stale.size() << " bytes";
  }
}

TEST_F(EnsureInstalled, AScriptThatEndsBeforeReadingGivesTheWriteFailure) {
#ifdef _WIN32
  // Windows names the closed pipe in words of its own; the Windows tests
  // compare the code.
  GTEST_SKIP();
#endif
  write_file(home / ".local", "a file where the folder should be");
  auto installed_result = ensure_installed();
  ASSERT_FALSE(installed_result);
  EXPECT_EQ(installed_result.error(), "couldn't install tsd in WSL: Broken pipe (os error 32)");
}

TEST_F(EnsureInstalled, AFailedMoveGivesItsMessageAndLeavesTheTemporaryFile) {
  // mv puts the file inside a folder named tsd, where a non-empty folder
  // of the same name stands in the way.
  std::filesystem::create_directories(installed / ".tsd.new" / "occupied");
  auto result = ensure_installed();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("couldn't install tsd in WSL: mv: ")) << result.error();
  EXPECT_FALSE(result.error().ends_with("\n"));
  EXPECT_TRUE(std::filesystem::is_directory(installed / ".tsd.new" / "occupied"));  // untouched
  EXPECT_EQ(read_file(home / ".local/bin/.tsd.new"), embedded);  // the temporary file stays
}

TEST_F(EnsureInstalled, OnlyACheckThatExitsWithZeroCountsAsCurrent) {
#ifdef _WIN32
  // The stand-in runs the check on the host with the host's PATH.
  GTEST_SKIP();
#else
  ASSERT_TRUE(ensure_installed());
  const auto identity = [&] {
    struct stat info {};
    EXPECT_EQ(stat(installed.c_str(), &info), 0);
    return std::to_string(info.st_ino) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec);
  };
  // A cksum that prints the right numbers, then exits with the given status.
  for (const int status : {0, 1}) {
    SCOPED_TRACE("cksum exits with " + std::to_string(status));
    const auto folder = scratch_folder("cksum");
    testing_support::write_script(folder / "cksum", "/usr/bin/cksum; exit " + std::to_string(status));
    ScopedEnvironment path("PATH", folder.string() + ":" + std::getenv("PATH"));
    const auto before = identity();
    ASSERT_TRUE(ensure_installed());
    EXPECT_EQ(identity() == before, status == 0);  // written again only after a failed check
    EXPECT_EQ(read_file(installed), embedded);
  }
#endif
}

TEST_F(EnsureInstalled, WithoutWslTheInstallFailsWithProgramNotFound) {
  ScopedEnvironment path("PATH", "/usr/bin:/bin");
  auto result = ensure_installed();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "couldn't install tsd in WSL: program not found");
}

TEST(InstallScript, IsExactlyTheFiveLines) {
  EXPECT_EQ(std::string(INSTALL_SCRIPT),
            "set -e\nmkdir -p \"$HOME/.local/bin\"\ncat > \"$HOME/.local/bin/.tsd.new\"\n"
            "chmod +x \"$HOME/.local/bin/.tsd.new\"\nmv \"$HOME/.local/bin/.tsd.new\" \"$HOME/.local/bin/tsd\"");
}

}  // namespace
}  // namespace tessellor::wsl
