#pragma once
// Delivers events to the page from any thread: they queue up, and the
// window's thread hands each batch over in one call of a page function, with
// at most one call on its way at a time so batches arrive in order.

#include <webkit2/webkit2.h>

#include "framework/app_handle.hpp"
#include "framework/event_queue.hpp"

namespace tessellor::framework::webkitgtk {

class EventPump : public EventSink {
 public:
  explicit EventPump(WebKitWebView* view) : view_(view) {}

  Result<void> emit(std::string_view event, std::string payload_json) override;

 private:
  void drain();
  static void on_called(GObject* view, GAsyncResult* result, gpointer pump);

  WebKitWebView* view_;
  EventQueue queue_;
};

}  // namespace tessellor::framework::webkitgtk
