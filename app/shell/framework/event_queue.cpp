/*
 * Queues events as text in a deque of batches under one mutex, each batch a run of
 * ",[name,payload]" entries. push reports when the window's thread must be asked to drain.
 * take_batch turns the front batch into a JSON array and wakes senders blocked in wait_for_room.
 * pending_ always equals the bytes held in batches_.
 */
#include "framework/event_queue.hpp"

#include <algorithm>
#include <utility>

#include "text/json_string.hpp"

namespace tessellor::framework {

bool EventQueue::push(std::string_view name, std::string_view payload_json) {
  const std::string quoted_name = text::json_string(name);
  std::lock_guard lock(mutex_);
  // A batch closes only once it has reached the limit, so one batch can exceed batch_limit by its
  // last entry.
  if (batches_.empty() || batches_.back().size() >= batch_limit) batches_.emplace_back();
  auto& batch = batches_.back();
  batch.reserve(batch.size() + quoted_name.size() + payload_json.size() + 4);
  batch += ",[";
  batch += quoted_name;
  batch += ',';
  batch += payload_json;
  batch += ']';
  // The 4 counts the leading comma, '[', the separating comma and ']': name a (quoted, 3 bytes)
  // with payload 1 adds 8.
  pending_ += quoted_name.size() + payload_json.size() + 4;
  peak_pending_ = std::max(peak_pending_, pending_);
  if (draining_) return false;
  draining_ = true;
  return true;
}

std::string EventQueue::take_batch() {
  std::string entries;
  {
    std::lock_guard lock(mutex_);
    if (batches_.empty()) {
      draining_ = false;
      return {};
    }
    entries = std::move(batches_.front());
    batches_.pop_front();
    pending_ -= entries.size();
  }
  room_.notify_all();
  // Every batch holds at least one entry, so ",[\"a\",1],[\"b\",2]" becomes
  // "[[\"a\",1],[\"b\",2]]".
  entries.front() = '[';  // in place of the first comma
  entries += ']';
  return entries;
}

void EventQueue::wait_for_room() {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [this] { return pending_ <= pending_limit; });
}

std::size_t EventQueue::take_peak_pending() {
  std::lock_guard lock(mutex_);
  // Resets the peak to what is pending now rather than zero.
  return std::exchange(peak_pending_, pending_);
}

}  // namespace tessellor::framework
