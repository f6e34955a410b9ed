#pragma once
// The handle of the running application: copyable, usable from any thread.
// Through it code sends named events to every page and finds managed state.

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "framework/state_store.hpp"
#include "platform/result.hpp"

namespace tessellor::framework {

// Where events go: the window backend, or a recorder in tests.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // payload_json is one JSON value as text (for a line: a JSON string).
  virtual Result<void> emit(std::string_view event, std::string payload_json) = 0;
};

class AppHandle {
 public:
  AppHandle(std::shared_ptr<EventSink> sink, std::shared_ptr<StateStore> state)
      : sink_(std::move(sink)), state_(std::move(state)) {}

  // Sends the event to every page. Callable from any thread; events from one
  // thread reach the page in the order they were sent, none merged.
  Result<void> emit(std::string_view event, std::string payload_json) const {
    return sink_->emit(event, std::move(payload_json));
  }

  template <class T>
  T* state() const {
    return state_->find<T>();
  }

 private:
  std::shared_ptr<EventSink> sink_;
  std::shared_ptr<StateStore> state_;
};

}  // namespace tessellor::framework
