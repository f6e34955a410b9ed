/*
 * Stores each emitted event under its sender's thread id and wakes any waiter, so a test can block
 * until the events so far satisfy its condition.
 */
#include "support/tagged_sink.hpp"

#include <unistd.h>

#include <nlohmann/json.hpp>

namespace tessellor::testing_support {

Result<void> TaggedSink::emit(std::string_view event, std::string payload_json) {
  TaggedEvent tagged{static_cast<long>(::gettid()), std::string(event),
                     nlohmann::json::parse(payload_json).get<std::string>()};
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(tagged));
  // Each waiter checks its predicate again after every new event.
  changed_.notify_all();
  return {};
}

std::vector<TaggedEvent> TaggedSink::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::size_t TaggedSink::size() const {
  std::lock_guard lock(mutex_);
  return events_.size();
}

bool TaggedSink::wait_for(const std::function<bool(const std::vector<TaggedEvent>&)>& done,
                          std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The predicate runs under the lock, first at once and then after each notify; the result is its
  // last value.
  return changed_.wait_for(lock, timeout, [&] { return done(events_); });
}

}  // namespace tessellor::testing_support
