// A shell started with standard descriptors closed: the next file it opens
// would take a freed number, and the copies of tsd's errors meant for
// descriptor 2 would land in it. The probe starts tsd the way the shell does.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <spawn.h>
#include <sys/wait.h>

#include "support/scratch.hpp"

extern char** environ;

namespace tessellor {
namespace {

using testing_support::read_file;
using testing_support::scratch_folder;
using testing_support::ScopedEnvironment;
using testing_support::write_script;

TEST(ClosedStandardStreams, GetTheNullDeviceSoTsdsErrorsReachNoOtherFile) {
  const std::set<int> closed_sets[] = {{2}, {1, 2}, {0, 1, 2}, {0}};
  for (const auto& closed : closed_sets) {
    std::string name = "closed";
    for (int fd : closed) name += " " + std::to_string(fd);
    SCOPED_TRACE(name);

    const auto folder = scratch_folder("closed-streams");
    const auto report = folder / "report", other = folder / "other";
    ScopedEnvironment tsd("TSD", write_script(folder / "tsd", "echo 'it went wrong' >&2").string());

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : closed) posix_spawn_file_actions_addclose(&actions, fd);
    const std::string program = CLOSED_STREAMS_PROBE_PATH;
    std::vector<std::string> args = {program, report.string(), other.string()};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(error, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "probe status " << status;

    // The descriptors left open are whatever the test runner gave.
    const std::string text = read_file(report);
    for (int fd : closed)
      EXPECT_NE(text.find("fd" + std::to_string(fd) + ": null\n"), std::string::npos) << text;
    EXPECT_NE(text.find("other: above 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("exit: \"tsd stopped: it went wrong\"\n"), std::string::npos) << text;
    EXPECT_EQ(read_file(other), "") << "the copy of tsd's error went into another file";
  }
}

}  // namespace
}  // namespace tessellor

#endif
