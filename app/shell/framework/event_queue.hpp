#pragma once
// Events waiting for the page. Any thread adds; the window's thread takes
// them in batches, each handed to the page in one evaluation, so a flood of
// events costs one evaluation per batch instead of one each. The page still
// sees every event on its own, in order.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

namespace tessellor::framework {

// The DOM event the page-side listener waits for.
inline constexpr std::string_view page_event_name = "tessellor:events";

class EventQueue {
 public:
  // A batch grows to about this many bytes before a new one starts. The
  // page runs a batch in one go, timers and input waiting meanwhile: this
  // keeps that within a few milliseconds, and still large enough that the
  // cost of each call stays small beside the page's own work on the lines.
  static constexpr std::size_t batch_limit = 256 << 10;

  // Bytes that may wait for the page before senders are held back. A
  // sender faster than the page would otherwise grow the queue without
  // bound, and the memory a flood took stays with the process after the
  // page has caught up. Room for a few dozen batches keeps the page busy.
  static constexpr std::size_t pending_limit = 8 << 20;

  // Adds the event; payload_json is one JSON value as text. True when the
  // caller must arrange a drain on the window's thread: nothing is queued
  // for it yet and no batch is on its way to the page.
  bool push(std::string_view name, std::string_view payload_json);

  // The next batch as a JSON array of [name, payload] pairs, or empty when
  // nothing waits; then the queue is idle again and the next push asks for
  // a drain.
  std::string take_batch();

  // Blocks while more than pending_limit bytes wait for the page. Only a
  // thread other than the one that takes batches may call it.
  void wait_for_room();

  // The most bytes that waited at once since the last call.
  std::size_t take_peak_pending();

 private:
  std::mutex mutex_;
  std::condition_variable room_;
  std::deque<std::string> batches_;  // each: `,["name",payload]…`
  std::size_t pending_ = 0;          // bytes in batches_
  std::size_t peak_pending_ = 0;
  bool draining_ = false;
};

}  // namespace tessellor::framework
