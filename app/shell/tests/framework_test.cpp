#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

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

// A sender faster than the page is held back once the queue holds more
// than its limit, and let go as soon as the page takes a batch: the queue's
// memory stays bounded however long the flood.
TEST(EventQueue, ASenderBeyondThePendingLimitWaitsUntilABatchIsTaken) {
  // Shared with the sender, which a broken queue would never let go.
  auto queue = std::make_shared<EventQueue>();
  const std::string payload = "\"" + std::string(64 << 10, 'x') + "\"";
  for (std::size_t pushed = 0; pushed <= EventQueue::pending_limit; pushed += payload.size()) {
    queue->push("tsd-line", payload);
  }
  auto let_go = std::make_shared<std::promise<void>>();
  auto went = let_go->get_future();
  std::thread([queue, let_go] {
    queue->wait_for_room();
    let_go->set_value();
  }).detach();
  EXPECT_EQ(went.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout) << "a full queue let a sender on";
  // One batch is larger than the overshoot of the last push.
  ASSERT_FALSE(queue->take_batch().empty());
  EXPECT_EQ(went.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "a taken batch made no room";
}

// The pump hands a backlog's memory back once the page has caught up, so
// the queue must report the largest backlog since it was last asked.
TEST(EventQueue, ReportsTheLargestBacklogSinceItWasLastAsked) {
  EventQueue queue;
  EXPECT_EQ(queue.take_peak_pending(), 0u);
  const std::string payload = "\"" + std::string(EventQueue::batch_limit, 'x') + "\"";
  for (int i = 0; i < 3; ++i) queue.push("tsd-line", payload);
  while (!queue.take_batch().empty()) {
  }
  EXPECT_GE(queue.take_peak_pending(), 3 * payload.size()) << "a drained backlog still counts";
  queue.push("tsd-line", "1");
  const std::size_t later = queue.take_peak_pending();
  EXPECT_GT(later, 0u);
  EXPECT_LT(later, payload.size()) << "a report counts only what waited since the last";
}

struct RequestCase {
  const char* name;
  const char* path;
  std::optional<std::string_view> content_type;
  std::string body;
  std::string command;
  bool text;  // handed over as JSON text (else as raw bytes), unparsed either way
};

// The name comes first and the body is never judged here: only a command
// that reads an argument decodes it, so a body that is not JSON cannot turn
// an unknown name or daemon_start into a rejection.
TEST(ChannelRequest, ReadsTheCommandAndHandsTheBodyOverUnparsed) {
  const RequestCase cases[] = {
      {"json text", "/daemon_send", "text/plain;charset=UTF-8", R"({"line":"x"})", "daemon_send", true},
      {"empty text", "/daemon_start", "text/plain;charset=UTF-8", "", "daemon_start", true},
      {"escaped name", "/open%5Furl", "text/plain", "{}", "open_url", true},
      {"raw bytes", "/daemon_send", std::nullopt, std::string("\x00\xff", 2), "daemon_send", false},
      {"octet stream", "/x", "application/octet-stream", "{}", "x", false},
      {"not json", "/daemon_send", "text/plain", "{", "daemon_send", true},
      {"not json for daemon_start", "/daemon_start", "text/plain", "not json", "daemon_start", true},
      {"not json for an unknown name", "/no_such_command", "text/plain", "{", "no_such_command", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto request = read_channel_request(c.path, c.content_type, c.body);
    EXPECT_EQ(request.command, c.command);
    if (c.text) {
      ASSERT_TRUE(std::holds_alternative<JsonText>(request.arguments));
      EXPECT_EQ(std::get<JsonText>(request.arguments).text, c.body);
    } else {
      EXPECT_EQ(std::get<RawBytes>(request.arguments), RawBytes(c.body.begin(), c.body.end()));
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
