/*
 * Keeps events in arrival order under one mutex. A single condition variable wakes both callers
 * waiting for events and senders held at a closed gate. Each reader copies the list under the
 * lock.
 */
#include "support/recording_sink.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace tessellor::testing_support {

Result<void> RecordingSink::emit(std::string_view event, std::string payload_json) {
  std::unique_lock lock(mutex_);
  // While the gate is closed, the sending thread stalls here inside emit until open_gate.
  changed_.wait(lock, [this] { return gate_open_; });
  events_.push_back(Event{std::string(event), std::move(payload_json)});
  // Wakes wait_for callers so they check their predicate again against the new event.
  changed_.notify_all();
  return {};
}

std::vector<Event> RecordingSink::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::string> RecordingSink::payloads(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& event : events())
    if (event.name == name) out.push_back(nlohmann::json::parse(event.payload).get<std::string>());
  return out;
}

bool RecordingSink::wait_for(const std::function<bool(const std::vector<Event>&)>& done,
                             std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The predicate runs under the lock against events_ itself. It is checked once at once, then
  // again on each notify.
  return changed_.wait_for(lock, timeout, [&] { return done(events_); });
}

bool RecordingSink::wait_for_count(std::string_view name, std::size_t count,
                                   std::chrono::milliseconds timeout) const {
  return wait_for(
      [&](const std::vector<Event>& events) {
        return static_cast<std::size_t>(std::count_if(events.begin(), events.end(),
                                                      [&](const Event& e) { return e.name == name; })) >= count;
      },
      timeout);
}

void RecordingSink::close_gate() {
  std::lock_guard lock(mutex_);
  gate_open_ = false;
}

void RecordingSink::open_gate() {
  std::lock_guard lock(mutex_);
  gate_open_ = true;
  // Wakes senders stalled in emit, and also waiters, which only check their predicate again.
  changed_.notify_all();
}

}  // namespace tessellor::testing_support
