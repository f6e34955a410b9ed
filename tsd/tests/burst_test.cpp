// A page that sends requests by the thousand: every one is answered, on a
// fixed handful of threads and a bounded number of child processes.
#include "tsd_child.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>

namespace tsd_test {
namespace {

using json = nlohmann::json;

// The loop's thread and the output writer's; a thread sanitizer runs one more.
constexpr int thread_bound = 3;

TEST(TsdBurst, TenThousandHealthRequestsAllAnsweredOnFewThreads) {
  const auto folder = make_folder();
  const auto runs = folder / "runs";
  const auto started = folder / "started";
  const auto gate = folder / "gate";
  Launch launch;
  // pi numbers its runs; the first waits for the gate. The others take a second.
  launch.environment = {
      {"TS_PI", write_script(folder / "pi", "echo run >> '" + runs.string() + "'\nn=$(wc -l < '" + runs.string() +
                                                "')\ntouch '" + started.string() + "'\n" +
                                                script_waiting_for(gate) + "echo \"pi $n\"\n")
                    .string()},
      {"TS_CLAUDE", write_script(folder / "claude", "sleep 1\necho claude 2\n").string()},
      {"TS_VESK", write_script(folder / "vesk", "sleep 1\necho vesk 3\n").string()},
  };
  TsdChild child = start_serving(launch);

  constexpr std::uint64_t count = 10'000;
  std::string burst;
  for (std::uint64_t id = 1; id <= count; ++id) burst += R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"health","params":null})" "\n";
  // Answered at once, and only after every line before it was read.
  burst += R"({"id":0,"method":"marker"})" "\n";
  ASSERT_TRUE(send(child, burst));
  const auto marker = read_line(child);
  ASSERT_TRUE(marker);
  EXPECT_EQ(json::parse(*marker).value("id", json()), json(0)) << *marker;
  ASSERT_TRUE(wait_for_file(started));

  // Every request is in flight now.
  EXPECT_LE(threads_of(child.pid), thread_bound);

  // The input ends with all of them running: each still gets its reply.
  close_input(child);
  std::ofstream(gate).put('\n');
  std::map<std::uint64_t, int> replies;
  for (std::uint64_t reply = 0; reply < count; ++reply) {
    const auto line = read_line(child);
    ASSERT_TRUE(line) << "only " << reply << " replies";
    const json parsed = json::parse(*line);
    const auto id = parsed.value("id", std::uint64_t{0});
    ++replies[id];
    // The first request started a check; the rest came while it ran and
    // share the next one, which started after they arrived.
    const json expected = {{"kind", "health"}, {"version", version}, {"distro", nullptr},
                           {"pi", id == 1 ? "pi 1" : "pi 2"}, {"claude", "claude 2"}, {"vesk", "vesk 3"}};
    if (parsed.value("result", json()) != expected) ADD_FAILURE() << *line;
  }
  EXPECT_EQ(replies.size(), count);
  EXPECT_EQ(replies.begin()->first, 1u);
  EXPECT_EQ(replies.rbegin()->first, count);
  EXPECT_EQ(read_line(child), std::nullopt);
  EXPECT_EQ(wait_exit(child), 0);

  std::ifstream run_log(runs);
  int lines = 0;
  for (std::string line; std::getline(run_log, line);) ++lines;
  EXPECT_EQ(lines, 2) << "pi ran once per check";
}

}  // namespace
}  // namespace tsd_test
