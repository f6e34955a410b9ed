#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "framework/channel_request.hpp"
#include "framework/event_queue.hpp"

namespace tessellor::framework {
namespace {

// A batch must hand the page each event on its own, in order, with the
// payload exactly as given.
TEST(EventQueue, BatchesEventsInOrderAndAsksForOneDrainAtATime) {
  EventQueue queue;
  EXPECT_TRUE(queue.push("tsd-line", "\"a\""));
  EXPECT_FALSE(queue.push("tsd-line", "\"b \\\"quoted\\\"\""));
  EXPECT_FALSE(queue.push("tsd-exit", "\"tsd stopped\""));
  const auto detail = nlohmann::json::parse(queue.take_batch());
  EXPECT_EQ(detail, nlohmann::json::parse(R"([["tsd-line","a"],["tsd-line","b \"quoted\""],["tsd-exit","tsd stopped"]])"));

  // Still draining until an empty take says the queue is idle.
  EXPECT_FALSE(queue.push("tsd-line", "\"c\""));
  EXPECT_FALSE(queue.take_batch().empty());
  EXPECT_TRUE(queue.take_batch().empty());
  EXPECT_TRUE(queue.push("tsd-line", "\"d\""));
}

TEST(EventQueue, SplitsAFloodIntoBoundedBatchesKeepingEveryEvent) {
  EventQueue queue;
  const std::string payload = "\"" + std::string(1000, 'x') + "\"";
  const std::size_t count = 3 * EventQueue::batch_limit / payload.size();
  for (std::size_t i = 0; i < count; ++i) queue.push("tsd-line", payload);
  std::size_t seen = 0;
  std::size_t batches = 0;
  for (std::string batch; !(batch = queue.take_batch()).empty(); ++batches) {
    EXPECT_LT(batch.size(), EventQueue::batch_limit + 2 * payload.size());
    seen += nlohmann::json::parse(batch).size();
  }
  EXPECT_EQ(seen, count);
  EXPECT_GE(batches, 3u);
}

struct RequestCase {
  const char* name;
  const char* path;
  std::optional<std::string_view> content_type;
  std::string body;
  std::string command;
  std::optional<std::string> json;  // expected JSON arguments; none: raw bytes
  bool ok;
};

TEST(ChannelRequest, ReadsCommandAndArguments) {
  const RequestCase cases[] = {
      {"json text", "/daemon_send", "text/plain;charset=UTF-8", R"({"line":"x"})", "daemon_send", R"({"line":"x"})", true},
      {"empty text", "/daemon_start", "text/plain;charset=UTF-8", "", "daemon_start", "{}", true},
      {"escaped name", "/open%5Furl", "text/plain", "{}", "open_url", "{}", true},
      {"raw bytes", "/daemon_send", std::nullopt, std::string("\x00\xff", 2), "daemon_send", std::nullopt, true},
      {"octet stream", "/x", "application/octet-stream", "{}", "x", std::nullopt, true},
      {"not json", "/daemon_send", "text/plain", "{", "daemon_send", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto request = read_channel_request(c.path, c.content_type, c.body);
    ASSERT_EQ(bool(request), c.ok);
    if (!c.ok) {
      EXPECT_EQ(request.error(), "invalid args for command `daemon_send`: not JSON");
      continue;
    }
    EXPECT_EQ(request->command, c.command);
    if (c.json) {
      EXPECT_EQ(std::get<nlohmann::json>(request->arguments), nlohmann::json::parse(*c.json));
    } else {
      EXPECT_EQ(std::get<RawBytes>(request->arguments), RawBytes(c.body.begin(), c.body.end()));
    }
  }
}

TEST(ChannelRequest, RepliesAreJsonEitherWay) {
  EXPECT_EQ(channel_reply({true, "null"}).status, 200u);
  EXPECT_EQ(channel_reply({true, "null"}).body, "null");
  const auto rejected = channel_reply({false, "tsd isn't running"});
  EXPECT_EQ(rejected.status, 400u);
  EXPECT_EQ(nlohmann::json::parse(rejected.body), "tsd isn't running");
  // A rejection text is the page's to show; bytes that are not UTF-8 must
  // not break the JSON around it.
  EXPECT_FALSE(nlohmann::json::parse(channel_reply({false, "bad \xff byte"}).body, nullptr, false).is_discarded());
}

}  // namespace
}  // namespace tessellor::framework
