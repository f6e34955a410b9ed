#pragma once
// An event sink that records what the readers send, so tests can wait for
// events and look at them in order. A closed gate holds senders back.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/app_handle.hpp"

namespace tessellor::testing_support {

struct Event {
  std::string name;
  std::string payload;  // JSON text
};

class RecordingSink : public framework::EventSink {
 public:
  Result<void> emit(std::string_view event, std::string payload_json) override;

  std::vector<Event> events() const;
  // The decoded string payloads of the events with this name.
  std::vector<std::string> payloads(std::string_view name) const;
  // Waits until the predicate holds over the events so far; false on timeout.
  bool wait_for(const std::function<bool(const std::vector<Event>&)>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
  bool wait_for_count(std::string_view name, std::size_t count,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

  void close_gate();
  void open_gate();

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Event> events_;
  bool gate_open_ = true;
};

// An application handle whose events go to a new recorder.
struct RecordingApp {
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  framework::AppHandle app{sink, std::make_shared<framework::StateStore>()};
};

}  // namespace tessellor::testing_support
