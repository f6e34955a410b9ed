#pragma once
// An event sink that notes which thread sent each event. Every run of tsd
// has its own output reader thread, so the events of one thread are the
// events of one run, in its order.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "framework/app_handle.hpp"

namespace tessellor::testing_support {

struct TaggedEvent {
  long thread;       // the sender's kernel thread id
  std::string name;
  std::string text;  // the payload, decoded from its JSON string
};

class TaggedSink : public framework::EventSink {
 public:
  Result<void> emit(std::string_view event, std::string payload_json) override;

  std::vector<TaggedEvent> events() const;
  std::size_t size() const;
  // Waits until the predicate holds over the events so far; false on timeout.
  bool wait_for(const std::function<bool(const std::vector<TaggedEvent>&)>& done,
                std::chrono::milliseconds timeout) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<TaggedEvent> events_;
};

}  // namespace tessellor::testing_support
