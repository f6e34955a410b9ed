// The line protocol: what tsd writes for what it reads, and when it stops.
#include "tsd_child.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

namespace tsd_test {
namespace {

using json = nlohmann::json;

// Health requests here must not find real tools on this machine.
Launch without_tools() {
  Launch launch;
  // Missing paths make tsd report every tool as null. environment_for has already dropped any TS_
  // variables inherited from the host, so these three are the only ones tsd sees.
  launch.environment = {{"TS_PI", "/nonexistent/pi"}, {"TS_CLAUDE", "/nonexistent/claude"},
                        {"TS_VESK", "/nonexistent/vesk"}};
  return launch;
}

// Returns a null value when tsd gave no line. Text that fails to parse yields a discarded value
// instead of throwing, so the test's own comparison is what fails.
json read_reply(TsdChild& child) {
  const auto line = read_line(child);
  if (!line) return json();
  return json::parse(*line, nullptr, false);
}

// Ends the session and checks tsd leaves quietly with nothing more to say.
void expect_clean_end(TsdChild& child) {
  // Input is closed first, because end of input is what makes tsd quit. No further line may
  // follow. wait_exit also requires an empty standard error.
  close_input(child);
  EXPECT_EQ(read_line(child), std::nullopt);
  EXPECT_EQ(wait_exit(child), 0);
}

TEST(TsdServe, ReadyLineComesFirstAndEndOfInputExits) {
  // start_tsd, not start_serving, so that this test reads the ready line itself. The default
  // Launch keeps the inherited environment minus the four variables tsd reads.
  TsdChild child = start_tsd({});
  EXPECT_EQ(read_line(child), std::optional<std::string>(ready_line));
  expect_clean_end(child);
}

TEST(TsdServe, ReplyHasExactShape) {
  Launch launch = without_tools();
  launch.environment["WSL_DISTRO_NAME"] = "Debian";
  TsdChild child = start_serving(launch);
  ASSERT_TRUE(send(child, "{\"id\":7,\"method\":\"health\"}\n"));
  // Compared as raw text, so the key order (alphabetical at every level), the absence of spaces
  // and the literal version string are all checked, not just the values.
  EXPECT_EQ(read_line(child),
            std::optional<std::string>(R"({"id":7,"jsonrpc":"2.0","result":{"claude":null,"distro":"Debian",)"
                                       R"("kind":"health","pi":null,"version":"2.0.0-alpha.1","vesk":null}})"));
  ASSERT_TRUE(send(child, "{\"id\":8,\"method\":\"nope\"}\n"));
  EXPECT_EQ(read_line(child), std::optional<std::string>(R"({"error":{"code":-32600,"data":{"kind":"badRequest"},)"
                                                         R"("message":"unknown method `nope`"},"id":8,"jsonrpc":"2.0"})"));
  expect_clean_end(child);
}

// id is unsigned 64-bit so that the largest accepted id, 18446744073709551615, which is 2^64 - 1,
// compares exactly.
struct AcceptedCase {
  const char* name;
  const char* line;
  std::uint64_t id;
};

class TsdAccepted : public testing::TestWithParam<AcceptedCase> {};

TEST_P(TsdAccepted, AnswersHealth) {
  TsdChild child = start_serving(without_tools());
  ASSERT_TRUE(send(child, std::string(GetParam().line) + "\n"));
  const json reply = read_reply(child);
  EXPECT_EQ(reply.value("id", json()), json(GetParam().id)) << reply;
  EXPECT_EQ(reply.value("result", json()).value("kind", ""), "health") << reply;
  EXPECT_FALSE(reply.contains("error")) << reply;
  expect_clean_end(child);
}

// Accepted forms: an id of 0, the largest 64-bit id, null params, an id and method nested under an
// unrelated key (which are ignored), and leading spaces and a tab with a trailing carriage return
// around the object.
INSTANTIATE_TEST_SUITE_P(
    Lines, TsdAccepted,
    testing::Values(
        AcceptedCase{"no_params", R"({"id":0,"method":"health"})", 0},
        AcceptedCase{"largest_id_and_jsonrpc", R"({"jsonrpc":"2.0","id":18446744073709551615,"method":"health"})",
                     18446744073709551615u},
        AcceptedCase{"null_params", R"({"id":2,"method":"health","params":null})", 2},
        AcceptedCase{"id_inside_other_key", R"({"extra":{"id":1,"method":"x"},"method":"health","id":5})", 5},
        AcceptedCase{"surrounding_white_space", " \t{\"id\":6,\"method\":\"health\"}\r", 6}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
  const char* name;
  const char* line;
  // Built from nullptr or an integer in the cases below, so one field can hold either form of
  // expected id.
  json id;  // null when no id could be read
  const char* message;
};

class TsdBadRequest : public testing::TestWithParam<BadCase> {};

// A fresh tsd per case. The reply must match exactly, code -32600 and kind badRequest included.
TEST_P(TsdBadRequest, GetsBadRequestErrorAndServingGoesOn) {
  TsdChild child = start_serving(without_tools());
  ASSERT_TRUE(send(child, std::string(GetParam().line) + "\n"));
  const json reply = read_reply(child);
  EXPECT_EQ(reply, (json{{"jsonrpc", "2.0"},
                         {"id", GetParam().id},
                         {"error",
                          {{"code", -32600}, {"message", GetParam().message}, {"data", {{"kind", "badRequest"}}}}}}));

  // A bad line costs only its own reply.
  ASSERT_TRUE(send(child, "{\"id\":99,\"method\":\"health\"}\n"));
  // Only the id is checked here; any reply carrying id 99 shows the bad line did not end serving.
  EXPECT_EQ(read_reply(child).value("id", json()), json(99));
  expect_clean_end(child);
}

// Must match tsd's wording exactly, as in the hostile-input tests.
const char* const id_type_message = "field `id` must be an unsigned 64-bit integer";
const char* const health_params_message = "invalid params for `health`: expected null";

// The id is null whenever it cannot be trusted: missing, negative, fractional, a whole-valued
// float like 1.0, one past 2^64 - 1, a string, null or repeated. An empty line has its own
// message, while a line of spaces is "invalid JSON". Params for health must be absent or null, so
// an empty object or array is rejected too.
INSTANTIATE_TEST_SUITE_P(
    Lines, TsdBadRequest,
    testing::Values(
        BadCase{"not_json", "hello", nullptr, "invalid JSON"},
        BadCase{"trailing_text", R"({"id":1,"method":"health"} x)", nullptr, "invalid JSON"},
        BadCase{"white_space_only", "   ", nullptr, "invalid JSON"},
        BadCase{"empty_line", "", nullptr, "empty line"},
        BadCase{"array", R"([{"id":1,"method":"health"}])", nullptr, "expected a JSON object"},
        BadCase{"string", R"("health")", nullptr, "expected a JSON object"},
        BadCase{"null", "null", nullptr, "expected a JSON object"},
        BadCase{"missing_id", R"({"jsonrpc":"2.0","method":"health"})", nullptr, "missing field `id`"},
        BadCase{"missing_method", R"({"id":3})", 3, "missing field `method`"},
        BadCase{"duplicate_method", R"({"id":4,"method":"health","method":"health"})", 4, "duplicate field `method`"},
        BadCase{"duplicate_id", R"({"id":5,"id":5,"method":"health"})", nullptr, "duplicate field `id`"},
        BadCase{"duplicate_params", R"({"id":6,"method":"health","params":{},"params":null})", 6,
                "duplicate field `params`"},
        BadCase{"unknown_method", R"({"id":7,"method":"foo"})", 7, "unknown method `foo`"},
        BadCase{"negative_id", R"({"id":-1,"method":"health"})", nullptr, id_type_message},
        BadCase{"fractional_id", R"({"id":1.5,"method":"health"})", nullptr, id_type_message},
        BadCase{"whole_float_id", R"({"id":1.0,"method":"health"})", nullptr, id_type_message},
        BadCase{"id_past_64_bits", R"({"id":18446744073709551616,"method":"health"})", nullptr, id_type_message},
        BadCase{"string_id", R"({"id":"8","method":"health"})", nullptr, id_type_message},
        BadCase{"null_id", R"({"id":null,"method":"health"})", nullptr, id_type_message},
        BadCase{"method_not_string", R"({"id":9,"method":1})", 9, "field `method` must be a string"},
        BadCase{"params_array", R"({"id":10,"method":"health","params":[]})", 10, health_params_message},
        BadCase{"params_string", R"({"id":11,"method":"health","params":"x"})", 11, health_params_message},
        BadCase{"params_empty_object", R"({"id":12,"method":"health","params":{}})", 12, health_params_message},
        BadCase{"params_members", R"({"id":13,"method":"health","params":{"verbose":true}})", 13,
                health_params_message}),
    [](const auto& info) { return std::string(info.param.name); });

// The request arrives in four writes 30 ms apart, the line feed last. tsd must join the pieces and
// answer once the line is complete.
TEST(TsdServe, RequestSplitOverSeveralWrites) {
  TsdChild child = start_serving(without_tools());
  // The pauses let tsd see each piece on its own.
  for (const char* piece : {"{\"id\":1,\"me", "thod\":\"hea", "lth\"}", "\n"}) {
    ASSERT_TRUE(send(child, piece));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  EXPECT_EQ(read_reply(child).value("id", json()), json(1));
  expect_clean_end(child);
}

// Four lines in one write. The blank one draws an error with a null id, so four replies come back.
// The multiset compares the ids without regard to their order.
TEST(TsdServe, SeveralRequestsInOneWrite) {
  TsdChild child = start_serving(without_tools());
  ASSERT_TRUE(send(child,
                   "{\"id\":1,\"method\":\"health\"}\n"
                   "{\"id\":2,\"method\":\"bogus\"}\n"
                   "\n"
                   "{\"id\":3,\"method\":\"health\"}\n"));
  std::multiset<std::string> ids;
  for (int reply = 0; reply < 4; ++reply) ids.insert(read_reply(child).value("id", json()).dump());
  EXPECT_EQ(ids, (std::multiset<std::string>{"1", "2", "3", "null"}));
  expect_clean_end(child);
}

// Input ends without a final line feed. tsd must still treat the remaining text as a request and
// answer it before exiting.
TEST(TsdServe, LastLineWithoutLineFeedIsAnswered) {
  TsdChild child = start_serving(without_tools());
  ASSERT_TRUE(send(child, "{\"id\":1,\"method\":\"health\"}"));
  close_input(child);
  EXPECT_EQ(read_reply(child).value("id", json()), json(1));
  EXPECT_EQ(read_line(child), std::nullopt);
  EXPECT_EQ(wait_exit(child), 0);
}

// A health request that blocks until the test opens a gate.
struct GatedTool {
  std::filesystem::path started;
  std::filesystem::path gate;
  Launch launch;
};

GatedTool gated_tool() {
  const auto folder = make_folder();
  // The script touches started, waits until gate exists, then prints "pi 1.0". The wait gives up
  // with exit 1 if the parent shell's parent disappears, or after about a minute.
  GatedTool tool{folder / "started", folder / "gate", without_tools()};
  tool.launch.environment["TS_PI"] =
      write_script(folder / "pi", "touch '" + tool.started.string() + "'\n" + script_waiting_for(tool.gate) +
                                      "echo pi 1.0\n")
          .string();
  return tool;
}

// Only the gate file's existence matters, because the script tests it with -e; the line feed
// written is just content.
void open_gate(const GatedTool& tool) { std::ofstream(tool.gate).put('\n'); }

TEST(TsdServe, SlowRequestDoesNotHoldUpLaterOnes) {
  const GatedTool tool = gated_tool();
  TsdChild child = start_serving(tool.launch);
  ASSERT_TRUE(send(child, "{\"id\":1,\"method\":\"health\"}\n"));
  // Waiting for started ensures request 1 is running when request 2 is sent. The reply to 2 must
  // then arrive while the gate is still closed.
  ASSERT_TRUE(wait_for_file(tool.started));
  ASSERT_TRUE(send(child, "{\"id\":2,\"method\":\"bogus\"}\n"));
  EXPECT_EQ(read_reply(child).value("id", json()), json(2));
  open_gate(tool);
  const json slow = read_reply(child);
  EXPECT_EQ(slow.value("id", json()), json(1));
  EXPECT_EQ(slow.value("result", json()).value("pi", json()), json("pi 1.0"));
  expect_clean_end(child);
}

TEST(TsdServe, EndOfInputLetsRunningRequestFinish) {
  const GatedTool tool = gated_tool();
  TsdChild child = start_serving(tool.launch);
  ASSERT_TRUE(send(child, "{\"id\":1,\"method\":\"health\"}\n"));
  ASSERT_TRUE(wait_for_file(tool.started));
  // Input closes while the tool is still blocked. tsd must still deliver reply 1 once the gate
  // opens, and only then end its output.
  close_input(child);
  open_gate(tool);
  const json slow = read_reply(child);
  EXPECT_EQ(slow.value("id", json()), json(1));
  EXPECT_EQ(slow.value("result", json()).value("pi", json()), json("pi 1.0"));
  EXPECT_EQ(read_line(child), std::nullopt);
  EXPECT_EQ(wait_exit(child), 0);
}

TEST(TsdServe, LineThatIsNotUtf8EndsReading) {
  TsdChild child = start_serving(without_tools());
  // Input stays open: tsd must stop on its own after the bad line, and the
  // request after it is never read.
  ASSERT_TRUE(send(child,
                   "{\"id\":1,\"method\":\"health\"}\n"
                   "{\"id\":2,\"method\":\"he\xfflth\"}\n"
                   "{\"id\":3,\"method\":\"health\"}\n"));
  EXPECT_EQ(read_reply(child).value("id", json()), json(1));
  EXPECT_EQ(read_line(child), std::nullopt);
  EXPECT_EQ(wait_exit(child), 0);
}

// Far more replies than a pipe holds, with nobody reading them yet: tsd
// still reads every request, and its replies then come out whole and in
// order, whether written at once or after waiting.
TEST(TsdServe, KeepsReadingWhileItsRepliesWaitAndSendsThemAllInOrder) {
  TsdChild child = start_serving(without_tools());
  // 2.4 MB over 20,000 replies is about 120 bytes per reply, far beyond a pipe buffer. Nothing is
  // read until every request has been sent.
  constexpr int count = 20'000;  // about 2.4 MB of replies
  std::string requests;
  for (int id = 1; id <= count; ++id) requests += R"({"id":)" + std::to_string(id) + R"(,"method":"foo"})" "\n";
  // send writes without blocking and fails after 30 s without progress. If tsd stopped reading
  // while its unread replies filled the output pipe, this assertion fails instead of hanging.
  ASSERT_TRUE(send(child, requests)) << "tsd stopped reading while its replies waited";
  for (int id = 1; id <= count; ++id) {
    const json reply = read_reply(child);
    // ASSERT stops at the first wrong reply rather than reporting thousands.
    ASSERT_EQ(reply.value("id", json()), json(id));
    ASSERT_EQ(reply.value("error", json()).value("message", ""), "unknown method `foo`");
  }
  expect_clean_end(child);
}

TEST(TsdServe, ClosedOutputEndsQuietlyWithExitZero) {
  // start_tsd, so the ready line is never read. The output is closed before tsd may even have
  // written it, so that first write can be the one that fails.
  TsdChild child = start_tsd(without_tools());
  close_output(child);
  // Input stays open; the failed write of a reply (or of the ready line)
  // must be what makes tsd leave, and not through SIGPIPE.
  send(child, "{\"id\":1,\"method\":\"health\"}\n");
  // A death by SIGPIPE would make wait_exit return -1, not 0.
  EXPECT_EQ(wait_exit(child), 0);
}

}  // namespace
}  // namespace tsd_test
