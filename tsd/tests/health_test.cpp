// health: the tools' versions as their programs report them.
#include "tsd_child.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace tsd_test {
namespace {

using json = nlohmann::json;

// True once `pid` is gone or a zombie; false if it still runs after a long while.
bool dies(pid_t pid) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string stat_line;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), stat_line);
    if (stat_line.empty() || stat_line.substr(stat_line.rfind(')') + 2, 1) == "Z") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

json health_of(const Launch& launch) {
  TsdChild child = start_serving(launch);
  EXPECT_TRUE(send(child, "{\"id\":1,\"method\":\"health\"}\n"));
  const auto line = read_line(child);
  close_input(child);
  EXPECT_EQ(read_line(child), std::nullopt);
  EXPECT_EQ(wait_exit(child), 0);
  if (!line) return json();
  const json reply = json::parse(*line, nullptr, false);
  EXPECT_EQ(reply.value("id", json()), json(1)) << reply;
  return reply.value("result", json());
}

TEST(TsdHealth, ReportsToolsAndDistro) {
  const auto folder = make_folder();
  Launch launch;
  launch.environment = {
      {"TS_PI", write_script(folder / "pi", "echo '  pi 1.2.3 '\necho second line\n").string()},
      {"TS_CLAUDE", (folder / "missing").string()},
      {"TS_VESK", write_script(folder / "vesk", "exit 0\n").string()},
      {"WSL_DISTRO_NAME", "Ubuntu-24.04"},
  };
  EXPECT_EQ(health_of(launch), (json{{"kind", "health"},
                                     {"version", version},
                                     {"distro", "Ubuntu-24.04"},
                                     {"pi", "pi 1.2.3"},
                                     {"claude", nullptr},
                                     {"vesk", nullptr}}));
}

TEST(TsdHealth, UsualNamesAreLookedUpInPathAndDistroIsNullWhenUnset) {
  const auto folder = make_folder();
  write_script(folder / "pi", "echo \"pi $1\"\n");
  write_script(folder / "vesk", "echo \"vesk $1\"\n");
  Launch launch;
  launch.environment["PATH"] = folder.string() + ":/usr/bin:/bin";
  EXPECT_EQ(health_of(launch), (json{{"kind", "health"},
                                     {"version", version},
                                     {"distro", nullptr},
                                     {"pi", "pi --version"},
                                     {"claude", nullptr},
                                     {"vesk", "vesk --version"}}));
}

struct OutputCase {
  const char* name;
  std::string script;
  json expected;
};

// Each output is read with and without a pidfd to tell when the tool ends.
class TsdToolOutput : public testing::TestWithParam<std::tuple<OutputCase, bool>> {};

TEST_P(TsdToolOutput, BecomesVersion) {
  const auto& [output, without_pidfd] = GetParam();
  const auto folder = make_folder();
  Launch launch;
  launch.without_pidfd = without_pidfd;
  launch.environment = {{"TS_PI", write_script(folder / "pi", output.script).string()},
                        {"TS_CLAUDE", "/nonexistent/claude"},
                        {"TS_VESK", "/nonexistent/vesk"}};
  EXPECT_EQ(health_of(launch).value("pi", json("absent")), output.expected);

  // A script that left a child running wrote its pid beside itself.
  pid_t left = 0;
  if (std::ifstream(folder / "pi.child") >> left) ::kill(left, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, TsdToolOutput,
    testing::Combine(testing::Values(
        OutputCase{"crlf_and_tabs", "printf '\\t1.0 (build 7)\\r\\n2.0\\r\\n'\n", "1.0 (build 7)"},
        OutputCase{"no_line_feed", "printf 'v3'\n", "v3"},
        OutputCase{"utf8_kept", "printf 'pi \\342\\234\\223\\n'\n", "pi \u2713"},
        OutputCase{"invalid_utf8_replaced", "printf 'v\\3771 \\342\\234\\n'\n", "v\uFFFD1 \uFFFD"},
        OutputCase{"blank_first_line", "printf '  \\n1.0\\n'\n", nullptr},
        OutputCase{"failing_exit_status_still_reports", "echo 4.5\nexit 3\n", "4.5"},
        OutputCase{"only_standard_error", "echo 1.0 >&2\n", nullptr},
        OutputCase{"reads_empty_input", "read line\necho \"got [$line]\"\n", "got []"},
        // The tool has ended though its child holds the output open: the
        // answer comes now, not at the limit.
        OutputCase{"child_keeps_output_open", "sleep 30 &\necho $! > \"$0.child\"\necho 1.0\n", "1.0"}),
                     testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_without_pidfd" : "");
    });

TEST(TsdHealth, ToolsRunSideBySide) {
  // Each tool waits for the other to have started: run one after the other,
  // the first would wait out its limit.
  const auto folder = make_folder();
  const auto wait_for = [&](const char* mine, const char* other, const char* version_line) {
    return "touch '" + (folder / mine).string() + "'\n" + script_waiting_for(folder / other) + "echo " +
           version_line + "\n";
  };
  Launch launch;
  launch.environment = {{"TS_PI", write_script(folder / "pi", wait_for("pi-up", "claude-up", "p1")).string()},
                        {"TS_CLAUDE", write_script(folder / "claude", wait_for("claude-up", "vesk-up", "c1")).string()},
                        {"TS_VESK", write_script(folder / "vesk", wait_for("vesk-up", "pi-up", "v1")).string()}};
  const json health = health_of(launch);
  EXPECT_EQ(health.value("pi", json()), json("p1"));
  EXPECT_EQ(health.value("claude", json()), json("c1"));
  EXPECT_EQ(health.value("vesk", json()), json("v1"));
}

TEST(TsdHealth, ToolsGetEmptyInputNoErrorsAndNoOtherDescriptors) {
  // A descriptor tsd inherits without close-on-exec must not reach the tools either.
  int inherited[2];
  ASSERT_EQ(::pipe(inherited), 0);
  Launch launch;
  launch.environment = {{"TS_PI", TSD_FD_PROBE_PATH}, {"TS_CLAUDE", "/nonexistent/claude"},
                        {"TS_VESK", "/nonexistent/vesk"}};
  TsdChild child = start_serving(launch);
  ::close(inherited[0]);
  ::close(inherited[1]);
  ASSERT_TRUE(send(child, "{\"id\":1,\"method\":\"health\"}\n"));
  const auto line = read_line(child);
  ASSERT_TRUE(line);
  EXPECT_EQ(json::parse(*line)["result"]["pi"], "0=/dev/null 1=pipe 2=/dev/null");
  close_input(child);
  EXPECT_EQ(wait_exit(child), 0);
}

class TsdToolPastLimit : public testing::TestWithParam<bool> {};

TEST_P(TsdToolPastLimit, IsKilledAndReportsNull) {
  // The tests that wait out the 5 s limit. The tool starts a child of its
  // own, which must be killed with it.
  const auto folder = make_folder();
  const auto pids = folder / "pids";
  Launch launch;
  launch.without_pidfd = GetParam();
  launch.environment = {
      {"TS_PI", write_script(folder / "pi", "sleep 60 &\necho \"$$ $!\" > '" + pids.string() + "'\nwait\n").string()},
      {"TS_CLAUDE", write_script(folder / "claude", "echo c2\n").string()},
      {"TS_VESK", "/nonexistent/vesk"}};
  const json health = health_of(launch);
  EXPECT_EQ(health.value("pi", json("absent")), json(nullptr));
  EXPECT_EQ(health.value("claude", json()), json("c2"));

  pid_t tool = 0, grandchild = 0;
  std::ifstream(pids) >> tool >> grandchild;
  ASSERT_GT(tool, 0);
  ASSERT_GT(grandchild, 0);
  // tsd reaped the tool. The grandchild, reparented, must be dying: a
  // SIGKILL takes effect once it is scheduled, so give it a moment.
  EXPECT_NE(::kill(tool, 0), 0);
  EXPECT_TRUE(dies(grandchild)) << "the tool's own child outlived the limit";
}

INSTANTIATE_TEST_SUITE_P(Kernels, TsdToolPastLimit, testing::Bool(),
                         [](const auto& info) { return info.param ? "without_pidfd" : "with_pidfd"; });

}  // namespace
}  // namespace tsd_test
