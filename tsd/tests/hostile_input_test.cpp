// Lines a page could send to break tsd: every one gets its reply and tsd
// serves on.
#include "tsd_child.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <ostream>

namespace tsd_test {
namespace {

using json = nlohmann::json;

// A million levels of nesting for the deep cases; the huge strings are eight times this many
// bytes.
constexpr std::size_t million = 1'000'000;

// `before` repeated `depth` times, then `middle`, then `after` as often.
std::string nested(std::size_t depth, std::string_view before, std::string_view middle, std::string_view after) {
  std::string text;
  // Reserving the full length once avoids repeated growth while building multi-megabyte lines; for
  // example, depth 3 with "[" and "]" reserves 6 bytes for "[[[]]]".
  text.reserve(depth * (before.size() + after.size()) + middle.size());
  for (std::size_t level = 0; level < depth; ++level) text += before;
  text += middle;
  for (std::size_t level = 0; level < depth; ++level) text += after;
  return text;
}

// deep_arrays(3) is "[[[]]]", which is valid JSON whose innermost array is empty.
std::string deep_arrays(std::size_t depth) { return nested(depth, "[", "", "]"); }
// deep_objects(2) is {"a":{"a":1}}, which is valid JSON whose innermost value is the number 1.
std::string deep_objects(std::size_t depth) { return nested(depth, R"({"a":)", "1", "}"); }

// The whole bad-request reply, compared by value against tsd's. The id is null whenever tsd could
// not read a usable id, as in the deep_id and invalid JSON cases.
json error_reply(json id, const std::string& message) {
  return json{{"jsonrpc", "2.0"},
              {"id", std::move(id)},
              {"error", {{"code", -32600}, {"message", message}, {"data", {{"kind", "badRequest"}}}}}};
}

// What a health request gets here, where no tool is found.
json health_reply(std::uint64_t id) {
  // Every tool is null because the test points TS_PI, TS_CLAUDE and TS_VESK at missing paths.
  // Distro is null because environment_for removes WSL_DISTRO_NAME from the inherited environment.
  return json{{"jsonrpc", "2.0"},
              {"id", id},
              {"result",
               {{"kind", "health"},
                {"version", version},
                {"distro", nullptr},
                {"pi", nullptr},
                {"claude", nullptr},
                {"vesk", nullptr}}}};
}

// The name becomes the test name and is all that PrintTo shows; expected is compared whole against
// the parsed reply.
struct HostileCase {
  const char* name;
  std::string line;
  json expected;
};

// The lines run to megabytes: name them only.
void PrintTo(const HostileCase& hostile, std::ostream* out) { *out << hostile.name; }

// Shared by many cases, these must match tsd's wording exactly, because replies are compared as
// whole JSON values.
const std::string health_params = "invalid params for `health`: expected null";
const std::string id_type = "field `id` must be an unsigned 64-bit integer";

std::vector<HostileCase> hostile_cases() {
  // Eight megabytes of 'x', used as a key, a value, a params string and a method name. The
  // huge_method case expects the whole name echoed back in the error message.
  const std::string huge(8 * million, 'x');
  // The cases pin down which check wins. An unreadable or repeated id gives a null id, while
  // method and params errors keep the id. A repeated known field is reported even before a missing
  // id, but unknown keys may repeat freely. Text that does not parse at all, such as lone
  // surrogates or a raw tab, always gets a null id.
  return {
      // Depth, in params and elsewhere.
      {"deep_arrays_in_params", R"({"id":1,"method":"health","params":)" + deep_arrays(million) + "}",
       error_reply(1, health_params)},
      {"deep_objects_in_params", R"({"id":2,"method":"health","params":)" + deep_objects(million) + "}",
       error_reply(2, health_params)},
      {"deep_params_before_method", R"({"params":)" + deep_objects(million) + R"(,"id":3,"method":"health"})",
       error_reply(3, health_params)},
      {"deep_params_of_unknown_method", R"({"id":4,"params":)" + deep_arrays(million) + R"(,"method":"gone"})",
       error_reply(4, "unknown method `gone`")},
      {"deep_under_unknown_keys", R"({"x":)" + deep_arrays(million) + R"(,"id":5,"y":)" + deep_objects(million) +
                                      R"(,"method":"health"})",
       health_reply(5)},
      {"deep_id", R"({"id":)" + deep_arrays(million) + R"(,"method":"health"})", error_reply(nullptr, id_type)},
      {"deep_method", R"({"id":6,"method":)" + deep_objects(million) + "}",
       error_reply(6, "field `method` must be a string")},
      {"deep_array_line", deep_arrays(million), error_reply(nullptr, "expected a JSON object")},
      {"deep_and_unclosed", R"({"id":7,"method":"health","params":)" + std::string(million, '['),
       error_reply(nullptr, "invalid JSON")},
      {"deep_and_then_trailing_text", R"({"id":8,"x":)" + deep_arrays(million) + R"(,"method":"health"}])",
       error_reply(nullptr, "invalid JSON")},
      {"moderately_deep_params", R"({"id":9,"method":"health","params":)" + deep_arrays(200) + "}",
       error_reply(9, health_params)},

      // Repeated keys: known ones fail, unknown ones are ignored however often.
      {"unknown_keys_repeated", R"({"jsonrpc":"2.0","x":1,"jsonrpc":"2.0","x":{},"id":10,"x":[],"method":"health"})",
       health_reply(10)},
      {"id_repeated_after_bad_id", R"({"id":"a","method":"health","id":11})",
       error_reply(nullptr, "duplicate field `id`")},
      {"id_repeated_through_escape", R"({"id":12,"i\u0064":12,"method":"health"})",
       error_reply(nullptr, "duplicate field `id`")},
      {"first_repeat_named", R"({"params":null,"id":13,"method":"health","method":"x","params":null})",
       error_reply(13, "duplicate field `method`")},
      {"params_repeated_null", R"({"id":14,"method":"health","params":null,"params":null})",
       error_reply(14, "duplicate field `params`")},
      {"repeat_beats_missing_id", R"({"method":"health","method":"health"})",
       error_reply(nullptr, "duplicate field `method`")},
      {"known_names_inside_params", R"({"id":15,"method":"health","params":{"id":1,"id":2,"method":3}})",
       error_reply(15, health_params)},

      // The forms of params for health.
      {"params_null", R"({"id":16,"method":"health","params":null})", health_reply(16)},
      {"params_absent", R"({"id":17,"method":"health"})", health_reply(17)},
      {"params_empty_object", R"({"id":18,"method":"health","params":{}})", error_reply(18, health_params)},
      {"params_empty_array", R"({"id":30,"method":"health","params":[]})", error_reply(30, health_params)},
      {"params_false", R"({"id":19,"method":"health","params":false})", error_reply(19, health_params)},
      {"params_zero", R"({"id":20,"method":"health","params":0})", error_reply(20, health_params)},

      // Huge strings.
      {"huge_unknown_value", R"({"id":21,"note":")" + huge + R"(","method":"health"})", health_reply(21)},
      {"huge_key", R"({")" + huge + R"(":1,"id":22,"method":"health"})", health_reply(22)},
      {"huge_params_string", R"({"id":23,"method":"health","params":")" + huge + R"("})",
       error_reply(23, health_params)},
      {"huge_method", R"({"id":24,"method":")" + huge + R"("})", error_reply(24, "unknown method `" + huge + "`")},

      // Escapes that are not characters, and characters that must be escaped.
      {"lone_high_surrogate", R"({"id":25,"method":"he\ud800lth"})", error_reply(nullptr, "invalid JSON")},
      {"lone_low_surrogate_in_unknown", R"({"id":26,"x":"\udc00","method":"health"})",
       error_reply(nullptr, "invalid JSON")},
      {"surrogate_pair", R"({"id":27,"x":"\ud83d\ude00","method":"health"})", health_reply(27)},
      {"control_characters_in_method", R"({"id":28,"method":"a\u0000\n\u001fb"})",
       error_reply(28, std::string("unknown method `a\0\n\x1f" "b`", 22))},
      {"raw_tab_in_string", "{\"id\":29,\"method\":\"he\talth\"}", error_reply(nullptr, "invalid JSON")},
  };
}

class TsdHostileLine : public testing::TestWithParam<HostileCase> {};

// Each line gets a fresh tsd. A plain health request with id 99 that follows must get the exact
// health reply, which shows that serving went on. Closing input must then end tsd with status 0.
TEST_P(TsdHostileLine, GetsItsReplyAndServingGoesOn) {
  Launch launch;
  launch.environment = {{"TS_PI", "/nonexistent/pi"}, {"TS_CLAUDE", "/nonexistent/claude"},
                        {"TS_VESK", "/nonexistent/vesk"}};
  TsdChild child = start_serving(launch);
  ASSERT_TRUE(send(child, GetParam().line + "\n"));
  const auto line = read_line(child);
  ASSERT_TRUE(line) << "tsd ended";
  // With exceptions off, a reply that does not parse becomes a discarded value, and that never
  // equals the expected one. On a mismatch only 300 characters of each side are printed, because
  // the lines can run to megabytes.
  const json reply = json::parse(*line, nullptr, false);
  if (reply != GetParam().expected) {
    ADD_FAILURE() << "reply: " << line->substr(0, 300) << "\nexpected: " << GetParam().expected.dump().substr(0, 300);
  }

  ASSERT_TRUE(send(child, "{\"id\":99,\"method\":\"health\"}\n"));
  // Comparing against dump() works because read_line already requires tsd's line to be canonical:
  // sorted keys and no white space, which is what dump() writes.
  EXPECT_EQ(read_line(child), std::optional<std::string>(health_reply(99).dump()));
  close_input(child);
  EXPECT_EQ(read_line(child), std::nullopt);
  EXPECT_EQ(wait_exit(child), 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, TsdHostileLine, testing::ValuesIn(hostile_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tsd_test
